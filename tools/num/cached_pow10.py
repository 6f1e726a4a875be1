#!/usr/bin/env python3
"""Prints the cached powers of ten of the Grisu digit generators.

Each entry is 10^k for k = -308, -300, ..., 332 as (f, e, k): f is the
significand normalised to 64 bits (top bit set) and rounded to nearest,
e the binary exponent, so that 10^k ~ f * 2^e.

    cached_pow10.py > table.inc
"""
from fractions import Fraction

for k in range(-308, 333, 8):
    v = Fraction(10) ** k
    # e such that 2^63 <= v / 2^e < 2^64
    e = v.numerator.bit_length() - v.denominator.bit_length() - 64
    while v / Fraction(2) ** e >= 2 ** 64:
        e += 1
    while v / Fraction(2) ** e < 2 ** 63:
        e -= 1
    q = v / Fraction(2) ** e
    f = q.numerator // q.denominator
    if 2 * (q - f) >= 1:
        f += 1
    if f == 2 ** 64:
        f //= 2
        e += 1
    print(f"    {{0x{f:016x}, {e}, {k}}},")
