// Float rendering: the kinds and flags through the compiled templates, the
// decoder, the parts assembly, and the agreement of the digit generators on
// hand-picked hard cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <kelp/fmt.hpp>
#include <kelp/fmt/float.hpp>
#include <kelp/num/flt2dec.hpp>
#include <kelp/string/string.hpp>

namespace {

namespace flt2dec = kelp::num::imp::flt2dec;
using flt2dec::Digits;
using flt2dec::F16Bits;
using flt2dec::decoder::Decoded;
using flt2dec::decoder::FloatClass;

// Copies the characters into a std::string, so the result outlives the temporary kelp::String that
// kelp::format returns in the tables below.
std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }

// Collects the output in memory, so a test can build a Formatter itself and call a renderer
// directly instead of going through kelp::format.
struct StdSink final : kelp::fmt::Write {
  std::string out;
  kelp::fmt::Result write_str(kelp::Str s) override {
    out.append(s.data(), s.len());
    // A default-made Result counts as success: the render helper in Float16ByBits expects is_ok()
    // after writing to this sink.
    return {};
  }
};

constexpr double INF = std::numeric_limits<double>::infinity();
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Rows are brace-initialised in this order, expected text first. Both fields are strings, so
// swapping them would still compile and pass, but a failure would label the two sides the wrong
// way round.
struct Case {
  std::string expected;
  std::string got;
};

