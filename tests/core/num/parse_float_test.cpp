// Float parsing: the grammar and the special values on tables, the error
// texts, the exponent that must stay exact beside very long digit runs, and
// f64 / f32 against strtod, strtof and std::from_chars on random bit
// patterns, near-halfway texts, 800-digit mantissas, extreme exponents and
// subnormals; f16 against the compiler's correctly rounded conversion on
// every value and every midpoint.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <kelp/fmt/format.hpp>
#include <kelp/num/parse.hpp>
#include <kelp/str/parse.hpp>

#include "../../../library/core/src/num/dec2flt/lemire.hpp"
#include "support/soak.hpp"

namespace {

using kelp::num::FloatErrorKind;
using kelp::num::ParseFloatError;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

std::uint64_t bits64(const std::string& text) {
  auto r = kelp::str::parse<double>(text);
  EXPECT_TRUE(r.is_ok()) << text;
  return r.is_ok() ? std::bit_cast<std::uint64_t>(*r) : 0;
}
std::uint32_t bits32(const std::string& text) {
  auto r = kelp::str::parse<float>(text);
  EXPECT_TRUE(r.is_ok()) << text;
  return r.is_ok() ? std::bit_cast<std::uint32_t>(*r) : 0;
}

TEST(ParseFloat, GrammarTable) {
  struct Case {
    const char* text;
    const char* want;  // "empty", "invalid", or the value as %a
  };
  static constexpr Case cases[] = {
      {"", "empty"},         {"+", "invalid"},       {"-", "invalid"},        {"1", "0x1p+0"},
      {"-0", "-0x0p+0"},     {"+0", "0x0p+0"},       {".5", "0x1p-1"},        {"5.", "0x1.4p+2"},
      {"5e+3", "0x1.388p+12"}, {"5E-1", "0x1p-1"},   {"5e3", "0x1.388p+12"},  {"e5", "invalid"},
      {".", "invalid"},      {"1e", "invalid"},      {"1e+", "invalid"},      {"1e-", "invalid"},
      {".e1", "invalid"},    {"1.2.3", "invalid"},   {" 1", "invalid"},       {"1 ", "invalid"},
      {"1_000", "invalid"},  {"0x10", "invalid"},    {"1e400", "inf"},        {"-1e400", "-inf"},
      {"1e-400", "0x0p+0"},  {"-1e-400", "-0x0p+0"}, {"INF", "inf"},          {"-Infinity", "-inf"},
      {"iNfInItY", "inf"},   {"+inf", "inf"},        {"NaN", "nan"},          {"-nan", "-nan"},
      {"infin", "invalid"},  {"infinityy", "invalid"}, {"nan(1)", "invalid"}, {"--1", "invalid"},
      {"+-1", "invalid"},    {"1e+-5", "invalid"},   {"1e5.0", "invalid"},    {"00000.00001e5", "0x1p+0"},
      {"9007199254740993", "0x1p+53"},  // a tie, to even
      {"9007199254740995", "0x1.0000000000002p+53"},
      {"1.7976931348623157e308", "0x1.fffffffffffffp+1023"},
      {"1.7976931348623159e308", "inf"},  // rounds past the largest
      {"4.9406564584124654e-324", "0x0.0000000000001p-1022"},
      {"2.4703282292062327e-324", "0x0p+0"},  // half the smallest, ties to even zero
      {"2.4703282292062328e-324", "0x0.0000000000001p-1022"},
      {"2.2250738585072011e-308", "0x0.fffffffffffffp-1022"},
      {"1e23", "0x1.52d02c7e14af6p+76"},   // beyond the fast path's exact powers
      {"123456789012345678901234567890", "0x1.8ee90ff6c373ep+96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = kelp::str::parse<double>(c.text);
    std::string got;
    if (r.is_err()) {
      got = r.error().kind() == FloatErrorKind::Empty ? "empty" : "invalid";
    } else {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%a", *r);
      got = buf;
    }
    EXPECT_EQ(got, c.want);
  }
  // NaN is the quiet NaN with only the top significand bit, the sign as written.
  EXPECT_EQ(bits64("nan"), 0x7FF8000000000000u);
  EXPECT_EQ(bits64("-NAN"), 0xFFF8000000000000u);
  EXPECT_EQ(bits32("nan"), 0x7FC00000u);
  EXPECT_EQ(bits32("-inf"), 0xFF800000u);
  EXPECT_EQ(bits32("16777217"), 0x4B800000u);  // 2^24 + 1: a tie, to even
  EXPECT_EQ(bits32("1e39"), 0x7F800000u);
  EXPECT_EQ(bits32("1e-46"), 0u);
}

TEST(ParseFloat, ErrorTexts) {
  const ParseFloatError empty(FloatErrorKind::Empty), invalid(FloatErrorKind::Invalid);
  EXPECT_EQ(S(kelp::format("{}", empty)), "cannot parse float from empty string");
  EXPECT_EQ(S(kelp::format("{}", invalid)), "invalid float literal");
  EXPECT_EQ(S(kelp::format("{:?}", empty)), "ParseFloatError { kind: Empty }");
  EXPECT_EQ(S(kelp::format("{:?}", invalid)), "ParseFloatError { kind: Invalid }");
  EXPECT_EQ(S(kelp::format("{:#?}", invalid)), "ParseFloatError {\n    kind: Invalid,\n}");
  EXPECT_EQ(S(kelp::format("{:*^25}", invalid)), "**invalid float literal**");
  EXPECT_EQ(kelp::str::parse<float>("").error(), empty);
  EXPECT_EQ(kelp::str::parse<float>("x").error(), invalid);
}

// The exponent stays exact however many digits stand beside it: a long
// run of zeros and an exponent that cancels it give back a small number.
// (Saturating the exponent digits at 65536 turned the first into infinity.)
TEST(ParseFloat, LongDigitRunsAgainstLargeExponents) {
  const std::string zeros(700000, '0');
  const std::string zeros_less_one(699999, '0');
  struct Case {
    std::string text;
    double want;
  };
  const Case cases[] = {
      {"1" + zeros + "e-700000", 1.0},
      {"1" + zeros + "e-700001", 0.1},
      {"12" + zeros + "e-700001", 1.2},
      {"-1" + zeros + ".000e-700000", -1.0},
      {"1" + zeros + "e-699999", 10.0},
      {"0." + zeros_less_one + "1e700000", 1.0},
      {"0." + zeros_less_one + "15e700001", 15.0},
      {"." + zeros + "25e+700000", 0.25},
      {"0." + zeros_less_one + "1e+700308", 1e308},
      {"0." + zeros_less_one + "1e+700309", INFINITY},
      {"1" + zeros + "e-700323", 1e-323},
      // Many significant digits too: the slow path sees the same exponent.
      {"1" + zeros + "1e-700001", 1.0},
      {"9007199254740993" + zeros + "e-700000", 9007199254740992.0},
      {"9007199254740993" + zeros + "1e-700001", 9007199254740994.0},
      // Saturated exponents still give infinity and zero.
      {"1e99999999999999999999999999", INFINITY},
      // 19 and 20 exponent digits: where a 64-bit accumulator would overflow.
      {"1e9999999999999999999", INFINITY},
      {"1e-9999999999999999999", 0.0},
      {"1e99999999999999999999", INFINITY},
      {"0.000000000000e999999999900000000000000000", 0.0},
      {"1" + zeros + "e-9999999999999999999", 0.0},
      {"1e-99999999999999999999999999", 0.0},
      {"0e99999999999999999999999999", 0.0},
      {"0." + zeros + "1e9999999999999999999999", INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30) + "..." + c.text.substr(c.text.size() - 12));
    auto r = kelp::str::parse<double>(c.text);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(*r, c.want);
    EXPECT_EQ(std::signbit(*r), std::signbit(c.want));
    EXPECT_EQ(std::strtod(c.text.c_str(), nullptr), c.want);  // the peer agrees
  }
  EXPECT_EQ(*kelp::str::parse<float>("1" + zeros + "e-700000"), 1.0f);
  EXPECT_EQ(*kelp::str::parse<float>("0." + zeros_less_one + "1e700000"), 1.0f);
#if KELP_HAS_FLOAT16
  EXPECT_EQ(static_cast<float>(*kelp::str::parse<_Float16>("1" + zeros + "e-700000")), 1.0f);
#endif
}

// The truncation flag: 800 digits exactly on a tie but for a non-zero last
// digit round up; the same digits with a zero last digit round to even.
TEST(ParseFloat, LongTieRoundsUpWhenDigitsWereDropped) {
  // 2^53 + 1 is halfway between 2^53 and 2^53 + 2.
  std::string tie = "9007199254740993.";
  tie.append(800 - 16, '0');
  EXPECT_EQ(bits64(tie), std::bit_cast<std::uint64_t>(9007199254740992.0));
  std::string above = tie;
  above.back() = '1';
  EXPECT_EQ(bits64(above), std::bit_cast<std::uint64_t>(9007199254740994.0));
  EXPECT_EQ(std::strtod(above.c_str(), nullptr), 9007199254740994.0);
}

TEST(PowerOfFiveTable, EntriesAreTheNormalisedPowers) {
  using kelp::num::dec2flt::POWER_OF_FIVE_128;
  EXPECT_EQ(POWER_OF_FIVE_128[0][0], 0xeef453d6923bd65au);
  EXPECT_EQ(POWER_OF_FIVE_128[0][1], 0x113faa2906a13b3fu);
  // 5^0 ... 5^55 fit in 128 bits: each entry is the exact power, shifted up.
  unsigned __int128 p = 1;
  for (int q = 0; q <= 55; ++q) {
    const unsigned __int128 normalised = p << (p >> 64 ? __builtin_clzll(static_cast<std::uint64_t>(p >> 64))
                                                       : 64 + __builtin_clzll(static_cast<std::uint64_t>(p)));
    EXPECT_EQ(POWER_OF_FIVE_128[q + 342][0], static_cast<std::uint64_t>(normalised >> 64)) << q;
    EXPECT_EQ(POWER_OF_FIVE_128[q + 342][1], static_cast<std::uint64_t>(normalised)) << q;
    p *= 5;
  }
}

// ---- against the C library and std::from_chars ------------------------------

// Our bits for `text`, and what strtod and from_chars say (from_chars only
// where it accepts the text: no leading '+').
void check64(const std::string& text) {
  const double peer = std::strtod(text.c_str(), nullptr);
  auto r = kelp::str::parse<double>(text);
  ASSERT_TRUE(r.is_ok()) << text;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(*r), std::bit_cast<std::uint64_t>(peer)) << text;
  if (text[0] != '+') {
    double fc = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), fc);
    if (ec == std::errc()) {
      ASSERT_EQ(ptr, text.data() + text.size()) << text;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*r), std::bit_cast<std::uint64_t>(fc)) << text;
    }
  }
}
void check32(const std::string& text) {
  const float peer = std::strtof(text.c_str(), nullptr);
  auto r = kelp::str::parse<float>(text);
  ASSERT_TRUE(r.is_ok()) << text;
  ASSERT_EQ(std::bit_cast<std::uint32_t>(*r), std::bit_cast<std::uint32_t>(peer)) << text;
}

