// A char32_t that is no Unicode scalar value (a surrogate, or past U+10FFFF)
// never reaches a sink as anything but U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kelp/char_/case_mapping.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/str/converts.hpp>

namespace {

// The first four are the ends of the two surrogate halves, and 0x110000 is the first value past
// the last code point. 0x200041 has 0x41 in its low 21 bits, so an encoder that only masked its
// input would print a plain 'A'.
constexpr char32_t NOT_SCALAR[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, 0x1FFFFF, 0x200041, 0xFFFFFFFF};

// Keeps the text it is given; write_char is the default.
struct TextSink final : kelp::fmt::Write {
  kelp::fmt::Result write_str(kelp::Str s) override {
    text += s.as_string_view();
    return {};
  }
  std::string text;
};

// Also keeps the characters handed to write_char.
struct CharSink final : kelp::fmt::Write {
  kelp::fmt::Result write_str(kelp::Str s) override {
    text += s.as_string_view();
    return {};
  }
  kelp::fmt::Result write_char(char32_t c) override {
    chars.push_back(c);
    return {};
  }
  std::string text;
  std::vector<char32_t> chars;
};

// Checks the length given, not up to a terminator, so the one-byte text of U+0000 is tested too.
bool valid(const std::string& s) {
  return kelp::str::from_utf8(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()))
      .is_ok();
}

TEST(NonScalar, EncodeUtf8WritesReplacement) {
  for (char32_t c : NOT_SCALAR) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    char buf[4];
    std::size_t n = kelp::fmt::encode_utf8(c, buf);
    EXPECT_EQ(std::string(buf, n), "\uFFFD");
  }
  // The same function has to work in a constant expression; U+FFFD is EF BF BD, three bytes.
  static_assert([] {
    char buf[4];
    return kelp::fmt::encode_utf8(0xD800, buf) == 3 && buf[0] == '\xEF';
  }());
  // Values on both sides of each change in encoded length, such as 0x7F and 0x80, and of the
  // surrogate gap. U+FFFD itself must stay out, as the last check would fail for it.
  const char32_t scalars[] = {0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFC, 0xFFFF, 0x10000, 0x10FFFF};
  for (char32_t c : scalars) {
    char buf[4];
    std::size_t n = kelp::fmt::encode_utf8(c, buf);
    std::string s(buf, n);
    EXPECT_TRUE(valid(s));
    EXPECT_NE(s, "\uFFFD") << static_cast<std::uint32_t>(c);
  }
}

TEST(NonScalar, DefaultWriteCharWritesReplacement) {
  for (char32_t c : NOT_SCALAR) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    TextSink sink;
    kelp::fmt::Write& w = sink;
    // The sink overrides write_str alone, so the text shows what the inherited write_char encodes.
    ASSERT_TRUE(w.write_char(c).is_ok());
    EXPECT_EQ(sink.text, "\uFFFD");
  }
}

TEST(NonScalar, FormatterHandsTheSinkReplacement) {
  for (char32_t c : NOT_SCALAR) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    CharSink sink;
    kelp::fmt::Formatter f(sink, kelp::fmt::FormattingOptions());
    ASSERT_TRUE(f.write_char(c).is_ok());
    // Case mapping leaves a non-scalar value as it is; its Display goes
    // through the formatter too.
    ASSERT_TRUE(kelp::fmt::Display<kelp::char_::ToLowercase>::fmt(kelp::char_::to_lowercase(c), f).is_ok());
    // CharSink stores what it gets, so the replacement has to happen before the sink is called.
    EXPECT_EQ(sink.chars, (std::vector<char32_t>{U'\uFFFD', U'\uFFFD'}));
  }
}

TEST(NonScalar, FillIsReplacement) {
  for (char32_t c : NOT_SCALAR) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    kelp::fmt::FormattingOptions opts;
    // One character in a width of three leaves two fills, which go after the text by default.
    opts.fill(c).width(std::uint16_t{3});
    EXPECT_EQ(opts.get_fill(), U'\uFFFD');
    TextSink sink;
    kelp::fmt::Formatter f(sink, opts);
    ASSERT_TRUE(f.pad("a").is_ok());
    EXPECT_EQ(sink.text, "a\uFFFD\uFFFD");
    EXPECT_TRUE(valid(sink.text));
  }
}

}  // namespace