// EXPECT_EQ does not stop the loop, so one run reports every failing row. The number in the
// message is the zero-based position in the list, and it shifts when a row is inserted above.
void check(const std::vector<Case>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Without a precision the shortest digits that identify the value are used, and Display writes
// them out in full instead of using an exponent. The largest double has 17 such digits, followed
// by 292 zeros to reach its 309 places. NaN takes no sign, even with `+` or when negated, while
// infinity and zero keep theirs.
TEST(FloatFmt, Display) {
  check({
      {"1", str(kelp::format("{}", 1.0))},
      {"0.1", str(kelp::format("{}", 0.1))},
      {"3.5", str(kelp::format("{}", 3.5))},
      {"1000000000000000000000", str(kelp::format("{}", 1e21))},
      {"0.00000015", str(kelp::format("{}", 1.5e-7))},
      {"-0", str(kelp::format("{}", -0.0))},
      {"0", str(kelp::format("{}", 0.0))},
      {"NaN", str(kelp::format("{}", NAN_))},
      {"NaN", str(kelp::format("{:+}", NAN_))},
      {"NaN", str(kelp::format("{}", -NAN_))},
      {"inf", str(kelp::format("{}", INF))},
      {"-inf", str(kelp::format("{}", -INF))},
      {"+inf", str(kelp::format("{:+}", INF))},
      {"+1", str(kelp::format("{:+}", 1.0))},
      {"-1.5", str(kelp::format("{:+}", -1.5))},
      {"123456789012345680000", str(kelp::format("{}", 123456789012345678901.0))},
      {"0.30000000000000004", str(kelp::format("{}", 0.1 + 0.2))},
      {std::string("17976931348623157") + std::string(292, '0'),
       str(kelp::format("{}", std::numeric_limits<double>::max()))},
  });
}

// Debug keeps a fraction on whole numbers and turns to exponent form below 1e-4 and from 1e16
// upwards; zero stays decimal. The lower bound itself is still decimal (0.0001), the upper one is
// not (1e16), so the rows come in pairs on both sides of each threshold.
TEST(FloatFmt, Debug) {
  check({
      {"1.0", str(kelp::format("{:?}", 1.0))},
      {"1e16", str(kelp::format("{:?}", 1e16))},
      {"1000000000000000.0", str(kelp::format("{:?}", 1e15))},
      {"9999999999999998.0", str(kelp::format("{:?}", 9999999999999998.0))},
      {"0.0001", str(kelp::format("{:?}", 0.0001))},
      {"1e-5", str(kelp::format("{:?}", 0.00001))},
      {"9.999999999999999e-5", str(kelp::format("{:?}", 0.00009999999999999999))},
      {"0.0", str(kelp::format("{:?}", 0.0))},
      {"-0.0", str(kelp::format("{:?}", -0.0))},
      {"NaN", str(kelp::format("{:?}", NAN_))},
      {"inf", str(kelp::format("{:?}", INF))},
      {"-inf", str(kelp::format("{:?}", -INF))},
      {"5e-324", str(kelp::format("{:?}", 5e-324))},
      {"1.7976931348623157e308", str(kelp::format("{:?}", std::numeric_limits<double>::max()))},
      {"-1.5", str(kelp::format("{:?}", -1.5))},
      {"+2.0", str(kelp::format("{:+?}", 2.0))},
      // A precision makes Debug the exact decimal form.
      {"1.50", str(kelp::format("{:.2?}", 1.5))},
      {"0.00001", str(kelp::format("{:.5?}", 0.00001))},
      // The thresholds of 32-bit values are 1e-4 and 1e16 rounded to float.
      {"0.0001", str(kelp::format("{:?}", 1e-4f))},
      {"9.9999e-5", str(kelp::format("{:?}", 9.9999e-5f))},
      {"1e16", str(kelp::format("{:?}", 1e16f))},
      {"9999999000000000.0", str(kelp::format("{:?}", 9.999999e15f))},
  });
}

// Rounding works on the exact binary value, and true ties go to the even digit. 0.25 is exact, so
// one place gives 0.2. 0.05 is stored slightly above the tie and gives 0.1, while 0.35 is stored
// slightly below and gives 0.3. A carry may lengthen the integer part, as 99.96 becomes 100.0, and
// a negative value that rounds to zero keeps its sign.
TEST(FloatFmt, Precision) {
  check({
      {"0", str(kelp::format("{:.0}", 0.5))},
      {"2", str(kelp::format("{:.0}", 1.5))},
      {"2", str(kelp::format("{:.0}", 2.5))},
      {"4", str(kelp::format("{:.0}", 3.5))},
      {"0.2", str(kelp::format("{:.1}", 0.25))},
      {"0.3", str(kelp::format("{:.1}", 0.35))},
      {"0.1", str(kelp::format("{:.1}", 0.05))},
      {"0.0", str(kelp::format("{:.1}", 0.04))},
      {"-0.0", str(kelp::format("{:.1}", -0.01))},
      {"0.000", str(kelp::format("{:.3}", 1e-10))},
      {"0.001", str(kelp::format("{:.3}", 0.0005000001))},
      {"0.001", str(kelp::format("{:.3}", 0.0005))},  // the binary value lies above the tie
      {"0.001", str(kelp::format("{:.3}", 0.0014999999999999998))},  // and this one below
      {"0.10000000000000000555", str(kelp::format("{:.20}", 0.1))},
      {"1.000", str(kelp::format("{:.3}", 1.0))},
      {"100.0", str(kelp::format("{:.1}", 99.96))},
      {"1000000000000000000000.00", str(kelp::format("{:.2}", 1e21))},
      {"99999999999999991611392", str(kelp::format("{:.0}", 1e23))},
      {"2.000", str(kelp::format("{:.3}", 2.0f))},
      {"0.10000000149011611938", str(kelp::format("{:.20}", 0.1f))},
      {"NaN", str(kelp::format("{:.3}", NAN_))},
      {"inf", str(kelp::format("{:.3}", INF))},
      {"0.00", str(kelp::format("{:.2}", 0.0))},
      {"-0.00", str(kelp::format("{:.2}", -0.0))},
      {"4.9406564584124654417656879286822137236505980e-324", str(kelp::format("{:.43e}", 5e-324))},
  });
}

// The precision counts digits after the point, so `.2` keeps three significant ones: 9.999 rounds
// up to 10.0 and the carry moves into the exponent, giving 1.00e1. Without a precision the
// shortest digits are used, which is why 5e-324 prints as a single 5 but shows 4.94... once digits
// are requested. The upper-case form changes the letter E and leaves inf as it is.
TEST(FloatFmt, Exponential) {
  check({
      {"1.000e0", str(kelp::format("{:.3e}", 1.0))},
      {"1.2345e3", str(kelp::format("{:e}", 1234.5))},
      {"1.2E-4", str(kelp::format("{:E}", 0.00012))},
      {"0.00e0", str(kelp::format("{:.2e}", 0.0))},
      {"0e0", str(kelp::format("{:e}", 0.0))},
      {"0E0", str(kelp::format("{:E}", 0.0))},
      {"-0e0", str(kelp::format("{:e}", -0.0))},
      {"0e0", str(kelp::format("{:.0e}", 0.0))},
      {"1e0", str(kelp::format("{:e}", 1.0))},
      {"1e100", str(kelp::format("{:e}", 1e100))},
      {"1.5e-7", str(kelp::format("{:e}", 1.5e-7))},
      {"5e-324", str(kelp::format("{:e}", 5e-324))},
      {"4.9406564584124654e-324", str(kelp::format("{:.16e}", 5e-324))},
      {"2e0", str(kelp::format("{:.0e}", 1.5))},
      {"2e0", str(kelp::format("{:.0e}", 2.5))},
      {"1.00e1", str(kelp::format("{:.2e}", 9.999))},
      {"1.235e5", str(kelp::format("{:.3e}", 123456.0))},
      {"1.2346E5", str(kelp::format("{:.4E}", 123456.0))},
      {"+7e0", str(kelp::format("{:+e}", 7.0))},
      {"inf", str(kelp::format("{:e}", INF))},
      {"-inf", str(kelp::format("{:E}", -INF))},
      {"NaN", str(kelp::format("{:e}", NAN_))},
      {"1e-1", str(kelp::format("{:e}", 0.1f))},
      {"1.0000000149011612e-1", str(kelp::format("{:.16e}", 0.1f))},
  });
}

// Width is a minimum that includes the sign, and numbers align right by default. The `0` flag puts
// zeros between sign and digits, for inf and NaN as well. Centring 1.5 in 8 columns leaves five
// spaces, two before and three after. In the last row the value is argument 0, so `1$` takes the
// width 8 and `2$` the precision 3.
TEST(FloatFmt, PaddingAndSign) {
  check({
      {"-0001.50", str(kelp::format("{:08.2}", -1.5))},
      {"     1.5", str(kelp::format("{:>8}", 1.5))},
      {"     1.5", str(kelp::format("{:8}", 1.5))},
      {"1.5     ", str(kelp::format("{:<8}", 1.5))},
      {"  1.5   ", str(kelp::format("{:^8}", 1.5))},
      {"**-1.5**", str(kelp::format("{:*^8}", -1.5))},
      {"-000001.50", str(kelp::format("{:+010.2}", -1.5))},
      {"+000001.50", str(kelp::format("{:+010.2}", 1.5))},
      {"00NaN", str(kelp::format("{:05}", NAN_))},
      {"00inf", str(kelp::format("{:05}", INF))},
      {"-0inf", str(kelp::format("{:05}", -INF))},
      {"01.200e1", str(kelp::format("{:08.3e}", 12.0))},
      {"+0001.2e3", str(kelp::format("{:+09e}", 1200.0))},
      {"0000001.0", str(kelp::format("{:09?}", 1.0))},
      {"-0", str(kelp::format("{:02}", -0.0))},
      {"1.5", str(kelp::format("{:2}", 1.5))},
      {"    1e-7", str(kelp::format("{:8?}", 1e-7))},
      // The `0` flag overrides fill and alignment.
      {"-001.5", str(kelp::format("{:x<06}", -1.5))},
      // Width and precision from arguments.
      {"   3.142", str(kelp::format("{:1$.2$}", 3.14159, 8, 3))},
  });
}

// Shortest digits depend on the spacing of the type itself. 0.1f prints as 0.1 because no other
// float is nearer to it; widened to double first, it would need the digits of 0.10000000149011612.
TEST(FloatFmt, Float32) {
  check({
      {"0.1", str(kelp::format("{}", 0.1f))},
      {"3.4028235e38", str(kelp::format("{:e}", std::numeric_limits<float>::max()))},
      {"1e-45", str(kelp::format("{:e}", std::numeric_limits<float>::denorm_min()))},
      {"1.1754944e-38", str(kelp::format("{:e}", std::numeric_limits<float>::min()))},
      {"16777216", str(kelp::format("{}", 16777216.0f))},
      {"0.3", str(kelp::format("{}", 0.3f))},
      {"-inf", str(kelp::format("{:?}", -std::numeric_limits<float>::infinity()))},
      {"NaN", str(kelp::format("{:?}", std::numeric_limits<float>::quiet_NaN()))},
  });
}

TEST(FloatFmt, Float16ByBits) {
  // The renderers of 16-bit values work on the bit pattern, so they serve
  // compilers without _Float16 too.
  using R = kelp::fmt::float_detail::FloatRender<16>;
  // The renderer receives the value through the address of its bit pattern, so `bits` must be
  // exactly 16 bits wide here. Each call uses a fresh sink and returns what was collected.
  auto render = [](kelp::fmt::RenderFn fn, std::uint16_t bits, kelp::fmt::FormattingOptions o = {}) {
    StdSink s;
    kelp::fmt::Formatter f(s, o);
    EXPECT_TRUE(fn(&bits, f).is_ok());
    return s.out;
  };
  EXPECT_EQ(render(&R::display, 0x3c00), "1");
  EXPECT_EQ(render(&R::display, 0x2e66), "0.1");
  // The largest finite value is 65504. Its lower neighbour is 32 away, so 65500 already identifies
  // it and the remaining places are filled with zeros.
  EXPECT_EQ(render(&R::debug, 0x7bff), "65500.0");
  EXPECT_EQ(render(&R::lower_exp, 0x0001), "6e-8");
  EXPECT_EQ(render(&R::upper_exp, 0x0400), "6.104E-5");
  EXPECT_EQ(render(&R::debug, 0x068e), "0.0001");    // 1e-4 rounded to 16 bits
  EXPECT_EQ(render(&R::debug, 0x068d), "9.996e-5");  // the value below it
  EXPECT_EQ(render(&R::debug, 0x7c00), "inf");
  EXPECT_EQ(render(&R::debug, 0xfc00), "-inf");
  EXPECT_EQ(render(&R::debug, 0x7e00), "NaN");
  EXPECT_EQ(render(&R::debug, 0x8000), "-0.0");
  kelp::fmt::FormattingOptions p;
  // The smallest subnormal is 2^-24, which has exactly 24 decimal places. Asking for 30 shows the
  // full expansion followed by six zeros of padding.
  p.precision(std::uint16_t{30});
  EXPECT_EQ(render(&R::display, 0x0001, p), "0.000000059604644775390625000000");
  EXPECT_EQ(render(&R::lower_exp, 0x0001, p), "5.960464477539062500000000000000e-8");
}

#if KELP_HAS_FLOAT16
// Covers the same type through the format templates, which needs the compiler's own _Float16,
// hence the guard around this test.
TEST(FloatFmt, Float16) {
  check({
      {"0.1", str(kelp::format("{}", static_cast<_Float16>(0.1f)))},
      {"65500", str(kelp::format("{}", static_cast<_Float16>(65504.0f)))},
      {"6e-8", str(kelp::format("{:e}", static_cast<_Float16>(6e-8f)))},
      {"1.0", str(kelp::format("{:?}", static_cast<_Float16>(1.0f)))},
      {"+0001.50", str(kelp::format("{:+08.2}", static_cast<_Float16>(1.5f)))},
  });
}
#endif

TEST(FloatFmt, Decoder) {
  // One expected decoding. For zeros, infinities and NaN the Decoded part stays empty, since the
  // loop does not compare it.
  struct D {
    double v;
    FloatClass kind;
    bool negative;
    Decoded d;
  };
  // A finite value equals mant x 2^exp, and the numbers that round to it reach from mant - minus
  // to mant + plus in the same unit. For 1.0 that is 2^54 x 2^-54. The neighbour below is half as
  // far away as the one above, so minus is 1 and plus is 2. For -1.5 both gaps are equal, so one
  // bit less of scaling is enough. `inclusive` tells whether the two ends belong to the range.
  const D cases[] = {
      {1.0, FloatClass::Finite, false, {std::uint64_t{1} << 54, 1, 2, -54, true}},
      {-1.5, FloatClass::Finite, true, {3ull << 52, 1, 1, -53, true}},
      {1.0 + 0x1p-52, FloatClass::Finite, false, {((1ull << 52) + 1) << 1, 1, 1, -53, false}},
      {5e-324, FloatClass::Finite, false, {2, 1, 1, -1075, true}},
      {std::numeric_limits<double>::max(), FloatClass::Finite, false, {((1ull << 53) - 1) << 1, 1, 1, 970, false}},
      {0.0, FloatClass::Zero, false, {}},
      {-0.0, FloatClass::Zero, true, {}},
      {INF, FloatClass::Infinite, false, {}},
      {-INF, FloatClass::Infinite, true, {}},
      {NAN_, FloatClass::Nan, false, {}},
  };
  for (const D& c : cases) {
    SCOPED_TRACE(c.v);
    auto r = flt2dec::decoder::decode(c.v);
    EXPECT_EQ(r.full.kind, c.kind);
    EXPECT_EQ(r.negative, c.negative);
    // The sign and the kind are compared before this point, so -0.0 and -inf are still checked for
    // their sign.
    if (c.kind != FloatClass::Finite) continue;
    EXPECT_EQ(r.full.finite.mant, c.d.mant);
    EXPECT_EQ(r.full.finite.minus, c.d.minus);
    EXPECT_EQ(r.full.finite.plus, c.d.plus);
    EXPECT_EQ(r.full.finite.exp, c.d.exp);
    EXPECT_EQ(r.full.finite.inclusive, c.d.inclusive);
  }
  // The smallest subnormals decode like the double one above, with mantissa 2 to leave room for
  // the half-way points. So 2^-149 gets exponent -150, and the 16-bit 2^-24 gets -25.
  auto f = flt2dec::decoder::decode(std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(f.full.finite.exp, -150);
  auto h = flt2dec::decoder::decode(F16Bits{0x0001});
  EXPECT_EQ(h.full.finite.exp, -25);
  EXPECT_EQ(h.full.finite.mant, 2u);
  // An exponent field of all ones means infinity when the fraction bits are zero and NaN
  // otherwise, so a single low bit separates these two cases.
  EXPECT_EQ(flt2dec::decoder::decode(F16Bits{0xfc00}).full.kind, FloatClass::Infinite);
  EXPECT_EQ(flt2dec::decoder::decode(F16Bits{0x7c01}).full.kind, FloatClass::Nan);
}

TEST(FloatFmt, CachedPowers) {
  using flt2dec::strategy::grisu::CACHED_POW10;
  // An entry stands for f x 2^e, close to 10^k. The table runs from k = -308 to 332 over 80 steps,
  // so neighbours are 8 decimal powers apart. The first and last entries pin both ends.
  EXPECT_EQ(CACHED_POW10[0].e, -1087);
  EXPECT_EQ(CACHED_POW10[0].k, -308);
  EXPECT_EQ(CACHED_POW10[80].e, 1039);
  EXPECT_EQ(CACHED_POW10[80].k, 332);
  // 10^0 is exact.
  EXPECT_EQ(CACHED_POW10[308 / 8 + 1].k, 4);
  for (std::size_t i = 0; i < flt2dec::strategy::grisu::CACHED_POW10_LEN; ++i) {
    // The top bit of f must be set: entries are normalised to 64 significant bits, which the
    // exponent sum in the last loop relies on.
    EXPECT_GE(CACHED_POW10[i].f, std::uint64_t{1} << 63) << i;
    // f x 2^e ~ 10^k within the precision of long double.
    long double v = std::ldexp(static_cast<long double>(CACHED_POW10[i].f), CACHED_POW10[i].e);
    // The powers go up to 10^332, beyond the range of double, so this comparison depends on a long
    // double with a wider range. The error is taken relative to the power, which lets one bound
    // serve the whole table.
    long double expect = std::pow(10.0L, CACHED_POW10[i].k);
    EXPECT_LT(std::fabs(v / expect - 1), 1e-17L) << i;
  }
  // Every exponent a normalised value of any type can have selects a power
  // that brings the product into [-60, -32].
  for (int e = -1137; e <= 960; ++e) {
    auto c = flt2dec::strategy::grisu::cached_power(e);
    // Multiplying two 64-bit significands and keeping the upper 64 bits adds 64 to the sum of the
    // exponents. For e = -1137, the last entry's 1039 would give -1137 + 1039 + 64 = -34, inside
    // the window.
    const int product_e = e + c.e + 64;
    EXPECT_GE(product_e, -60) << e;
    EXPECT_LE(product_e, -32) << e;
  }
}

// Joins digits and exponent so that one comparison covers both. The exponent places the point
// before the first digit: the value is 0.DIGITS x 10^exp, so 1.0 reads "1e1" and "12346e3" means
// 123.46. The buffer is not terminated, so its length comes from d.len.
std::string digits_of(const std::uint8_t* buf, Digits d) {
  return std::string(reinterpret_cast<const char*>(buf), d.len) + "e" + std::to_string(d.exp);
}

// Values that are known to defeat Grisu3 in shortest mode or that sit close
// to a rounding tie: each generator must give the same digits.
TEST(FloatFmt, GeneratorsAgreeOnHardCases) {
  // Among these are both sides of the border between normal and subnormal doubles
  // (2.2250738585072014e-308 and the value just below it), the smallest and largest finite values,
  // and 9007199254740993, which is 2^53 + 1 and is stored as 2^53.
  const double hard[] = {1.0, 0.1, 0.3, 2.0 / 3.0, 1e23, 9007199254740993.0, 5e-324, 1e-300, 1.7976931348623157e308,
                         2.2250738585072014e-308, 2.225073858507201e-308, 4.35415940313181e-311, 1.9156918820264798e-56,
                         6.386062621493375e-276, 1.1555534523958226e-225, 3.4e-322, 123456.789, 0.5, 2.5, 1e21,
                         6.02214076e23, 1.602176634e-19};
  for (double v : hard) {
    SCOPED_TRACE(v);
    // Reading `finite` without looking at the kind needs the list to hold nothing but finite,
    // non-zero values.
    const Decoded d = flt2dec::decoder::decode(v).full.finite;
    std::uint8_t a[flt2dec::MAX_SIG_DIGITS], b[flt2dec::MAX_SIG_DIGITS];
    const Digits g = flt2dec::strategy::grisu::format_shortest(d, a);
    // Dragon's digits serve as the reference: the Grisu and Schubfach results are both compared
    // with them.
    const Digits dr = flt2dec::strategy::dragon::format_shortest(d, b);
    EXPECT_EQ(digits_of(a, g), digits_of(b, dr));
    std::uint8_t c[flt2dec::MAX_SIG_DIGITS];
    const Digits sf = flt2dec::strategy::schubfach::format_shortest(d, c);
    EXPECT_EQ(digits_of(c, sf), digits_of(b, dr));
    // The lengths run from a single digit, through the 17 that are enough to identify a double, to
    // 40, where the digits come from the exact binary expansion.
    for (int len : {1, 2, 5, 16, 17, 20, 40}) {
      std::uint8_t x[64], y[64];
      // The span's length sets how many digits are wanted. INT16_MIN lies far below the last
      // decimal place of any double, so the limit never cuts the output short here.
      const Digits ge = flt2dec::strategy::grisu::format_exact(d, {x, std::size_t(len)}, INT16_MIN);
      const Digits de = flt2dec::strategy::dragon::format_exact(d, {y, std::size_t(len)}, INT16_MIN);
      EXPECT_EQ(digits_of(x, ge), digits_of(y, de)) << len;
    }
  }
}

TEST(FloatFmt, ExactAtTheLimit) {
  // Digits down to 10^limit only; nothing left when the value is below half
  // a unit there; a single "1" above half.
  auto exact = [](double v, std::int16_t limit) {
    const Decoded d = flt2dec::decoder::decode(v).full.finite;
    // 64 digits is more than these cases need, so the limit ends the output and not the buffer.
    std::uint8_t buf[64];
    const Digits r = flt2dec::strategy::dragon::format_exact(d, buf, limit);
    std::uint8_t buf2[64];
    const Digits g = flt2dec::strategy::grisu::format_exact(d, buf2, limit);
    // Compared before the empty case is replaced by "none", so the two generators must also agree
    // on the exponent of an empty result.
    EXPECT_EQ(digits_of(buf, r), digits_of(buf2, g)) << v << " " << limit;
    return r.len == 0 ? std::string("none") : digits_of(buf, r);
  };
  // 0.6 is above half a unit at 10^0 and rounds to a lone 1, written 0.1 x 10^1. Exactly half, as
  // in the next line, leaves nothing.
  EXPECT_EQ(exact(0.6, 0), "1e1");
  EXPECT_EQ(exact(0.5, 0), "none");
  EXPECT_EQ(exact(0.4, 0), "none");
  EXPECT_EQ(exact(0.04, 0), "none");
  // The carry from 9 to 10 adds a digit, because the last one must stay at the limit's place: 10
  // is 0.10 x 10^2. In the same way 0.96 at tenths becomes 1.0, or "10e1".
  EXPECT_EQ(exact(9.5, 0), "10e2");
  EXPECT_EQ(exact(0.96, -1), "10e1");
  EXPECT_EQ(exact(123.456, -2), "12346e3");
  EXPECT_EQ(exact(0.001, -2), "none");
}

TEST(FloatFmt, PartsAssembly) {
  // Both helpers reuse this array, so the parts of one call must be written out before the next
  // call overwrites them. They do that before returning.
  kelp::num::imp::fmt::Part parts[6];
  // `exp` places the point as in digits_of, and `frac` is a minimum number of places that pads
  // with zeros and does not cut digits: "123" with -2 and 7 gives 0.0012300, with 0 it gives
  // 0.00123.
  auto dec = [&](const char* digits, std::int16_t exp, std::size_t frac) {
    auto ps = flt2dec::digits_to_dec_str({reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits)}, exp,
                                         frac, parts);
    kelp::num::imp::fmt::Formatted f("", ps);
    std::uint8_t out[64];
    auto n = f.write(out);
    // write returns the number of bytes it produced. The array has no terminator, so that count
    // sets the string's length.
    return std::string(reinterpret_cast<const char*>(out), n.unwrap());
  };
  // The printed exponent is one less than `e`, because one digit moves in front of the point: "15"
  // with -3 is 0.15 x 10^-3, hence 1.5e-4. With a single digit and no padding the point is
  // dropped.
  auto exp = [&](const char* digits, std::int16_t e, std::size_t frac, bool upper) {
    auto ps = flt2dec::digits_to_exp_str({reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits)}, e,
                                         frac, upper, parts);
    kelp::num::imp::fmt::Formatted f("", ps);
    std::uint8_t out[64];
    auto n = f.write(out);
    return std::string(reinterpret_cast<const char*>(out), n.unwrap());
  };
  EXPECT_EQ(dec("123", 0, 0), "0.123");
  EXPECT_EQ(dec("123", -2, 0), "0.00123");
  EXPECT_EQ(dec("123", -2, 7), "0.0012300");
  EXPECT_EQ(dec("123", 1, 0), "1.23");
  EXPECT_EQ(dec("123", 1, 4), "1.2300");
  EXPECT_EQ(dec("123", 3, 0), "123");
  EXPECT_EQ(dec("123", 5, 0), "12300");
  EXPECT_EQ(dec("123", 5, 2), "12300.00");
  EXPECT_EQ(exp("123", 1, 0, false), "1.23e0");
  EXPECT_EQ(exp("1", 1, 0, false), "1e0");
  EXPECT_EQ(exp("1", 1, 3, true), "1.000E0");
  EXPECT_EQ(exp("15", -3, 0, false), "1.5e-4");
  EXPECT_EQ(exp("15", 310, 4, false), "1.5000e309");
  // -1075 is the exponent the Decoder test expects for the smallest double. Its estimate of 827
  // fits the 1024-byte digit buffer mentioned below.
  EXPECT_EQ(flt2dec::estimate_max_buf_len(-1075), 827u);
  EXPECT_EQ(flt2dec::estimate_max_buf_len(0), 21u);
  // The arguments are the plus flag, the kind and whether the value is negative. NaN gets no sign
  // whatever the other two say, a negative zero gets a minus without the flag, and a positive zero
  // needs the flag for its plus.
  EXPECT_EQ(std::string(flt2dec::determine_sign(true, FloatClass::Nan, true).as_string_view()), "");
  EXPECT_EQ(std::string(flt2dec::determine_sign(true, FloatClass::Zero, false).as_string_view()), "+");
  EXPECT_EQ(std::string(flt2dec::determine_sign(false, FloatClass::Zero, true).as_string_view()), "-");
}

