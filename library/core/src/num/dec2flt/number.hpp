// The first stage of float parsing: the grammar, a 19-digit mantissa with
// its decimal exponent, and Clinger's fast path.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "../parse_digits.hpp"
#include "decimal_seq.hpp"
#include "float_info.hpp"

namespace kelp::num::dec2flt {

// mantissa * 10^exponent; many_digits when more significant digits followed
// than the mantissa holds (then the value lies in
// [mantissa, mantissa + 1) * 10^exponent).
struct Number {
  std::int64_t exponent;
  std::uint64_t mantissa;
  bool many_digits;
};


// More than 19 digits were read: when more than 19 of them are significant
// (leading zeros and the point do not count), take the digits again until
// the mantissa holds 19, and flag the rest. `start` ... `end` is a text the
// grammar accepted; `exp_number` is the value of its exponent part.
// `mantissa` is what the first reading accumulated (exact when no more than
// 19 digits are significant).
inline Number redo_many_digits(const std::uint8_t* const start, const std::uint8_t* end, std::uint64_t mantissa,
                               std::int64_t n_digits, std::int64_t exp_number) noexcept {
  using parse_digits::is_digit;
  const std::uint8_t* int_end = start;
  while (int_end < end && is_digit(*int_end)) ++int_end;
  const std::uint8_t* frac_start = int_end < end && *int_end == '.' ? int_end + 1 : int_end;
  const std::uint8_t* frac_end = frac_start;
  while (frac_end < end && is_digit(*frac_end)) ++frac_end;
  Number out{-(frac_end - frac_start) + exp_number, mantissa, false};

  n_digits -= 19;
  for (const std::uint8_t* p = start; p < end && (*p == '0' || *p == '.'); ++p) {
    if (*p == '0') --n_digits;
  }
  if (n_digits <= 0) return out;

  out.many_digits = true;
  mantissa = 0;
  const std::uint8_t* p = start;
  constexpr std::uint64_t ENOUGH = 1'000'000'000'000'000'000;  // 10^18: the 19th digit is in
  while (p < int_end && mantissa < ENOUGH) mantissa = mantissa * 10 + (*p++ - '0');
  if (mantissa >= ENOUGH) {
    out.exponent = (int_end - p) + exp_number;
  } else {
    p = frac_start;
    while (p < frac_end && mantissa < ENOUGH) mantissa = mantissa * 10 + (*p++ - '0');
    out.exponent = -(p - frac_start) + exp_number;
  }
  out.mantissa = mantissa;
  return out;
}

// What parse_number found.
enum class Scan : std::uint8_t {
  Invalid,     // the grammar does not accept the whole text
  Done,        // `out` is the number
  ManyDigits,  // more than 19 digits: redo_many_digits(start, end, n_digits, exp_number, out) is
};
struct ScanExtra {
  std::int64_t n_digits;
  std::int64_t exp_number;
};

// Parses the whole of [s, end) as a decimal number (no sign).
[[gnu::always_inline]] inline Scan parse_number(const std::uint8_t* s, const std::uint8_t* end, Number& out,
                                                ScanExtra& extra) noexcept {
  using parse_digits::is_8digits;
  using parse_digits::is_digit;
  using parse_digits::load8;
  using parse_digits::parse_8digits;
  const std::uint8_t* const start = s;
  std::uint64_t mantissa = 0;
  // Wrapping arithmetic: beyond 19 digits the mantissa is redone below.
  while (end - s >= 8 && is_8digits(load8(s))) {
    mantissa = mantissa * 100000000 + parse_8digits(load8(s));
    s += 8;
  }
  while (s < end && is_digit(*s)) mantissa = mantissa * 10 + (*s++ - '0');
  std::int64_t n_digits = s - start;
  std::int64_t exponent = 0;
  if (s < end && *s == '.') {
    ++s;
    const std::uint8_t* const frac_start = s;
    while (end - s >= 8 && is_8digits(load8(s))) {
      mantissa = mantissa * 100000000 + parse_8digits(load8(s));
      s += 8;
    }
    while (s < end && is_digit(*s)) mantissa = mantissa * 10 + (*s++ - '0');
    exponent = frac_start - s;
    n_digits -= exponent;
  }
  if (n_digits == 0) return Scan::Invalid;

  // The exponent is kept exact up to EXPONENT_SATURATION, far beyond any
  // shift that the digits' own position (bounded by the text's length) can
  // undo.
  std::int64_t exp_number = 0;
  if (s < end && (*s | 0x20) == 'e') {
    ++s;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    if (s == end || !is_digit(*s)) return Scan::Invalid;
    for (; s < end && is_digit(*s); ++s) {
      if (exp_number < EXPONENT_SATURATION) exp_number = 10 * exp_number + (*s - '0');
    }
    if (negative) exp_number = -exp_number;
  }
  if (s != end) return Scan::Invalid;

  out = Number{exponent + exp_number, mantissa, false};
  if (n_digits > 19) [[unlikely]] {
    extra = ScanExtra{n_digits, exp_number};
    return Scan::ManyDigits;
  }
  return Scan::Done;
}

inline constexpr double F64_POWERS[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr float F32_POWERS[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
inline constexpr std::uint64_t INT_POWERS[16] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000};

// A double as the nearest f16 (ties to even); the fast path's values are
// normal or overflow, never subnormal in f16.
inline std::uint16_t f16_bits_of(double x) noexcept {
  if (x == 0) return 0;
  const auto bits = std::bit_cast<std::uint64_t>(x);
  int exp = static_cast<int>(bits >> 52) - 1023;
  std::uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  std::uint64_t keep = m >> 42;
  const std::uint64_t rest = m & ((1ull << 42) - 1);
  const std::uint64_t half = 1ull << 41;
  if (rest > half || (rest == half && (keep & 1) != 0)) ++keep;
  if (keep == (1ull << 11)) {
    keep >>= 1;
    ++exp;
  }
  if (exp > 15) return 0x7C00;
  return static_cast<std::uint16_t>(((exp + 15) << 10) | (keep & 0x3FF));
}

// Clinger's fast path: the mantissa and the power of ten are both exact, so
// one rounded operation gives the correctly rounded result. Returns false
// when it does not apply.
template <class F>
[[gnu::always_inline]] inline bool try_fast_path(const Number& n, typename F::Bits& out) noexcept {
  if (n.exponent < F::MIN_EXPONENT_FAST_PATH || n.exponent > F::MAX_EXPONENT_DISGUISED_FAST_PATH ||
      n.mantissa > F::MAX_MANTISSA_FAST_PATH || n.many_digits)
    return false;
  std::uint64_t mantissa = n.mantissa;
  std::int64_t e = n.exponent;
  if (e > F::MAX_EXPONENT_FAST_PATH) {
    // "Disguised": move the surplus power into the integer.
    const std::uint64_t scale = INT_POWERS[e - F::MAX_EXPONENT_FAST_PATH];
    if (__builtin_mul_overflow(mantissa, scale, &mantissa) || mantissa > F::MAX_MANTISSA_FAST_PATH) return false;
    e = F::MAX_EXPONENT_FAST_PATH;
  }
  if constexpr (std::is_same_v<F, F64>) {
    double v = static_cast<double>(mantissa);
    v = e < 0 ? v / F64_POWERS[-e] : v * F64_POWERS[e];
    out = std::bit_cast<std::uint64_t>(v);
  } else if constexpr (std::is_same_v<F, F32>) {
    float v = static_cast<float>(mantissa);
    v = e < 0 ? v / F32_POWERS[-e] : v * F32_POWERS[e];
    out = std::bit_cast<std::uint32_t>(v);
  } else {
    // In double, then rounded once more: 53 bits are more than 2 * 11 + 2,
    // so the double rounding cannot differ from a direct one.
    double v = static_cast<double>(mantissa);
    v = e < 0 ? v / F64_POWERS[-e] : v * F64_POWERS[e];
    out = f16_bits_of(v);
  }
  return true;
}

}  // namespace kelp::num::dec2flt
