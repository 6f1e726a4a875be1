// The f64 front end that <kelp/num/parse.hpp> runs at the call against the
// whole engine (detail::dec2flt_f64) and strtod, on generated texts around
// the front end's own limits: 19 and 20 digits, the fast path's exponent
// bounds (-22, 22, the engine's "disguised" 23 ... 37), mantissas about
// 2^53, four and five exponent digits, the eight-byte digit reads, negative
// zero and trailing junk. Every text sits in a buffer of exactly its size,
// so that a read past the end shows under AddressSanitizer. Fixed seeds;
// large counts under `make soak`.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include <kelp/num/parse.hpp>
#include <kelp/str/parse.hpp>

#include "support/soak.hpp"

namespace {

namespace detail = kelp::num::detail;

// The front end, from_str<double> and the engine agree on `text` (bits, or
// the error kind); where the engine accepts it, strtod does too.
void expect_same(const std::string& text) {
  const std::size_t n = text.size();
  auto buf = std::make_unique<char[]>(n == 0 ? 1 : n);
  for (std::size_t i = 0; i < n; ++i) buf[i] = text[i];
  const std::string_view view(buf.get(), n);

  const detail::Parsed<double> engine = detail::dec2flt_f64(view.data(), view.size());
  const auto r = kelp::num::from_str<double>(view);
  double front = 0;
  const bool decided = detail::f64_front(view, front);
  if (engine.error == detail::PARSED_OK) {
    ASSERT_TRUE(r.is_ok()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*r), std::bit_cast<std::uint64_t>(engine.value)) << text;
    if (decided) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(front), std::bit_cast<std::uint64_t>(engine.value)) << text;
    }
    const double peer = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(engine.value), std::bit_cast<std::uint64_t>(peer)) << text;
  } else {
    ASSERT_FALSE(decided) << text;
    ASSERT_TRUE(r.is_err()) << text;
    ASSERT_EQ(static_cast<std::uint8_t>(r.error().kind()), engine.error) << text;
  }
}