// A precision above the 1024-byte digit buffer and a huge width go through
// the parts unchanged.
TEST(FloatFmt, LargePrecisionAndWidth) {
  const std::string s = str(kelp::format("{:.2000}", 0.5));
  // "0." and 2000 places make 2002 characters. The search below starts after the 5, so the whole
  // remainder must be zeros.
  EXPECT_EQ(s.size(), 2002u);
  EXPECT_EQ(s.substr(0, 4), "0.50");
  EXPECT_EQ(s.find_first_not_of('0', 3), std::string::npos);
  const std::string e = str(kelp::format("{:.65535e}", 1.0));
  // The four extra characters are the leading 1, the point and "e0". 65535 is the largest
  // precision that fits 16 bits.
  EXPECT_EQ(e.size(), 65535u + 4);
  EXPECT_EQ(e.substr(e.size() - 3), "0e0");
  const std::string w = str(kelp::format("{:>600}", 1.5));
  EXPECT_EQ(w.size(), 600u);
  EXPECT_EQ(w.substr(597), "1.5");
}

// A sink that fails: the error comes back from every form.
TEST(FloatFmt, SinkFailure) {
  struct Failing final : kelp::fmt::Write {
    // Fails from the very first write, so whichever piece a form emits first, be it padding or
    // digits, its error has to reach the caller.
    kelp::fmt::Result write_str(kelp::Str) override { return kelp::fmt::Error{}; }
  } sink;
  // The four calls take different routes: plain shortest digits, padded output, exact digits with
  // an exponent, and Debug in its exponent form.
  EXPECT_TRUE(kelp::format_to(sink, "{}", 1.5).is_err());
  EXPECT_TRUE(kelp::format_to(sink, "{:>10}", 1.5).is_err());
  EXPECT_TRUE(kelp::format_to(sink, "{:.3e}", 1.5).is_err());
  EXPECT_TRUE(kelp::format_to(sink, "{:?}", 1e300).is_err());
}

}  // namespace