std::string printf_text(const char* format, int precision, double v) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, format, precision, v);
  return buf;
}

std::string shortest(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}
std::string shortest(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// Random bit patterns (subnormals and the extremes included), printed
// shortest and with 17 and 40 significant digits; the texts round-trip.
TEST(ParseFloat, F64AgreesWithStrtodOnRandomValues) {
  std::mt19937_64 rng(0x6b656c70);
  const std::uint64_t n = kelp_test::iterations(30000, 10000000);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t b = rng();
    if (i % 8 == 1) b &= 0x800FFFFFFFFFFFFFu;  // subnormal
    if (i % 8 == 2) b = (b & 0x800FFFFFFFFFFFFFu) | (static_cast<std::uint64_t>(0x7FE - rng() % 4) << 52);
    const double v = std::bit_cast<double>(b);
    if (!std::isfinite(v)) continue;
    const std::string s = shortest(v);
    check64(s);
    ASSERT_EQ(shortest(*kelp::str::parse<double>(s)), s);  // text -> float -> text
    check64(printf_text("%.*g", 17, v));
    check64(printf_text("%.*e", 40, v));
  }
}

TEST(ParseFloat, F32AgreesWithStrtofOnRandomValues) {
  std::mt19937_64 rng(0x6b656c71);
  const std::uint64_t n = kelp_test::iterations(30000, 10000000);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint32_t b = static_cast<std::uint32_t>(rng());
    if (i % 8 == 1) b &= 0x807FFFFFu;
    const float v = std::bit_cast<float>(b);
    if (!std::isfinite(v)) continue;
    const std::string s = shortest(v);
    check32(s);
    ASSERT_EQ(shortest(*kelp::str::parse<float>(s)), s);
    check32(printf_text("%.*g", 9, v));
    check32(printf_text("%.*e", 30, v));
  }
}

