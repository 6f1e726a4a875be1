// The Eisel-Lemire step: w * 10^q rounded to the nearest float from a
// 128-bit truncated product with 5^q, or "undecided" when the truncation
// leaves the rounding in doubt.
#pragma once

#include <bit>
#include <cstdint>

#include "float_info.hpp"

namespace kelp::num::dec2flt {

inline constexpr std::int64_t SMALLEST_POWER_OF_FIVE = -342;
inline constexpr std::int64_t LARGEST_POWER_OF_FIVE = 308;
inline constexpr int N_POWERS_OF_FIVE = static_cast<int>(LARGEST_POWER_OF_FIVE - SMALLEST_POWER_OF_FIVE + 1);

// {high, low} of the 128-bit significand of 5^q, at index q + 342.
[[gnu::visibility("hidden")]] extern const std::uint64_t POWER_OF_FIVE_128[N_POWERS_OF_FIVE][2];

namespace lemire {

struct U128 {
  std::uint64_t lo, hi;
};

[[gnu::always_inline]] inline U128 full_multiplication(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(p), static_cast<std::uint64_t>(p >> 64)};
}

// floor(log2(10^q)) + 63, for q in -342 ... 308.
constexpr std::int32_t power(std::int32_t q) noexcept { return ((q * (152170 + 65536)) >> 16) + 63; }

// The high 128 bits of w * 5^q, exact in the top `precision` + 1 bits
// unless those all come out as ones (then the low table half is added).
[[gnu::always_inline]] inline U128 compute_product_approx(std::int64_t q, std::uint64_t w, int precision) noexcept {
  const std::uint64_t mask = precision < 64 ? 0xFFFFFFFFFFFFFFFFull >> precision : 0xFFFFFFFFFFFFFFFFull;
  const auto* entry = POWER_OF_FIVE_128[q - SMALLEST_POWER_OF_FIVE];
  U128 first = full_multiplication(w, entry[0]);
  if ((first.hi & mask) == mask) {
    const U128 second = full_multiplication(w, entry[1]);
    first.lo += second.hi;
    if (second.hi > first.lo) ++first.hi;
  }
  return first;
}

// w * 10^q as a biased float of format F, e = -1 when undecided.
template <class F>
[[gnu::always_inline]] inline BiasedFp compute_float(std::int64_t q, std::uint64_t w) noexcept {
  constexpr BiasedFp ZERO{0, 0};
  constexpr BiasedFp INF{0, F::INFINITE_POWER};
  constexpr BiasedFp UNDECIDED{0, -1};
  constexpr int M = F::MANTISSA_EXPLICIT_BITS;
  if (w == 0 || q < F::SMALLEST_POWER_OF_TEN) return ZERO;
  if (q > F::LARGEST_POWER_OF_TEN) return INF;
  const int lz = std::countl_zero(w);
  w <<= lz;
  const U128 product = compute_product_approx(q, w, M + 3);
  // All ones below the kept bits: the product could be one unit short of
  // a carry. Exact products (5^q fits in 128 bits for q in 0 ... 55, and
  // the decimal's fit for -27 ... -1) cannot be.
  if (product.lo == 0xFFFFFFFFFFFFFFFFull && (q < -27 || q > 55)) return UNDECIDED;
  const int upperbit = static_cast<int>(product.hi >> 63);
  const int shift = upperbit + 64 - M - 3;
  std::uint64_t mantissa = product.hi >> shift;
  std::int32_t power2 = power(static_cast<std::int32_t>(q)) + upperbit - lz - F::MINIMUM_EXPONENT;
  if (power2 <= 0) {
    // Subnormal, or rounding up to the smallest normal.
    if (-power2 + 1 >= 64) return ZERO;
    // Rounding here is half up: right unless the decimal can lie exactly
    // halfway between two subnormals, which only f16's can (2^-25 is
    // 2.98023223876953125e-8); the slow path rounds those to even.
    if constexpr (F::SUBNORMAL_TIES) return UNDECIDED;
    mantissa >>= -power2 + 1;
    mantissa += mantissa & 1;
    mantissa >>= 1;
    power2 = mantissa >= (1ull << M) ? 1 : 0;
    return {mantissa, power2};
  }
  // Exactly halfway with an even lower neighbour: round down, not up.
  if (product.lo <= 1 && q >= F::MIN_EXPONENT_ROUND_TO_EVEN && q <= F::MAX_EXPONENT_ROUND_TO_EVEN &&
      (mantissa & 3) == 1 && (mantissa << shift) == product.hi) {
    mantissa &= ~1ull;
  }
  mantissa += mantissa & 1;
  mantissa >>= 1;
  if (mantissa >= (2ull << M)) {
    mantissa = 1ull << M;
    ++power2;
  }
  mantissa &= ~(1ull << M);
  if (power2 >= F::INFINITE_POWER) return INF;
  return {mantissa, power2};
}

}  // namespace lemire
}  // namespace kelp::num::dec2flt
