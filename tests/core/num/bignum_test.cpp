// Big32x40 against unsigned __int128 where the values fit, its Debug form,
// and its failures.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <kelp/fmt.hpp>
#include <kelp/num/bignum.hpp>
#include <kelp/string/string.hpp>

#include "support/panic_capture.hpp"
#include "support/soak.hpp"

namespace {

using kelp::num::imp::bignum::Big32x40;
using u128 = unsigned __int128;

// Builds a 128-bit value from two 64-bit halves: the high half is loaded, moved up by 64 bits, and
// the low half added. For 2^64 + 5 that is 1, then 2^64, then 2^64 + 5.
Big32x40 big(u128 v) {
  Big32x40 b = Big32x40::from_u64(static_cast<std::uint64_t>(v >> 64));
  b.mul_pow2(64);
  b.add(Big32x40::from_u64(static_cast<std::uint64_t>(v)));
  return b;
}

// Digits are 32 bits each with the lowest first, so the loop starts at the top and shifts down.
// Four digits fill a u128; with more, the highest would be shifted out, which is why the size is
// checked.
u128 value(const Big32x40& b) {
  EXPECT_LE(b.digits().size(), 4u);
  u128 v = 0;
  for (std::size_t i = b.digits().size(); i-- > 0;) v = (v << 32) | b.digits()[i];
  return v;
}

// Zero has length 0, and 5 (binary 101) has length 3.
std::size_t bit_length(u128 v) {
  std::size_t n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

std::string debug(const Big32x40& b) { return std::string(kelp::format("{:?}", b).as_string_view()); }

TEST(Big32x40, DebugForm) {
  EXPECT_EQ(debug(Big32x40()), "0x0");
  EXPECT_EQ(debug(Big32x40::from_small(0xab)), "0xab");
  EXPECT_EQ(debug(Big32x40::from_u64(std::uint64_t{1} << 32)), "0x1_00000000");
  // Only the top digit is printed without padding. Lower ones take eight hexadecimal places, so
  // the zero digit in the middle stays visible.
  EXPECT_EQ(debug(big((u128(0x12) << 64) | 0xf)), "0x12_00000000_0000000f");
  Big32x40 x = Big32x40::from_u64(std::uint64_t{1} << 32);
  x.sub(Big32x40::from_small(1));
  EXPECT_EQ(debug(x), "0xffffffff");  // no leading zero digit stays in use
}

TEST(Big32x40, BasicsAndOrdering) {
  EXPECT_TRUE(Big32x40().is_zero());
  EXPECT_EQ(Big32x40().bit_length(), 0u);
  EXPECT_EQ(Big32x40::from_small(1).bit_length(), 1u);
  EXPECT_EQ(Big32x40::from_u64(~std::uint64_t{0}).bit_length(), 64u);
  Big32x40 p = Big32x40::from_small(1);
  // Forty digits of 32 bits give 1280 bits, so bit 1279 is the highest that fits.
  p.mul_pow2(1279);
  EXPECT_EQ(p.bit_length(), 1280u);
  EXPECT_TRUE(p.get_bit(1279));
  EXPECT_FALSE(p.get_bit(1278));
  EXPECT_LT(Big32x40::from_small(7), p);
  // Reaches 10^21 in two ways, as 10 x 10^20 and as 5^21 x 2^21. It exceeds 64 bits, so the
  // expected value is a product computed in u128.
  Big32x40 q = Big32x40::from_small(10);
  q.mul_pow10(20);
  Big32x40 r = Big32x40::from_small(1);
  r.mul_pow5(21);
  r.mul_pow2(21);
  EXPECT_EQ(q, r);
  EXPECT_EQ(value(q), u128(10000000000000000000ull) * 100);
}

TEST(Big32x40, AgainstInt128) {
  std::mt19937_64 rng(0x6b656c70'0000b16e);
  auto random = [&](int bits) -> u128 {
    const u128 r = (u128(rng()) << 64) | rng();
    // A shift by the full 128 bits is undefined, so zero bits is handled apart.
    return bits == 0 ? 0 : r >> (128 - bits);
  };
  const std::uint64_t count = kelp_test::iterations(100'000, 10'000'000);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Both values have at most 126 bits, so their sum stays below 2^127.
    const u128 a = random(int(rng() % 127)), b = random(int(rng() % 127));
    const std::uint32_t s = static_cast<std::uint32_t>(rng());
    SCOPED_TRACE(i);
    Big32x40 x = big(a);
    ASSERT_EQ(value(x), a);
    ASSERT_EQ(x.bit_length(), bit_length(a));
    // The operations change their object, so each one works on a copy and x keeps the value of a
    // for the later checks.
    ASSERT_EQ(value(Big32x40(x).add(big(b))), a + b);
    ASSERT_EQ(value(Big32x40(x).add_small(s)), a + s);
    // A negative difference would panic.
    if (a >= b) {
      ASSERT_EQ(value(Big32x40(x).sub(big(b))), a - b);
    }
    // The guards keep the u128 peer from overflowing: here a is below 2^94 and s below 2^32, so
    // the product stays below 2^126.
    if ((a >> 94) == 0) {
      ASSERT_EQ(value(Big32x40(x).mul_small(s)), a * s);
    }
    const unsigned sh = unsigned(rng() % 128);
    if (bit_length(a) + sh <= 128) {
      ASSERT_EQ(value(Big32x40(x).mul_pow2(sh)), a << sh);
    }
    if ((a >> 64) == 0 && (b >> 63) == 0) {
      const Big32x40 bb = big(b);
      ASSERT_EQ(value(Big32x40(x).mul_digits(bb.digits())), a * b) << std::uint64_t(a) << " " << std::uint64_t(b);
    }
    // The exponent is at most 19 and 5^19 is below 2^45, so the product stays below 2^125.
    if ((a >> 80) == 0) {
      const unsigned e = unsigned(rng() % 20);
      u128 p5 = 1;
      for (unsigned k = 0; k < e; ++k) p5 *= 5;
      ASSERT_EQ(value(Big32x40(x).mul_pow5(e)), a * p5);
    }
    if (s != 0) {
      Big32x40 y = x;
      // The quotient replaces y, while the remainder is returned.
      const std::uint32_t rem = y.div_rem_small(s);
      ASSERT_EQ(value(y), a / s);
      ASSERT_EQ(rem, std::uint32_t(a % s));
    }
    ASSERT_EQ(x < big(b), a < b);
    ASSERT_EQ(x == big(b), a == b);
  }
}

TEST(Big32x40, OverflowAndUnderflowPanic) {
  Big32x40 p = Big32x40::from_small(1);
  KELP_EXPECT_PANIC(p.mul_pow2(1280), "Big32x40 overflow: the result needs more than 40 digits");
  Big32x40 q = Big32x40::from_small(3);
  // 3 x 2^1278 uses exactly 1280 bits and still fits. Times 3 it is 9 x 2^1278, which needs 1282.
  q.mul_pow2(1278);
  KELP_EXPECT_PANIC(q.mul_small(3), "Big32x40 overflow: the result needs more than 40 digits");
  Big32x40 r = Big32x40::from_small(1);
  KELP_EXPECT_PANIC(r.sub(Big32x40::from_small(2)), "Big32x40 underflow: subtracting a larger value");
}

}  // namespace