// Exactly halfway between neighbours (the exact decimal of the midpoint,
// which a long double holds), and a hair above and below it.
TEST(ParseFloat, NearHalfwayCases) {
  std::mt19937_64 rng(0x6b656c72);
  const std::uint64_t n = kelp_test::iterations(3000, 1000000);
  char buf[1400];
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t b = rng() & 0x7FFFFFFFFFFFFFFFu;
    if (i % 4 == 1) b &= 0x000FFFFFFFFFFFFFu;
    if (i % 4 == 2) b = (b & 0x000FFFFFFFFFFFFFu) | (static_cast<std::uint64_t>(1023 + rng() % 60) << 52);
    const double lo = std::bit_cast<double>(b);
    const double hi = std::nextafter(lo, INFINITY);
    if (!std::isfinite(hi)) continue;
    const long double mid = (static_cast<long double>(lo) + static_cast<long double>(hi)) / 2;
    std::snprintf(buf, sizeof buf, "%.800Le", mid);
    std::string exact = buf;
    check64(exact);
    // A non-zero digit far past the last significant one: just above half.
    const std::size_t e = exact.find('e');
    std::string above = exact.substr(0, e) + "1" + exact.substr(e);
    check64(above);
    // Just below: the exact digits less one unit in the last place (the
    // last digit of an exact midpoint is 5).
    std::string below = exact;
    std::size_t k = e - 1;
    while (below[k] == '0') --k;
    below[k] = static_cast<char>(below[k] - 1);
    below.insert(e, "9999");
    check64(below);
    // The same with the point moved into the exponent.
    check64(exact.substr(0, 1) + exact.substr(2, e - 2) + "e" +
            std::to_string(std::atoi(exact.c_str() + e + 1) - static_cast<int>(e - 2)));
  }
}