std::string digits(std::mt19937_64& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// `body` (digits, perhaps with a point) with the exponent `e` written in
// `width` digits at least (leading zeros), and a sign drawn at random.
std::string with_exponent(std::mt19937_64& rng, const std::string& body, long e, int width) {
  std::string exp = std::to_string(e < 0 ? -e : e);
  while (static_cast<int>(exp.size()) < width) exp.insert(0, "0");
  const char* const marks[] = {"e", "E", "e+", "E+"};
  std::string s = body + (e < 0 ? std::string(rng() & 1 ? "e-" : "E-") : marks[rng() % 4]) + exp;
  return s;
}

// A decimal of `n` digits (0 ... 3 of them leading zeros) with the point at
// a random place or none, and an exponent that puts the value's decimal
// exponent near one of the fast path's bounds.
std::string boundary_text(std::mt19937_64& rng) {
  const int n = 1 + static_cast<int>(rng() % 22);  // 19 and 20 included, and a few beyond
  const int zeros = rng() % 4 == 0 ? static_cast<int>(rng() % 4) : 0;
  std::string d = std::string(static_cast<std::size_t>(std::min(zeros, n - 1)), '0') +
                  digits(rng, n - std::min(zeros, n - 1));
  long frac = 0;
  if (rng() % 3 != 0) {
    const std::size_t point = rng() % (d.size() + 1);
    frac = static_cast<long>(d.size() - point);
    d.insert(point, ".");
    if (d.size() == 1) d = "0.";
  }
  std::string s = d;
  if (rng() % 4 != 0) {
    const long targets[] = {-23, -22, -21, 0, 21, 22, 23, 37, 38, -308, -324, 308, 309};
    const long target = targets[rng() % (sizeof targets / sizeof targets[0])] + static_cast<long>(rng() % 3) - 1;
    const int width = static_cast<int>(rng() % 6);  // up to five digits: one past the front end's four
    s = with_exponent(rng, d, target + frac, width);
  }
  if (rng() % 3 == 0) s.insert(0, "-");
  return s;
}

// A valid text with one byte changed, inserted or appended.
std::string damaged(std::mt19937_64& rng, std::string s) {
  const char junk[] = {' ', 'x', 'e', 'E', '.', '+', '-', '\0', '/', ':', '\x80', '\xb0', '\xb9', '0', '5'};
  const char c = junk[rng() % sizeof junk];
  switch (rng() % 3) {
    case 0:
      s += c;
      break;
    case 1:
      s.insert(rng() % (s.size() + 1), 1, c);
      break;
    default:
      if (!s.empty()) s[rng() % s.size()] = c;
      break;
  }
  return s;
}

TEST(ParseFloatFront, FixedCases) {
  const char* const cases[] = {
      // negative zero, in every shape the front end reads
      "-0", "-0.", "-.0", "-0.000", "-0e0", "-0e+5", "-0e-9999", "-0000000000000000000", "-0.0000000000000000000",
      "0", "+0", "-0e99999",
      // 19 and 20 digits, with and without leading zeros
      "1234567890123456789", "12345678901234567890", "0.1234567890123456789", "0.12345678901234567890",
      "00000000000000000001", "9999999999999999999", "99999999999999999999", "18446744073709551615",
      "18446744073709551616", "1844674407370955161.5", "184467440737095516.15e2",
      // mantissas about 2^53 at the fast path's exponent bounds
      "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740992e22",
      "9007199254740993e22", "9007199254740992e-22", "9007199254740993e-22", "9007199254740992e23",
      "9007199254740992e-23", "1e22", "1e23", "1e-22", "1e-23", "1e37", "1e38", "123e35", "9007199254740991e-22",
      // exponent widths
      "1e0001", "1e9999", "1e-9999", "1e00001", "1e+0308", "1e-0324", "2.5e-0005", "1.7976931348623157e308",
      "1.7976931348623159e308", "4.9406564584124654e-324", "2.4703282292062327e-324", "2.2250738585072014e-308",
      // the eight-byte reads: a stop at every place of a word
      "1234567.", "12345678.", "123456789.", "12345678.12345678", "1234567x", "12345678x", "123456789x",
      "1234567\x80", "12345678\xb0", "1234567/8", "1234567:8",
      // trailing and leading junk, and what the front end leaves to the engine
      "", "-", "+", ".", "-.", "e5", "1e", "1e+", "1e-", "1e+-5", "1e5x", "1.5 ", " 1.5", "1..5", "1.5.", "+1.5",
      "--1", "inf", "-infinity", "nan", "NaN", "1e5e5", "1_000", "0x10"};
  for (const char* c : cases) expect_same(c);
}

TEST(ParseFloatFront, GeneratedAroundItsLimits) {
  std::mt19937_64 rng(0x6b656c70'0000f640);
  const std::uint64_t count = kelp_test::iterations(100'000, 20'000'000);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string s = boundary_text(rng);
    expect_same(s);
    expect_same(damaged(rng, s));
    if (HasFatalFailure()) return;
  }
}

TEST(ParseFloatFront, MantissasAbout2To53) {
  std::mt19937_64 rng(0x6b656c70'0000f653);
  constexpr std::uint64_t P53 = std::uint64_t{1} << 53;
  for (std::uint64_t m = P53 - 3; m <= P53 + 3; ++m) {
    for (long e = -40; e <= 40; ++e) {
      const std::string d = std::to_string(m);
      expect_same(d + "e" + std::to_string(e));
      // The same value with the point inside the digits.
      const std::size_t point = 1 + rng() % (d.size() - 1);
      const long frac = static_cast<long>(d.size() - point);
      expect_same(d.substr(0, point) + "." + d.substr(point) + "e" + std::to_string(e + frac));
      expect_same("-" + d + "e" + std::to_string(e));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
