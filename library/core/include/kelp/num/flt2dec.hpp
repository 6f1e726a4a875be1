// Float to decimal: decoding a binary float, the digit generators (shortest
// round-tripping digits, or a fixed count exactly rounded) and the assembly
// of their digits into formatted parts:
//
//   namespace flt2dec = kelp::num::imp::flt2dec;
//   auto d = flt2dec::decoder::decode(0.3);
//   std::uint8_t digits[flt2dec::MAX_SIG_DIGITS];
//   flt2dec::Digits r = flt2dec::strategy::grisu::format_shortest(d.full.finite, digits);
//   // digits[0..r.len) == "3", r.exp == 0: the value is 0.3 x 10^0
//
// The digit result d1 d2 ... dn with exponent x means 0.d1d2...dn x 10^x;
// d1 is never '0'. The formatter (kelp/fmt/float.hpp) is built on these;
// they are exported for code that wants the digits themselves. Nothing here
// allocates.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/num/fmt_parts.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num::imp::flt2dec {

using fmt::Formatted;
using fmt::Part;

// The most digits the shortest mode produces (for 64-bit values).
inline constexpr std::size_t MAX_SIG_DIGITS = 17;
// The digit buffer of the exact mode: enough for every digit of every
// 64-bit value (at most 827 for the smallest subnormal).
inline constexpr std::size_t MAX_EXACT_DIGITS = 1024;

// A 16-bit float by its bit pattern, for compilers without _Float16.
struct F16Bits {
  std::uint16_t bits;
};

namespace decoder {

// A finite non-zero value mant x 2^exp, with its rounding interval
// (mant - minus, mant + plus) x 2^exp; the ends belong to it when
// `inclusive` (the significand is even).
struct Decoded {
  std::uint64_t mant;
  std::uint64_t minus;
  std::uint64_t plus;
  std::int16_t exp;
  bool inclusive;
};

enum class FloatClass : std::uint8_t { Nan, Infinite, Zero, Finite };

struct FullDecoded {
  FloatClass kind;
  // Meaningful for Finite only.
  Decoded finite;
};

// A value's sign bit and its decoded form.
struct DecodedFloat {
  bool negative;
  FullDecoded full;
};

KELP_API DecodedFloat decode(double v) noexcept;
KELP_API DecodedFloat decode(float v) noexcept;
KELP_API DecodedFloat decode(F16Bits v) noexcept;

}  // namespace decoder

using decoder::Decoded;
using decoder::DecodedFloat;
using decoder::FloatClass;

// Digits in the caller's buffer, buf[0..len), and the decimal exponent.
struct Digits {
  std::size_t len;
  std::int16_t exp;
};

namespace strategy::grisu {

// 10^k ~ f x 2^e, f normalised to 64 bits and rounded to nearest.
struct CachedPower {
  std::uint64_t f;
  std::int16_t e;
  std::int16_t k;
};
inline constexpr std::size_t CACHED_POW10_LEN = 81;
KELP_API extern const CachedPower CACHED_POW10[CACHED_POW10_LEN];

// The cached power that brings a normalised 64-bit value with binary
// exponent `e` into the exponent range [-60, -32] when multiplied by it.
KELP_API CachedPower cached_power(std::int32_t e) noexcept;

// Shortest digits of `d` (buf holds at least MAX_SIG_DIGITS bytes), or none
// when Grisu3 cannot prove them shortest and nearest.
KELP_API Option<Digits> format_shortest_opt(const Decoded& d, std::span<std::uint8_t> buf);
// Grisu3, falling back to Dragon4.
KELP_API Digits format_shortest(const Decoded& d, std::span<std::uint8_t> buf);
// The value's digits rounded (ties to even) to buf.size() digits or to the
// position 10^limit, whichever comes first; or none when the error bound of
// the 64-bit arithmetic does not allow a certain answer. A value that rounds
// to nothing at the limit gives no digits and an exponent <= limit.
KELP_API Option<Digits> format_exact_opt(const Decoded& d, std::span<std::uint8_t> buf, std::int16_t limit);
KELP_API Digits format_exact(const Decoded& d, std::span<std::uint8_t> buf, std::int16_t limit);

}  // namespace strategy::grisu

namespace strategy::schubfach {

// The shortest digits of Grisu3 and Dragon4 (shortest, nearest, an exact
// tie rounding up) in one pass of 128-bit arithmetic (Giulietti's
// Schubfach); it always succeeds. The formatter's shortest forms use it.
KELP_API Digits format_shortest(const Decoded& d, std::span<std::uint8_t> buf);

}  // namespace strategy::schubfach

namespace strategy::dragon {

// The same results with big-integer arithmetic; they always succeed.
KELP_API Digits format_shortest(const Decoded& d, std::span<std::uint8_t> buf);
KELP_API Digits format_exact(const Decoded& d, std::span<std::uint8_t> buf, std::int16_t limit);

}  // namespace strategy::dragon

// The sign to print: none for NaN; "-" for a set sign bit (-0.0 too); "+"
// when `sign_plus`; else "".
KELP_API Str determine_sign(bool sign_plus, FloatClass kind, bool negative) noexcept;

// An upper bound of the count of significant decimal digits of a value with
// binary exponent `exp` (21 + ((exp < 0 ? -12 : 5) * exp) / 16).
KELP_API std::size_t estimate_max_buf_len(std::int16_t exp) noexcept;

// Digits and exponent as a decimal with at least `frac_digits` fraction
// digits. `parts` holds at least 4 entries; returns the ones used.
KELP_API std::span<const Part> digits_to_dec_str(std::span<const std::uint8_t> digits, std::int16_t exp,
                                                 std::size_t frac_digits, std::span<Part> parts);
// Digits and exponent as d.ddd e x with at least `frac_digits` fraction
// digits. `parts` holds at least 6 entries.
KELP_API std::span<const Part> digits_to_exp_str(std::span<const std::uint8_t> digits, std::int16_t exp,
                                                 std::size_t frac_digits, bool upper, std::span<Part> parts);

// The formatted forms of a decoded value. `buf` holds at least
// MAX_SIG_DIGITS bytes for the shortest forms and MAX_EXACT_DIGITS bytes
// for the exact ones (less is enough when it holds every digit asked for);
// `parts` at least 4 entries (decimal) or 6 (exponential). The result
// refers to `buf`, `parts` and static text.
KELP_API Formatted to_shortest_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits,
                                   std::span<std::uint8_t> buf, std::span<Part> parts);
KELP_API Formatted to_shortest_exp_str(const DecodedFloat& v, bool sign_plus, bool upper, std::span<std::uint8_t> buf,
                                       std::span<Part> parts);
// Exponential with `ndigits` (at least 1) significant digits.
KELP_API Formatted to_exact_exp_str(const DecodedFloat& v, bool sign_plus, std::size_t ndigits, bool upper,
                                    std::span<std::uint8_t> buf, std::span<Part> parts);
// Decimal with exactly `frac_digits` fraction digits.
KELP_API Formatted to_exact_fixed_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits,
                                      std::span<std::uint8_t> buf, std::span<Part> parts);

}  // namespace kelp::num::imp::flt2dec

#include <kelp/detail/epilogue.hpp>