TEST(ParseFloat, LongMantissasAndExtremeExponents) {
  std::mt19937_64 rng(0x6b656c73);
  const std::uint64_t n = kelp_test::iterations(3000, 1000000);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::string s;
    if (rng() % 4 == 0) s += '-';
    const std::size_t digits = i % 3 == 0 ? 800 : 1 + rng() % 40;
    const std::size_t point = rng() % (digits + 1);
    for (std::size_t k = 0; k < digits; ++k) {
      if (k == point && rng() % 2) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    const int exponent = static_cast<int>(rng() % 1400) - 700;
    s += (rng() & 1 ? 'e' : 'E') + std::to_string(exponent);
    check64(s);
    check32(s);
  }
}

// Integers and short decimals, the fast path's domain and its edges.
TEST(ParseFloat, ShortDecimals) {
  std::mt19937_64 rng(0x6b656c74);
  const std::uint64_t n = kelp_test::iterations(30000, 10000000);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t m = rng() >> (rng() % 64);
    const int e = static_cast<int>(rng() % 80) - 40;
    const std::string s = std::to_string(m) + "e" + std::to_string(e);
    check64(s);
    check32(s);
  }
}

#if KELP_HAS_FLOAT16
// Every f16 value, printed shortest as a double, parses to itself; every
// midpoint of neighbours (exact in a double), and its double neighbours,
// parse as the compiler converts them (correctly rounded).
TEST(ParseFloat, F16EveryValueAndMidpoint) {
  char buf[128];
  auto parse16 = [](const std::string& s) {
    auto r = kelp::str::parse<_Float16>(s);
    EXPECT_TRUE(r.is_ok()) << s;
    return std::bit_cast<std::uint16_t>(*r);
  };
  for (std::uint32_t b = 0; b < 0x7C00; ++b) {
    const double v = static_cast<double>(std::bit_cast<_Float16>(static_cast<std::uint16_t>(b)));
    ASSERT_EQ(parse16(shortest(v)), b) << shortest(v);
    ASSERT_EQ(parse16("-" + shortest(v)), b | 0x8000);
    const double next = static_cast<double>(std::bit_cast<_Float16>(static_cast<std::uint16_t>(b + 1)));
    const double mid = (v + next) / 2;
    for (double t : {mid, std::nextafter(mid, 0.0), std::nextafter(mid, INFINITY)}) {
      std::snprintf(buf, sizeof buf, "%.80g", t);
      ASSERT_EQ(parse16(buf), std::bit_cast<std::uint16_t>(static_cast<_Float16>(t))) << buf;
    }
  }
  EXPECT_EQ(parse16("65504"), 0x7BFF);
  EXPECT_EQ(parse16("65520"), 0x7C00);  // halfway to the next binade: infinity
  EXPECT_EQ(parse16("65519.99"), 0x7BFF);
  EXPECT_EQ(parse16("1e5"), 0x7C00);
  EXPECT_EQ(parse16("nan"), 0x7E00);
  EXPECT_EQ(parse16("2049"), 0x6800);  // a tie, to even
}
#endif

// The bits engine exists whether or not the compiler has _Float16.
TEST(ParseFloat, F16BitsEngine) {
  auto r = kelp::num::detail::dec2flt_f16_bits("1.5", 3);
  EXPECT_EQ(r.error, kelp::num::detail::PARSED_OK);
  EXPECT_EQ(r.value, 0x3E00);
  EXPECT_EQ(kelp::num::detail::dec2flt_f16_bits("", 0).error, static_cast<std::uint8_t>(FloatErrorKind::Empty));
  EXPECT_EQ(kelp::num::detail::dec2flt_f16_bits("5.96e-8", 7).value, 0x0001);  // the smallest subnormal
  EXPECT_EQ(kelp::num::detail::dec2flt_f16_bits("-2.98e-8", 8).value, 0x8000);
}

}  // namespace
