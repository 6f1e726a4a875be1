// Checked conversions between integers and characters: every boundary, and
// the error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <kelp/char_/convert.hpp>
#include <kelp/fmt/format.hpp>

namespace {

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(CharConvert, FromU32AtTheBoundaries) {
  struct Case {
    std::uint32_t code;
    bool ok;
  };
  // The edges come in pairs, one value on each side: 0xD7FF passes and 0xD800 fails, 0xDFFF fails
  // and 0xE000 passes, 0x10FFFF passes and 0x110000 fails.
  static constexpr Case cases[] = {{0, true},           {0xD7FF, true},      {0xD800, false},    {0xDFFF, false},
                                   {0xE000, true},      {0x10FFFF, true},    {0x110000, false},  {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto r = kelp::char_::try_from(c.code);
    EXPECT_EQ(r.is_ok(), c.ok);
    EXPECT_EQ(kelp::char_::from_u32(c.code).is_some(), c.ok);
    // The result is dereferenced only on success, because a failed conversion holds no value.
    if (c.ok) {
      EXPECT_EQ(static_cast<std::uint32_t>(*r), c.code);
    }
  }
  const kelp::char_::CharTryFromError e;
  EXPECT_EQ(S(kelp::format("{}", e)), "converted integer out of range for `char`");
  EXPECT_EQ(S(kelp::format("{:?}", e)), "CharTryFromError(())");
}

TEST(CharConvert, ToNarrowIntegers) {
  // The limit is the range of the target type: 0xFF just fits a byte, while 0x100 is an error and
  // is not cut down to 0.
  EXPECT_EQ(*kelp::num::try_from<std::uint8_t>(U'\u00FF'), 0xFF);
  EXPECT_TRUE(kelp::num::try_from<std::uint8_t>(U'\u0100').is_err());
  EXPECT_EQ(*kelp::num::try_from<std::uint16_t>(U'\uFFFF'), 0xFFFF);
  EXPECT_TRUE(kelp::num::try_from<std::uint16_t>(U'\U00010000').is_err());
  // A char32_t that is no scalar value stands for U+FFFD.
  EXPECT_EQ(*kelp::num::try_from<std::uint16_t>(static_cast<char32_t>(0xD800)), 0xFFFD);
  // Even when read as U+FFFD this value is above 0xFF, so the byte conversion fails.
  EXPECT_TRUE(kelp::num::try_from<std::uint8_t>(static_cast<char32_t>(0x110000)).is_err());
  const kelp::char_::TryFromCharError e;
  EXPECT_EQ(S(kelp::format("{}", e)), "unicode code point out of range");
  EXPECT_EQ(S(kelp::format("{:?}", e)), "TryFromCharError(())");
  // The text has 31 characters, so right alignment in a width of 33 puts two spaces in front.
  EXPECT_EQ(S(kelp::format("{:>33}", e)), "  unicode code point out of range");
}

}  // namespace
