// kelp::format of a template that is one "{}": rendered on the stack first,
// then one String of the text's length.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <kelp/fmt/format.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>

#include "support/panic_capture.hpp"

namespace {

using namespace kelp::literals;

// Writes `n` pieces "piece<i>;" and a character after each.
struct Pieces {
  int n;
};
// Always fails.
struct Broken {};

}  // namespace

template <> struct kelp::fmt::Display<Pieces> {
  static Result fmt(const Pieces& p, Formatter& f) {
    for (int i = 0; i < p.n; ++i) {
      KELP_FMT_TRY(kelp::format_to(f.sink(), "piece{};", i));
      KELP_FMT_TRY(f.write_char(U'\u00e9'));
    }
    return Result::ok();
  }
};
template <> struct kelp::fmt::Display<Broken> {
  static Result fmt(const Broken&, Formatter&) { return kelp::fmt::Error{}; }
};

namespace {

std::string expected_pieces(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "piece" + std::to_string(i) + ";\xC3\xA9";
  return out;
}

template <class T>
void check_integers() {
  std::mt19937_64 rng(0x6b656c70 + sizeof(T));
  for (int i = 0; i < 500; ++i) {
    const unsigned bits = 1 + static_cast<unsigned>(rng() % (8 * sizeof(T)));
    std::uint64_t x = rng();
    if (bits < 64) x &= (std::uint64_t{1} << bits) - 1;
    for (T v : {static_cast<T>(x), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()}) {
      char buf[24];
      const std::string want(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
      kelp::String s = kelp::format("{}", v);
      ASSERT_EQ(s.as_string_view(), want);
      // One allocation of exactly the text's length.
      ASSERT_EQ(s.capacity(), want.size());
      ASSERT_EQ(kelp::format("{:?}"_f, v).as_string_view(), want);
    }
  }
}

TEST(FormatSingle, IntegersTakeTheirLength) {
  check_integers<std::int8_t>();
  check_integers<std::uint16_t>();
  check_integers<std::int32_t>();
  check_integers<std::uint32_t>();
  check_integers<std::int64_t>();
  check_integers<std::uint64_t>();
  check_integers<long long>();
}

TEST(FormatSingle, TextOnAndPastTheStackBlock) {
  for (std::size_t len : {0, 1, 255, 256, 257, 1000}) {
    const std::string text(len, 'a');
    kelp::String s = kelp::format("{}", kelp::Str::from_utf8_unchecked(text.data(), text.size()));
    EXPECT_EQ(s.as_string_view(), text);
    if (len <= 256) {
      EXPECT_EQ(s.capacity(), len);
    }
  }
  for (int n : {0, 1, 20, 21, 200}) {
    kelp::String s = kelp::format("{}", Pieces{n});
    EXPECT_EQ(s.as_string_view(), expected_pieces(n)) << n;
    EXPECT_EQ(kelp::format("{}"_f, Pieces{n}).as_string_view(), expected_pieces(n)) << n;
  }
  // Other one-argument templates keep the estimate of their literal text.
  EXPECT_EQ(kelp::format("<{}>", Pieces{30}).as_string_view(), "<" + expected_pieces(30) + ">");
}

// Templates whose estimate is short render on the stack too, then take one
// String of at least the estimate.
TEST(FormatSingle, ShortEstimatesRenderOnTheStack) {
  for (int n : {0, 5, 40, 200}) {
    const std::string want = "<" + expected_pieces(n) + "|" + std::to_string(n) + ">";
    kelp::String s = kelp::format("<{}|{}>", Pieces{n}, n);
    EXPECT_EQ(s.as_string_view(), want);
    EXPECT_GE(s.capacity(), want.size());
  }
  EXPECT_EQ(kelp::format("a longer literal text: {}", 1).capacity(), 2u * 23);
  EXPECT_EQ(kelp::format("{:>4}|{:x}", 7, 255).capacity(), 7u);
}

TEST(FormatSingle, FailingRenderPanics) {
  const char* message = "a formatting trait implementation returned an error when the underlying stream did not: Error";
  KELP_EXPECT_PANIC((void)kelp::format("{}", Broken{}), message);
  KELP_EXPECT_PANIC((void)kelp::format("[{}]", Broken{}), message);
}

}  // namespace
