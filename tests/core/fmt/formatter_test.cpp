// String and number padding through the formatter.
#include <gtest/gtest.h>

#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/builder.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/fmt/debug_containers.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/format_string.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/fmt/options.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/fmt/format.hpp>

#include <string>

namespace {

using kelp::Str;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(Pad, StringRules) {
  struct Case {
    std::string got, want;
  };
  // Width and precision count characters, not bytes: é takes two bytes, yet a width of 3 adds two
  // spaces. Precision cuts before width pads, so {:5.1} turns "abc" into "a" and four spaces. When
  // centring leaves an odd number of spaces, the extra one goes to the right: "ab" in 5 gets one
  // before and two after.
  const Case cases[] = {
      {S(kelp::format("{:5}", "ab")), "ab   "},
      {S(kelp::format("{:>5}", "ab")), "   ab"},
      {S(kelp::format("{:^5}", "ab")), " ab  "},
      {S(kelp::format("{:*^6}", "ab")), "**ab**"},
      {S(kelp::format("{:3}", "é")), "é  "},
      {S(kelp::format("{:.2}", "héllo")), "hé"},
      {S(kelp::format("{:5.1}", "abc")), "a    "},
      {S(kelp::format("{:.0}", "abc")), ""},
      {S(kelp::format("{:.0}", U'x')), ""},
      {S(kelp::format("{:6}", true)), "true  "},
      {S(kelp::format("{:>6}", false)), " false"},
      {S(kelp::format("{:2}", "abcd")), "abcd"},
      {S(kelp::format("{:é>4}", "a")), "éééa"},
      {S(kelp::format("{:🦀<3}", "a")), "a🦀🦀"},
      // 32 bytes and more are counted a word at a time.
      {S(kelp::format("{:>40}", "ééééééééééééééééééééééééééééééé")), "         ééééééééééééééééééééééééééééééé"},
      {S(kelp::format("{:3}", U'é')), "é  "},
      {S(kelp::format("{}", U'🦀')), "🦀"},
      {S(kelp::format("{:>3}", 'a')), "  a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Pad, NumberRules) {
  struct Case {
    std::string got, want;
  };
  // Numbers align right by default, where text aligns left. With the 0 flag the zeros go between
  // sign and digits, the sign counts towards the width and any alignment is ignored, so -5 in
  // width 5 is -0005 even with <. A width below the length never cuts: -123 in width 1 stays
  // whole.
  const Case cases[] = {
      {S(kelp::format("{:+}", 5)), "+5"},
      {S(kelp::format("{:05}", -5)), "-0005"},
      {S(kelp::format("{:<05}", -5)), "-0005"},
      {S(kelp::format("{:^7}", -12)), "  -12  "},
      {S(kelp::format("{:>+4}", 0)), "  +0"},
      {S(kelp::format("{:6}", 42)), "    42"},
      {S(kelp::format("{:<6}", 42)), "42    "},
      {S(kelp::format("{:*^6}", 42)), "**42**"},
      {S(kelp::format("{:+06}", 42)), "+00042"},
      {S(kelp::format("{:1}", -123)), "-123"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Pad, WidthAndPrecisionFromArguments) {
  // The bar marks where the field ends, so missing or surplus trailing spaces show up in the
  // comparison.
  EXPECT_EQ(S(kelp::format("{:1$}|", "ab", 4)), "ab  |");
  // Argument 2 cuts the text to "abc" first, then argument 1 pads it to 5 with two leading spaces.
  EXPECT_EQ(S(kelp::format("{:>1$.2$}|", "abcdef", 5, 3)), "  abc|");
  // The .* form takes two arguments in order, the precision first and then the value.
  EXPECT_EQ(S(kelp::format("{:.*}|", 2, "abcdef")), "ab|");
  EXPECT_EQ(S(kelp::format("{0:>1$}{0:<1$}|", "x", 3)), "  xx  |");
}

TEST(Pad, ZeroPathRestoresOptions) {
  // After the `0` path the formatter's options are the placeholder's again.
  struct Probe {};
  kelp::fmt::FormattingOptions seen;
  struct Sink final : kelp::fmt::Write {
    kelp::fmt::Result write_str(Str) override { return kelp::fmt::Result::ok(); }
  } sink;
  kelp::fmt::FormattingOptions opts(kelp::fmt::flags::DEFAULT | kelp::fmt::flags::SIGN_AWARE_ZERO_PAD |
                                        kelp::fmt::flags::WIDTH,
                                    8, 0);
  kelp::fmt::Formatter f(sink, opts);
  // Even with its prefix the number has four characters, fewer than the width of 8, so the call
  // has to pad and the zero path is really taken.
  EXPECT_TRUE(f.pad_integral(true, "0x", "ff").is_ok());
  seen = f.options();
  // Options left changed by the zero path would carry over to whatever is written next through the
  // same formatter.
  EXPECT_EQ(seen, opts);
}

TEST(Pad, LossyTextRendersReplacement) {
  // The literal is split because a hex escape takes every hex digit that follows, so the b would
  // become part of \xFF. E2 82 is the start of a three-byte sequence without its end, and the pair
  // yields one replacement character.
  std::string bad = "a\xFF" "b\xE2\x82";
  EXPECT_EQ(S(kelp::format("{}", bad)), "a\uFFFDb\uFFFD");
  EXPECT_EQ(S(kelp::format("{:>5}|", bad)), " a\uFFFDb\uFFFD|");
  EXPECT_EQ(S(kelp::format("{:.2}|", bad)), "a\uFFFD|");
  // A replacement counts as one character for both limits: precision 3 keeps a, U+FFFD and b, and
  // the three spare columns split into one before and two after.
  EXPECT_EQ(S(kelp::format("{:^6.3}|", std::string_view(bad))), " a\uFFFDb  |");
  const char* cstr = "c\x80";
  EXPECT_EQ(S(kelp::format("{}", cstr)), "c\uFFFD");
  EXPECT_EQ(S(kelp::format("{}", static_cast<char>(0x80))), "\uFFFD");
  EXPECT_EQ(S(kelp::format("{}", static_cast<char32_t>(0xD800))), "\uFFFD");
  // 0x110000 is one past the last code point, and 0xD800 above is a surrogate; neither is a scalar
  // value.
  EXPECT_EQ(S(kelp::format("{}", static_cast<char32_t>(0x110000))), "\uFFFD");
}

TEST(Display, ErrorAndLocation) {
  EXPECT_EQ(S(kelp::format("{}", kelp::fmt::Error{})), "an error occurred when formatting an argument");
  EXPECT_EQ(S(kelp::format("{:?}", kelp::fmt::Error{})), "Error");
  kelp::panic::Location loc("src/x.cpp", 12, 5);
  EXPECT_EQ(S(kelp::format("{}", loc)), "src/x.cpp:12:5");
}

TEST(Display, TextTypes) {
  std::string s = "std";
  // The array is longer than its text, and output stops at the first NUL instead of showing all
  // eight bytes.
  char arr[8] = "arr";
  EXPECT_EQ(S(kelp::format("{} {} {} {} {}", s, std::string_view("sv"), arr, Str("str"),
                           kelp::String::from("owned"))),
            "std sv arr str owned");
}

}  // namespace
