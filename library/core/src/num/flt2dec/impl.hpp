// The digit generators and the parts assembly as the library calls them
// itself: hidden, so calls inside the shared object do not go through the
// exported entry points.
#pragma once

#include <kelp/num/flt2dec.hpp>

#include <cstring>

#include "../digits.hpp"

namespace kelp::num::imp::flt2dec::detail {

using decoder::Decoded;
using decoder::DecodedFloat;
using decoder::FloatClass;

// M explicit significand bits, bias B, in a W-bit pattern.
template <unsigned W, unsigned M, int B>
DecodedFloat decode_bits(std::uint64_t bits) noexcept {
  constexpr unsigned E = W - 1 - M;
  constexpr std::uint64_t FRAC_MASK = (std::uint64_t{1} << M) - 1;
  constexpr std::uint64_t EXP_MASK = (std::uint64_t{1} << E) - 1;
  DecodedFloat r{};
  r.negative = ((bits >> (W - 1)) & 1) != 0;
  const std::uint64_t frac = bits & FRAC_MASK;
  const std::uint64_t exp_field = (bits >> M) & EXP_MASK;
  if (exp_field == EXP_MASK) {
    r.full.kind = frac != 0 ? FloatClass::Nan : FloatClass::Infinite;
    return r;
  }
  if (exp_field == 0 && frac == 0) {
    r.full.kind = FloatClass::Zero;
    return r;
  }
  r.full.kind = FloatClass::Finite;
  Decoded& d = r.full.finite;
  if (exp_field == 0) {
    // Subnormal: the neighbours are (frac - 1) and (frac + 1) at the same
    // exponent; with the significand doubled the ends sit one unit away.
    d.mant = frac << 1;
    d.minus = 1;
    d.plus = 1;
    d.exp = static_cast<std::int16_t>(-(B + static_cast<int>(M)));
    d.inclusive = true;
  } else if (frac == 0) {
    // A power of two: the lower neighbour is half as far as the upper one.
    d.mant = std::uint64_t{1} << (M + 2);
    d.minus = 1;
    d.plus = 2;
    d.exp = static_cast<std::int16_t>(static_cast<int>(exp_field) - B - static_cast<int>(M) - 2);
    d.inclusive = true;
  } else {
    d.mant = ((std::uint64_t{1} << M) | frac) << 1;
    d.minus = 1;
    d.plus = 1;
    d.exp = static_cast<std::int16_t>(static_cast<int>(exp_field) - B - static_cast<int>(M) - 1);
    d.inclusive = (frac & 1) == 0;
  }
  return r;
}

// Shortest digits by Grisu3; false when it cannot decide.
bool grisu_shortest(const Decoded& d, std::uint8_t* buf, std::size_t cap, Digits& out);
// Exact digits by Grisu; false when it cannot decide.
bool grisu_exact(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit, Digits& out);
// Exact digits by 64-bit integer arithmetic for values whose binary
// exponent lies in [-60, 0] and whose integer part fits in 64 bits; false
// for the others.
bool exact_small(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit, Digits& out);

// The shortest decimal f x 10^e of a value (f below 10^17, possibly with
// trailing zeros), by Schubfach: the digits of Grisu3 and Dragon4 for every
// value, in one pass.
struct Decimal {
  std::uint64_t f;
  int e;
};
Decimal schubfach(const Decoded& d) noexcept;
// The same for values of at most 24 significand bits (16- and 32-bit
// floats), with 64-bit products.
Decimal schubfach_narrow(const Decoded& d) noexcept;
// Its digits, trailing zeros dropped.
Digits schubfach_shortest(const Decoded& d, std::uint8_t* buf) noexcept;
// Eight digits of n (below 10^8), leading zeros included: n / 10^6 as a
// fixed-point number with 48 fraction bits (exact enough for every n below
// 10^8), two digits taken from the integral part at a time.
inline void write_eight(std::uint32_t n, std::uint8_t* p) noexcept {
  constexpr std::uint64_t MASK = (std::uint64_t{1} << 48) - 1;
  std::uint64_t y = std::uint64_t{n} * 281474977;
  digits::put_pair(p, static_cast<unsigned>(y >> 48));
  y = (y & MASK) * 100;
  digits::put_pair(p + 2, static_cast<unsigned>(y >> 48));
  y = (y & MASK) * 100;
  digits::put_pair(p + 4, static_cast<unsigned>(y >> 48));
  y = (y & MASK) * 100;
  digits::put_pair(p + 6, static_cast<unsigned>(y >> 48));
}

// The digits of f (not 0, below 10^17) zero-padded to 17 at d (or to 9
// when f is below 10^9, which is cheaper); returns where the n significant
// digits begin, so that they end at that point + n.
inline std::uint8_t* write_digits_padded(std::uint64_t f, std::uint8_t* d, std::size_t n) noexcept {
  if (f < 1'000'000'000) {
    const std::uint32_t v = static_cast<std::uint32_t>(f);
    d[0] = static_cast<std::uint8_t>('0' + v / 100'000'000);
    write_eight(v % 100'000'000, d + 1);
    return d + 9 - n;
  }
  const std::uint64_t rest = f % 10'000'000'000'000'000;
  d[0] = static_cast<std::uint8_t>('0' + f / 10'000'000'000'000'000);
  write_eight(static_cast<std::uint32_t>(rest / 100'000'000), d + 1);
  write_eight(static_cast<std::uint32_t>(rest % 100'000'000), d + 9);
  return d + 17 - n;
}

// The exact decimal digits of f (not 0, below 10^17) at p; returns their
// count.
inline std::size_t write_digits(std::uint64_t f, std::uint8_t* p) noexcept {
  const std::size_t n = digits::dec_digit_count(f);
  std::uint8_t tmp[17];
  const std::uint8_t* start = write_digits_padded(f, tmp, n);
  std::memcpy(p, start, n);
  return n;
}

Digits dragon_shortest(const Decoded& d, std::uint8_t* buf, std::size_t cap);
Digits dragon_exact(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit);

// The generators the formatter uses: the fastest that applies, then the
// fallbacks.
Digits shortest(const Decoded& d, std::uint8_t* buf, std::size_t cap);
Digits exact(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit);

// Rounds the digits buf[0..len) up by one unit in the last place. Returns
// true when they were all nines: buf then reads "100...0" and the caller
// raises the exponent by one.
inline bool round_up(std::uint8_t* buf, std::size_t len) noexcept {
  for (std::size_t i = len; i-- > 0;) {
    if (buf[i] != '9') {
      ++buf[i];
      return false;
    }
    buf[i] = '0';
  }
  if (len > 0) buf[0] = '1';
  return true;
}

inline int estimate_scaling_factor(std::uint64_t mant, int exp) noexcept {
  // 2^(nbits-1) < mant <= 2^nbits; 1292913986 = floor(2^32 log10 2), so the
  // estimate is exact or one too low.
  const int nbits = mant <= 1 ? 0 : 64 - __builtin_clzll(mant - 1);
  return static_cast<int>((static_cast<std::int64_t>(nbits + exp) * 1292913986) >> 32);
}

Str sign_of(bool sign_plus, FloatClass kind, bool negative) noexcept;
std::size_t max_buf_len(std::int16_t exp) noexcept;
std::span<const Part> dec_str(std::span<const std::uint8_t> digits, std::int16_t exp, std::size_t frac_digits,
                              Part* parts);
std::span<const Part> exp_str(std::span<const std::uint8_t> digits, std::int16_t exp, std::size_t frac_digits,
                              bool upper, Part* parts);
Formatted shortest_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits, std::uint8_t* buf,
                       Part* parts);
Formatted shortest_exp_str(const DecodedFloat& v, bool sign_plus, bool upper, std::uint8_t* buf, Part* parts);
Formatted exact_exp_str(const DecodedFloat& v, bool sign_plus, std::size_t ndigits, bool upper, std::uint8_t* buf,
                        std::size_t cap, Part* parts);
Formatted exact_fixed_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits, std::uint8_t* buf,
                          std::size_t cap, Part* parts);

}  // namespace kelp::num::imp::flt2dec::detail
