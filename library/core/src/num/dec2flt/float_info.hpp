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

struct F64 {
  using Bits = std::uint64_t;
  using Value = double;
  static constexpr int MANTISSA_EXPLICIT_BITS = 52;
  static constexpr int MINIMUM_EXPONENT = -1023;
  static constexpr int INFINITE_POWER = 0x7FF;
  static constexpr int SIGN_INDEX = 63;
  // Below 10^-342 every 19-digit mantissa gives zero; above 10^308 infinity.
  static constexpr std::int64_t SMALLEST_POWER_OF_TEN = -342;
  static constexpr std::int64_t LARGEST_POWER_OF_TEN = 308;
  // Where a decimal can lie exactly halfway between two floats.
  static constexpr std::int64_t MIN_EXPONENT_ROUND_TO_EVEN = -4;
  static constexpr std::int64_t MAX_EXPONENT_ROUND_TO_EVEN = 23;
  // Clinger's fast path: exact powers 10^0 ... 10^22.
  static constexpr std::int64_t MIN_EXPONENT_FAST_PATH = -22;
  static constexpr std::int64_t MAX_EXPONENT_FAST_PATH = 22;
  static constexpr std::int64_t MAX_EXPONENT_DISGUISED_FAST_PATH = 37;
  static constexpr std::uint64_t MAX_MANTISSA_FAST_PATH = 2ull << MANTISSA_EXPLICIT_BITS;
  static constexpr Bits NAN_BITS = 0x7FF8000000000000;
  // Whether a decimal of at most 19 digits can lie exactly halfway between
  // two subnormals.
  static constexpr bool SUBNORMAL_TIES = false;
};

struct F32 {
  using Bits = std::uint32_t;
  using Value = float;
  static constexpr int MANTISSA_EXPLICIT_BITS = 23;
  static constexpr int MINIMUM_EXPONENT = -127;
  static constexpr int INFINITE_POWER = 0xFF;
  static constexpr int SIGN_INDEX = 31;
  static constexpr std::int64_t SMALLEST_POWER_OF_TEN = -65;
  static constexpr std::int64_t LARGEST_POWER_OF_TEN = 38;
  static constexpr std::int64_t MIN_EXPONENT_ROUND_TO_EVEN = -17;
  static constexpr std::int64_t MAX_EXPONENT_ROUND_TO_EVEN = 10;
  static constexpr std::int64_t MIN_EXPONENT_FAST_PATH = -10;
  static constexpr std::int64_t MAX_EXPONENT_FAST_PATH = 10;
  static constexpr std::int64_t MAX_EXPONENT_DISGUISED_FAST_PATH = 17;
  static constexpr std::uint64_t MAX_MANTISSA_FAST_PATH = 2ull << MANTISSA_EXPLICIT_BITS;
  static constexpr Bits NAN_BITS = 0x7FC00000;
  static constexpr bool SUBNORMAL_TIES = false;
};

struct F16 {
  using Bits = std::uint16_t;
  using Value = std::uint16_t;  // the bits: _Float16 is not everywhere
  static constexpr int MANTISSA_EXPLICIT_BITS = 10;
  static constexpr int MINIMUM_EXPONENT = -15;
  static constexpr int INFINITE_POWER = 0x1F;
  static constexpr int SIGN_INDEX = 15;
  static constexpr std::int64_t SMALLEST_POWER_OF_TEN = -27;
  static constexpr std::int64_t LARGEST_POWER_OF_TEN = 4;
  static constexpr std::int64_t MIN_EXPONENT_ROUND_TO_EVEN = -22;
  static constexpr std::int64_t MAX_EXPONENT_ROUND_TO_EVEN = 5;
  static constexpr std::int64_t MIN_EXPONENT_FAST_PATH = -4;
  static constexpr std::int64_t MAX_EXPONENT_FAST_PATH = 4;
  static constexpr std::int64_t MAX_EXPONENT_DISGUISED_FAST_PATH = 7;
  static constexpr std::uint64_t MAX_MANTISSA_FAST_PATH = 2ull << MANTISSA_EXPLICIT_BITS;
  static constexpr Bits NAN_BITS = 0x7E00;
  static constexpr bool SUBNORMAL_TIES = true;
};

template <class F>
constexpr typename F::Bits to_bits(BiasedFp fp) noexcept {
  return static_cast<typename F::Bits>(fp.f | (static_cast<std::uint64_t>(fp.e) << F::MANTISSA_EXPLICIT_BITS));
}

}  // namespace kelp::num::dec2flt
