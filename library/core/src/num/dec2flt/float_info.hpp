// The constants of the three binary formats that the float parser needs.
#pragma once

#include <cstdint>

namespace kelp::num::dec2flt {

// A float as its biased parts: the significand without its implicit bit and
// the biased exponent. An exponent of -1 means "undecided" (the
// Eisel-Lemire step could not round safely; the slow path decides).
struct BiasedFp {
  std::uint64_t f;
  std::int32_t e;
  friend constexpr bool operator==(BiasedFp, BiasedFp) noexcept = default;
};

// The largest n with base^n <= limit.
constexpr std::int64_t floor_log(std::uint64_t base, std::uint64_t limit) noexcept {
  std::int64_t n = 0;
  for (std::uint64_t p = base; p <= limit; p *= base) {
    ++n;
    if (p > limit / base) break;
  }
  return n;
}

// A binary format, from its widths: the explicit mantissa bits and the
// exponent bits. The one constant its widths do not give is the power of
// ten below which every decimal of at most 19 digits rounds to zero.
template <class BitsT, class ValueT, int MantissaBits, int ExponentBits, std::int64_t SmallestPowerOfTen>
struct FloatInfo {
  using Bits = BitsT;
  using Value = ValueT;
  static_assert(1 + ExponentBits + MantissaBits == 8 * sizeof(Bits));
  static constexpr int MANTISSA_EXPLICIT_BITS = MantissaBits;
  // The exponent bias, negated.
  static constexpr int MINIMUM_EXPONENT = 1 - (1 << (ExponentBits - 1));
  static constexpr int INFINITE_POWER = (1 << ExponentBits) - 1;
  static constexpr int SIGN_INDEX = ExponentBits + MantissaBits;
  // Below 10^SMALLEST every 19-digit mantissa gives zero; above 10^LARGEST
  // (the largest finite value's power of ten, floor((bias + 1) * log10 2))
  // infinity.
  static constexpr std::int64_t SMALLEST_POWER_OF_TEN = SmallestPowerOfTen;
  static constexpr std::int64_t LARGEST_POWER_OF_TEN = (std::int64_t{1} - MINIMUM_EXPONENT) * 78913 >> 18;
  // The exponents q where a decimal w * 10^q can lie exactly halfway
  // between two floats: down to -n with 5^n within 2^(63 - mantissa bits),
  // up to n with 5^n within 2^(mantissa bits + 2).
  static constexpr std::int64_t MIN_EXPONENT_ROUND_TO_EVEN =
      -floor_log(5, std::uint64_t{1} << (63 - MantissaBits));
  static constexpr std::int64_t MAX_EXPONENT_ROUND_TO_EVEN =
      floor_log(5, std::uint64_t{1} << (MantissaBits + 2));
  // Clinger's fast path: the powers of ten that are exact, 10^0 ... 10^n
  // with 5^n within the full significand; the disguised fast path moves up
  // to as many more digits as the significand holds.
  static constexpr std::uint64_t MAX_MANTISSA_FAST_PATH = 2ull << MantissaBits;
  static constexpr std::int64_t MAX_EXPONENT_FAST_PATH = floor_log(5, MAX_MANTISSA_FAST_PATH);
  static constexpr std::int64_t MIN_EXPONENT_FAST_PATH = -MAX_EXPONENT_FAST_PATH;
  static constexpr std::int64_t MAX_EXPONENT_DISGUISED_FAST_PATH =
      MAX_EXPONENT_FAST_PATH + floor_log(10, MAX_MANTISSA_FAST_PATH);
  // The quiet NaN: every exponent bit and the mantissa's top bit.
  static constexpr Bits NAN_BITS = static_cast<Bits>((static_cast<std::uint64_t>(INFINITE_POWER) << MantissaBits) |
                                                    (std::uint64_t{1} << (MantissaBits - 1)));
  // Whether a decimal of at most 19 digits can lie exactly halfway between
  // two subnormals: such a point is an odd multiple of 2^-(bias + mantissa),
  // a decimal only when 5^(bias + mantissa) has at most 19 digits.
  static constexpr bool SUBNORMAL_TIES =
      floor_log(5, 9'999'999'999'999'999'999ull) >= -MINIMUM_EXPONENT + MantissaBits;
};

struct F64 : FloatInfo<std::uint64_t, double, 52, 11, -342> {};
struct F32 : FloatInfo<std::uint32_t, float, 23, 8, -65> {};
// Value is the bits: _Float16 is not everywhere.
struct F16 : FloatInfo<std::uint16_t, std::uint16_t, 10, 5, -27> {};

// The derived constants, pinned to the formats' known values.
template <class F, int MinExp, int InfPower, int Sign, std::int64_t Largest, std::int64_t MinEven, std::int64_t MaxEven,
          std::int64_t MaxFast, std::int64_t MaxDisguised, std::uint64_t NanBits, bool Ties>
constexpr bool pinned() noexcept {
  return F::MINIMUM_EXPONENT == MinExp && F::INFINITE_POWER == InfPower && F::SIGN_INDEX == Sign &&
         F::LARGEST_POWER_OF_TEN == Largest && F::MIN_EXPONENT_ROUND_TO_EVEN == MinEven &&
         F::MAX_EXPONENT_ROUND_TO_EVEN == MaxEven && F::MAX_EXPONENT_FAST_PATH == MaxFast &&
         F::MIN_EXPONENT_FAST_PATH == -MaxFast && F::MAX_EXPONENT_DISGUISED_FAST_PATH == MaxDisguised &&
         F::NAN_BITS == NanBits && F::SUBNORMAL_TIES == Ties &&
         F::MAX_MANTISSA_FAST_PATH == 2ull << F::MANTISSA_EXPLICIT_BITS;
}
static_assert(pinned<F64, -1023, 0x7FF, 63, 308, -4, 23, 22, 37, 0x7FF8000000000000, false>());
static_assert(pinned<F32, -127, 0xFF, 31, 38, -17, 10, 10, 17, 0x7FC00000, false>());
static_assert(pinned<F16, -15, 0x1F, 15, 4, -22, 5, 4, 7, 0x7E00, true>());

template <class F>
constexpr typename F::Bits to_bits(BiasedFp fp) noexcept {
  return static_cast<typename F::Bits>(fp.f | (static_cast<std::uint64_t>(fp.e) << F::MANTISSA_EXPLICIT_BITS));
}

}  // namespace kelp::num::dec2flt
