// Dragon4 (Steele and White, "How to print floating-point numbers
// accurately", 1990): exact digit generation with big integers, the
// fallback of the Grisu generators.
#include <kelp/num/bignum.hpp>
#include <kelp/num/flt2dec.hpp>
#include <kelp/panicking.hpp>

#include "impl.hpp"

namespace kelp::num::imp::flt2dec::detail {

namespace {

using bignum::Big32x40;

// Divides the remainder (below 10 x scale) by scale: the digit, and the
// remainder left in `mant`.
inline std::uint8_t next_digit(Big32x40& mant, const Big32x40& scale, const Big32x40& scale2,
                               const Big32x40& scale4, const Big32x40& scale8) {
  std::uint8_t d = 0;
  if (mant >= scale8) {
    mant.sub(scale8);
    d += 8;
  }
  if (mant >= scale4) {
    mant.sub(scale4);
    d += 4;
  }
  if (mant >= scale2) {
    mant.sub(scale2);
    d += 2;
  }
  if (mant >= scale) {
    mant.sub(scale);
    d += 1;
  }
  return d;
}

// How 2 x mant compares with scale.
inline std::strong_ordering cmp_half(const Big32x40& mant, const Big32x40& scale) {
  Big32x40 twice = mant;
  twice.mul_pow2(1);
  return twice <=> scale;
}

}  // namespace

Digits dragon_shortest(const Decoded& d, std::uint8_t* buf, std::size_t cap) {
  KELP_ASSERT(d.mant > 0);
  KELP_ASSERT(d.minus > 0);
  KELP_ASSERT(d.plus > 0);
  KELP_ASSERT(d.mant + d.plus < (std::uint64_t{1} << 61));
  KELP_ASSERT(d.mant >= d.minus);
  KELP_ASSERT(cap >= MAX_SIG_DIGITS);

  // The value is mant / scale x 10^k once the powers are moved over.
  int k = estimate_scaling_factor(d.mant + d.plus, d.exp);
  Big32x40 mant = Big32x40::from_u64(d.mant);
  Big32x40 minus = Big32x40::from_u64(d.minus);
  Big32x40 plus = Big32x40::from_u64(d.plus);
  Big32x40 scale = Big32x40::from_small(1);
  if (d.exp < 0) {
    scale.mul_pow2(static_cast<std::size_t>(-d.exp));
  } else {
    mant.mul_pow2(static_cast<std::size_t>(d.exp));
    minus.mul_pow2(static_cast<std::size_t>(d.exp));
    plus.mul_pow2(static_cast<std::size_t>(d.exp));
  }
  if (k >= 0) {
    scale.mul_pow10(static_cast<std::size_t>(k));
  } else {
    mant.mul_pow10(static_cast<std::size_t>(-k));
    minus.mul_pow10(static_cast<std::size_t>(-k));
    plus.mul_pow10(static_cast<std::size_t>(-k));
  }

  // The estimate is exact or one too low: when the upper end reaches
  // 10^k the first digit stands one place higher.
  Big32x40 upper = mant;
  upper.add(plus);
  if (d.inclusive ? scale <= upper : scale < upper) {
    ++k;
  } else {
    mant.mul_small(10);
    minus.mul_small(10);
    plus.mul_small(10);
  }

  Big32x40 scale2 = scale;
  scale2.mul_pow2(1);
  Big32x40 scale4 = scale;
  scale4.mul_pow2(2);
  Big32x40 scale8 = scale;
  scale8.mul_pow2(3);

  std::size_t len = 0;
  bool down, up;
  for (;;) {
    buf[len++] = static_cast<std::uint8_t>('0' + next_digit(mant, scale, scale2, scale4, scale8));
    // Stopping here (down) or rounding the last digit up (up) lands inside
    // the rounding interval.
    down = d.inclusive ? mant <= minus : mant < minus;
    Big32x40 reach = mant;
    reach.add(plus);
    up = d.inclusive ? scale <= reach : scale < reach;
    if (down || up) break;
    KELP_ASSERT(len < cap);
    mant.mul_small(10);
    minus.mul_small(10);
    plus.mul_small(10);
  }

  // Both ends acceptable: the nearer one, an exact tie rounding up.
  if (up && (!down || cmp_half(mant, scale) >= 0)) {
    if (round_up(buf, len)) {
      // 9...9 became 10...0: the same value as "1" one place higher.
      len = 1;
      ++k;
    }
  }
  return Digits{len, static_cast<std::int16_t>(k)};
}

Digits dragon_exact(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit) {
  KELP_ASSERT(d.mant > 0);
  KELP_ASSERT(d.mant < (std::uint64_t{1} << 61));
  KELP_ASSERT(cap > 0);

  int k = estimate_scaling_factor(d.mant, d.exp);
  Big32x40 mant = Big32x40::from_u64(d.mant);
  Big32x40 scale = Big32x40::from_small(1);
  if (d.exp < 0) scale.mul_pow2(static_cast<std::size_t>(-d.exp));
  else mant.mul_pow2(static_cast<std::size_t>(d.exp));
  if (k >= 0) scale.mul_pow10(static_cast<std::size_t>(k));
  else mant.mul_pow10(static_cast<std::size_t>(-k));
  // Now value = mant / scale x 10^k; make mant / scale < 1.
  if (mant >= scale) {
    scale.mul_small(10);
    ++k;
  }

  if (k <= limit) {
    // No digit at or above 10^limit: the value rounds to nothing, or, above
    // half of 10^limit, to a single "1" there.
    if (k == limit && cmp_half(mant, scale) > 0) {
      buf[0] = '1';
      return Digits{1, static_cast<std::int16_t>(k + 1)};
    }
    return Digits{0, static_cast<std::int16_t>(k)};
  }
  std::size_t want = static_cast<std::size_t>(k - limit);
  if (want > cap) want = cap;

  Big32x40 scale2 = scale;
  scale2.mul_pow2(1);
  Big32x40 scale4 = scale;
  scale4.mul_pow2(2);
  Big32x40 scale8 = scale;
  scale8.mul_pow2(3);

  std::size_t len = 0;
  while (len < want) {
    if (mant.is_zero()) {
      while (len < want) buf[len++] = '0';
      break;
    }
    mant.mul_small(10);
    buf[len++] = static_cast<std::uint8_t>('0' + next_digit(mant, scale, scale2, scale4, scale8));
  }

  const std::strong_ordering half = cmp_half(mant, scale);
  if (half > 0 || (half == 0 && ((buf[len - 1] - '0') & 1) != 0)) {
    if (round_up(buf, len)) {
      ++k;
      if (len < cap && k - limit > static_cast<int>(len)) buf[len++] = '0';
    }
  }
  return Digits{len, static_cast<std::int16_t>(k)};
}

}  // namespace kelp::num::imp::flt2dec::detail

namespace kelp::num::imp::flt2dec::strategy::dragon {

Digits format_shortest(const Decoded& d, std::span<std::uint8_t> buf) {
  return detail::dragon_shortest(d, buf.data(), buf.size());
}

Digits format_exact(const Decoded& d, std::span<std::uint8_t> buf, std::int16_t limit) {
  return detail::dragon_exact(d, buf.data(), buf.size(), limit);
}

}  // namespace kelp::num::imp::flt2dec::strategy::dragon
