// Slicing, character boundaries, counting and trimming of Str.
#include <gtest/gtest.h>

#include <kelp/str/converts.hpp>
#include <kelp/str/count.hpp>
#include <kelp/str/escape.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/trim.hpp>
#include <kelp/str/utf8_chunks.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_error.hpp>
#include <kelp/str/utf8_rules.hpp>
#include <kelp/str/case_conversion.hpp>

#include <random>
#include <string>

#include "support/panic_capture.hpp"

namespace {

using kelp::Str;

TEST(Str, CharBoundaries) {
  Str s = "héllo";
  // "héllo" has 6 bytes with 'é' at 1 and 2, so index 2 is inside a character. Index 6, the end,
  // is a boundary, while 7 and 8 lie past it and must give false without being read as text.
  const bool want[] = {true, true, false, true, true, true, true, false, false};
  for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(s.is_char_boundary(i), want[i]) << i;
}

TEST(Str, SliceAndGet) {
  Str s = "héllo 🦀";
  EXPECT_EQ(s.slice(1, 3), Str("é"));
  EXPECT_EQ(s.slice(0, 0), Str(""));
  EXPECT_EQ(s.slice(7, 11), Str("🦀"));
  // An empty range at the very end, 11, is valid; the get cases below show that 12 to 12 is not,
  // though it is just as empty.
  EXPECT_EQ(s.slice(11, 11), Str(""));
  EXPECT_TRUE(s.get(1, 3) == kelp::Some(Str("é")));
  struct Range {
    std::size_t begin, end;
  };
  // In order: start inside 'é', end inside 'é', start after end, end past the length of 11, an
  // empty range past the end, and start inside the crab at bytes 7 to 11.
  for (Range r : {Range{2, 3}, Range{1, 2}, Range{3, 1}, Range{0, 12}, Range{12, 12}, Range{8, 11}})
    EXPECT_TRUE(s.get(r.begin, r.end).is_none()) << r.begin << ".." << r.end;
  static_assert(Str("abc").slice(1, 2) == Str("b"));
}

TEST(Str, SliceMessages) {
  struct Case {
    Str text;
    std::size_t begin, end;
    const char* message;
  };
  const Case cases[] = {
      {"abc", 4, 5, "start byte index 4 is out of bounds for string of length 3"},
      {"abc", 0, 5, "end byte index 5 is out of bounds for string of length 3"},
      {"abc", 2, 1, "byte range starts at 2 but ends at 1"},
      {"héllo", 2, 4, "start byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3 of string)"},
      {"héllo", 0, 2, "end byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3 of string)"},
      {"a🦀", 0, 4, "end byte index 4 is not a char boundary; it is inside '🦀' (bytes 1..5 of string)"},
      // The character is shown in its Debug form, escaped where that escapes.
      {"e\u0301", 2, 3, "start byte index 2 is not a char boundary; it is inside '\\u{301}' (bytes 1..3 of string)"},
      {"a\u00A0b", 0, 2, "end byte index 2 is not a char boundary; it is inside '\\u{a0}' (bytes 1..3 of string)"},
      {"x\u2028", 2, 4, "start byte index 2 is not a char boundary; it is inside '\\u{2028}' (bytes 1..4 of string)"},
      // Bounds come before order, order before boundaries.
      {"héllo", 9, 2, "start byte index 9 is out of bounds for string of length 6"},
      {"héllo", 4, 2, "byte range starts at 4 but ends at 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    KELP_EXPECT_PANIC((void)c.text.slice(c.begin, c.end), c.message);
  }
  // The location is the caller's.
  KELP_EXPECT_PANIC_HERE((void)Str("abc").slice(0, 5), "end byte index 5 is out of bounds for string of length 3");
}

TEST(Str, CountChars) {
  std::string ascii(100, 'a');
  EXPECT_EQ(kelp::str::count::do_count_chars(Str::from_utf8_unchecked(ascii.data(), ascii.size())), 100u);
  EXPECT_EQ(kelp::str::count::do_count_chars("héllo"), 5u);
  // Every length and alignment around the word and chunk limits, against a
  // count of non-continuation bytes.
  std::mt19937 rng(3);
  // One piece for each encoded length from one to four bytes, so block limits fall at varying
  // places inside characters.
  const char* pieces[] = {"a", "é", "世", "🦀"};
  std::string text;
  while (text.size() < 4000) text += pieces[rng() % 4];
  for (std::size_t off = 0; off < 8; ++off) {
    for (std::size_t len : {0, 1, 7, 31, 32, 33, 63, 64, 100, 1535, 1536, 1537, 1600, 3500}) {
      // The largest raw end is 7 + 3500 = 3507, within the 4000 bytes or more of text. Both ends
      // then move forward to a boundary, since from_utf8_unchecked needs whole characters. Start
      // can't overtake end, because it stops at the first boundary from off on; for len 0 both
      // land on the same one.
      std::size_t start = off, end = start + len;
      while (end < text.size() && (text[end] & 0xC0) == 0x80) ++end;
      while ((text[start] & 0xC0) == 0x80) ++start;
      Str s = Str::from_utf8_unchecked(text.data() + start, end - start);
      std::size_t want = 0;
      for (char c : s) want += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_EQ(kelp::str::count::do_count_chars(s), want) << off << " " << len;
    }
  }
}

TEST(Str, Trim) {
  struct Case {
    // The last three are the results of trim, trim_start and trim_end, so "start" is the text with
    // only its front trimmed and the white space at its back still there.
    Str text, both, start, end;
  };
  // Several rows use white space of two or three bytes, such as U+00A0 and U+3000, so trimming has
  // to step by whole characters. Space inside the text, as in "a b", stays.
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {" \t\n\v\f\rx\r\n", "x", "x\r\n", " \t\n\v\f\rx"},
      {"\u3000\u00A0héllo\u2029\u0085", "héllo", "héllo\u2029\u0085", "\u3000\u00A0héllo"},
      {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},  // not whitespace
      {"a b", "a b", "a b", "a b"},
      {"\u205F🦀 \u1680", "🦀", "🦀 \u1680", "\u205F🦀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.as_string_view()));
    EXPECT_EQ(kelp::str::trim(c.text), c.both);
    EXPECT_EQ(kelp::str::trim_start(c.text), c.start);
    EXPECT_EQ(kelp::str::trim_end(c.text), c.end);
  }
  Str s = "  x ";
  // The result is a view into the original bytes, not a copy: 'x' is at offset 2, after the two
  // spaces.
  EXPECT_EQ(kelp::str::trim(s).data(), s.data() + 2);
}

}  // namespace
