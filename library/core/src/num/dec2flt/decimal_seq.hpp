// The slow path of float parsing: the decimal's digits in full (up to 768),
// shifted by powers of two until the binary exponent and significand are
// known ("simple decimal conversion"). It runs only for inputs within a
// hair of a rounding boundary, and for the most extreme exponents.
#pragma once

#include <cstddef>
#include <cstdint>

#include "float_info.hpp"

namespace kelp::num::dec2flt {

class DecimalSeq {
 public:
  // Digits beyond these are dropped; a dropped non-zero digit sets truncated.
  static constexpr std::size_t MAX_DIGITS = 768;
  // Enough digits for any 64-bit integer part that round() may read.
  static constexpr std::size_t MAX_DIGITS_WITHOUT_OVERFLOW = 19;
  static constexpr std::int32_t DECIMAL_POINT_RANGE = 2047;

  // The digits of a text that the grammar accepted (no sign). The decimal
  // point position is exact, however long the text and its exponent, up to
  // the saturation bound of parse_exponent_digits.
  static DecimalSeq parse(const std::uint8_t* s, const std::uint8_t* end) noexcept;

  // 0.d1d2d3... * 10^decimal_point.
  std::size_t num_digits = 0;
  std::int64_t decimal_point = 0;
  bool truncated = false;
  std::uint8_t digits[MAX_DIGITS];

  void try_add_digit(std::uint8_t digit) noexcept {
    if (num_digits < MAX_DIGITS) digits[num_digits] = digit;
    ++num_digits;
  }
  void trim() noexcept {
    while (num_digits != 0 && digits[num_digits - 1] == 0) --num_digits;
  }
  // The integer part, rounded half to even (a tie counts as above half when
  // digits were dropped); saturates beyond 18 integer digits.
  std::uint64_t round() const noexcept;
  // Multiplies by 2^shift (shift at most 60).
  void left_shift(unsigned shift) noexcept;
  // Divides by 2^shift (shift at most 60).
  void right_shift(unsigned shift) noexcept;
};

// The float of format F nearest to the decimal text (no sign) that the
// grammar accepted.
template <class F>
BiasedFp parse_long_mantissa(const std::uint8_t* s, const std::uint8_t* end) noexcept;

extern template BiasedFp parse_long_mantissa<F64>(const std::uint8_t*, const std::uint8_t*) noexcept;
extern template BiasedFp parse_long_mantissa<F32>(const std::uint8_t*, const std::uint8_t*) noexcept;
extern template BiasedFp parse_long_mantissa<F16>(const std::uint8_t*, const std::uint8_t*) noexcept;

// Exponent digits stop accumulating once the exponent reaches this: beyond
// it no text that fits in memory (2^47 bytes) has enough digits to bring the
// value back into range, so the result is infinity or zero either way. The
// last step stays below 10^18, so neither it nor adding the digits' own
// position can overflow 64 bits.
inline constexpr std::int64_t EXPONENT_SATURATION = 100'000'000'000'000'000;  // 10^17

}  // namespace kelp::num::dec2flt
