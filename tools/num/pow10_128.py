#!/usr/bin/env python3
"""Prints the 126-bit powers of ten of the shortest-digit generator.

For each e from -292 to 324, G(e) = floor(10^e / 2^r) + 1 with r chosen so
that 2^125 <= G(e) < 2^126, as the pair (high 64 bits, low 64 bits). Each is
a slight over-estimate of 10^e x 2^-r, as the generator's error analysis
requires.

    pow10_128.py > table.inc
"""
from fractions import Fraction
import math

for e in range(-292, 325):
    v = Fraction(10) ** e
    # floor(log2(10^e))
    r = v.numerator.bit_length() - v.denominator.bit_length()
    if Fraction(2) ** r > v:
        r -= 1
    r -= 125
    q = v / Fraction(2) ** r
    g = q.numerator // q.denominator + 1
    assert 2 ** 125 <= g < 2 ** 126, e
    print(f"    {{0x{g >> 64:016x}, 0x{g & (2**64 - 1):016x}}},")
