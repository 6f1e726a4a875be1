// kelp::str::parse beyond the numbers: bool, char32_t (with invalid UTF-8),
// a user type through FromStr, and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <kelp/fmt/format.hpp>
#include <kelp/str/parse.hpp>

namespace {

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(ParseBool, ExactlyTrueOrFalse) {
  EXPECT_TRUE(*kelp::str::parse<bool>("true"));
  EXPECT_FALSE(*kelp::str::parse<bool>("false"));
  // Nothing is trimmed, letter case counts, and neither a shorter nor a longer text passes.
  for (const char* bad : {"", "True", "FALSE", " true", "true ", "1", "0", "yes", "tru", "falsee"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(kelp::str::parse<bool>(bad).is_err());
  }
  const kelp::str::ParseBoolError e;
  EXPECT_EQ(S(kelp::format("{}", e)), "provided string was not `true` or `false`");
  EXPECT_EQ(S(kelp::format("{:?}", e)), "ParseBoolError");
  // The precision cuts the message to its first eight characters; the bar shows that nothing
  // follows them.
  EXPECT_EQ(S(kelp::format("{:.8}|", e)), "provided|");
}

TEST(ParseChar, ExactlyOneCharacter) {
  using kelp::char_::CharErrorKind;
  EXPECT_EQ(*kelp::str::parse<char32_t>("a"), U'a');
  EXPECT_EQ(*kelp::str::parse<char32_t>("é"), U'é');
  EXPECT_EQ(*kelp::str::parse<char32_t>("😀"), U'😀');
  EXPECT_EQ(kelp::str::parse<char32_t>("").error().kind(), CharErrorKind::EmptyString);
  EXPECT_EQ(kelp::str::parse<char32_t>("ab").error().kind(), CharErrorKind::TooManyChars);
  // Three bytes but two characters; "é" alone has two bytes and passes, so characters are what is
  // counted.
  EXPECT_EQ(kelp::str::parse<char32_t>("é!").error().kind(), CharErrorKind::TooManyChars);
  // Bytes that are not UTF-8: each invalid sequence is one U+FFFD.
  EXPECT_EQ(*kelp::str::parse<char32_t>(std::string_view("\xff")), U'\uFFFD');
  // Both bytes belong to one unfinished sequence, so they make a single U+FFFD and the parse
  // succeeds.
  EXPECT_EQ(*kelp::str::parse<char32_t>(std::string_view("\xe2\x82")), U'\uFFFD');  // truncated
  EXPECT_EQ(kelp::str::parse<char32_t>(std::string_view("\xff\xff")).error().kind(), CharErrorKind::TooManyChars);
  EXPECT_EQ(kelp::str::parse<char32_t>(std::string_view("a\xff")).error().kind(), CharErrorKind::TooManyChars);
  EXPECT_EQ(kelp::str::parse<char32_t>(std::string_view("\xed\xa0\x80")).error().kind(),
            CharErrorKind::TooManyChars);  // a surrogate's bytes: three invalid sequences

  const kelp::char_::ParseCharError empty(CharErrorKind::EmptyString), many(CharErrorKind::TooManyChars);
  EXPECT_EQ(S(kelp::format("{}", empty)), "cannot parse char from empty string");
  EXPECT_EQ(S(kelp::format("{}", many)), "too many characters in string");
  EXPECT_EQ(S(kelp::format("{:?}", empty)), "ParseCharError { kind: EmptyString }");
  EXPECT_EQ(S(kelp::format("{:?}", many)), "ParseCharError { kind: TooManyChars }");
}

struct Point {
  int x, y;
};
struct PointError {};

}  // namespace

// A specialization has to stand in a namespace that encloses the template's own, which the unnamed
// one does not, so that is closed before and reopened after. It must also come before the first
// parse<Point>.
template <>
struct kelp::str::FromStr<Point> {
  using Err = PointError;
  static kelp::Result<Point, PointError> from_str(std::string_view text) {
    const auto comma = text.find(',');
    // This check must come first: npos + 1 wraps to 0, so both halves would be the whole text and
    // "5" would parse as the point 5, 5.
    if (comma == std::string_view::npos) return kelp::Err(PointError{});
    auto x = kelp::str::parse<int>(text.substr(0, comma));
    auto y = kelp::str::parse<int>(text.substr(comma + 1));
    // Both results are tested before either is dereferenced, and the integer error is replaced by
    // PointError, the only error type that from_str returns.
    if (x.is_err() || y.is_err()) return kelp::Err(PointError{});
    return Point{*x, *y};
  }
};

namespace {

TEST(FromStr, UserTypeOptsIn) {
  // The comma is at 1, so the halves are "3" and "-4".
  auto p = kelp::str::parse<Point>("3,-4");
  ASSERT_TRUE(p.is_ok());
  EXPECT_EQ(p->x, 3);
  EXPECT_EQ(p->y, -4);
  EXPECT_TRUE(kelp::str::parse<Point>("3;4").is_err());
}

}  // namespace
