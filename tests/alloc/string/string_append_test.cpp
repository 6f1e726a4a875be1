// Appending to a String from a view of itself (directly and through the
// formatting front end), char32_t values that are no scalar value, and the
// capacity of copies.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <kelp/string/errors.hpp>
#include <kelp/string/string.hpp>
#include <kelp/fmt.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/case_conversion.hpp>
#include <kelp/vec/vec.hpp>

namespace {

using kelp::Str;
using kelp::String;

std::string S(const String& s) { return std::string(s.as_string_view()); }

bool valid_utf8(const String& s) { return kelp::str::from_utf8(s.as_bytes()).is_ok(); }

// A String holding `text` with no room to spare, so the next append moves it.
String full(Str text) {
  String s = String::from(text);
  EXPECT_EQ(s.capacity(), s.len());
  return s;
}

TEST(StringSelfAppend, PushStrOfItsOwnView) {
  // Long enough that the old block is a real heap block whose freeing shows.
  const Str text = "the quick brown fox jumps over the lazy dog";
  String s = full(text);
  s.push_str(s);
  EXPECT_EQ(S(s), std::string(text.as_string_view()) + std::string(text.as_string_view()));

  // A part of itself, from the middle.
  String t = full("0123456789abcdef");
  t.push_str(Str::from_utf8_unchecked(t.data() + 4, 6));
  EXPECT_EQ(S(t), "0123456789abcdef456789");

  // With room to spare nothing moves; the result is the same.
  String u = String::with_capacity(64);
  u.push_str("abc");
  u.push_str(u);
  EXPECT_EQ(S(u), "abcabc");

  // Repeated doubling walks through several reallocations.
  String d = String::from("ab");
  std::string want = "ab";
  for (int i = 0; i < 10; ++i) {
    d.push_str(d);
    want += want;
  }
  EXPECT_EQ(S(d), want);
}

// Pieces of 0 to 20 bytes (the short ones are copied inline with
// overlapping loads) from every offset of the string itself, with room to
// spare so that nothing moves, against std::string.
TEST(StringSelfAppend, ShortPiecesOfItselfAtEveryOffset) {
  const std::string base = "0123456789abcdefghijklmnopqrstuv";
  for (std::size_t len = 0; len <= 20; ++len) {
    for (std::size_t from = 0; from + len <= base.size(); ++from) {
      String s = String::with_capacity(128);
      s.push_str(Str::from_utf8_unchecked(base.data(), base.size()));
      s.push_str(Str::from_utf8_unchecked(s.data() + from, len));
      ASSERT_EQ(S(s), base + base.substr(from, len)) << "len " << len << " from " << from;
      // And a fresh piece of the same length after it.
      s.push_str(Str::from_utf8_unchecked(base.data() + from, len));
      ASSERT_EQ(S(s), base + base.substr(from, len) + base.substr(from, len)) << "len " << len << " from " << from;
    }
  }
}

TEST(StringSelfAppend, FormatToWithViewsOfTheDestination) {
  const std::string old = "a string long enough to live on the heap";
  struct Case {
    const char* name;
    std::size_t spare;  // room reserved beyond the text before formatting
  };
  const Case cases[] = {{"full", 0}, {"roomy", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = [&] {
      String s = String::from(Str::from_utf8_unchecked(old.data(), old.size()));
      s.reserve_exact(c.spare);
      return s;
    };
    {
      String s = fresh();
      Str v = s;
      ASSERT_TRUE(kelp::format_to(s, "{}{}", v, v).is_ok());
      EXPECT_EQ(S(s), old + old + old);
    }
    {
      String s = fresh();
      std::string_view v = s;
      ASSERT_TRUE(kelp::format_to(s, "[{}|{}]", v, v).is_ok());
      EXPECT_EQ(S(s), old + "[" + old + "|" + old + "]");
    }
    {
      String s = fresh();
      ASSERT_TRUE(kelp::format_to(s, "{}", s).is_ok());
      EXPECT_EQ(S(s), old + old);
    }
    {
      // Padding writes the fill before the text: the view must survive it.
      String s = fresh();
      ASSERT_TRUE(kelp::format_to(s, "{:>50}", s).is_ok());
      EXPECT_EQ(S(s), old + std::string(50 - old.size(), ' ') + old);
    }
    {
      // Debug writes a quote, then the text piece by piece.
      String s = fresh();
      ASSERT_TRUE(kelp::format_to(s, "{:?}", s).is_ok());
      EXPECT_EQ(S(s), old + "\"" + old + "\"");
    }
    {
      // The static form goes through the same front end.
      using namespace kelp::literals;
      String s = fresh();
      Str v = s;
      ASSERT_TRUE(kelp::format_to(s, "{} {}"_f, v, v).is_ok());
      EXPECT_EQ(S(s), old + old + " " + old);
    }
    {
      // The sink itself given as a StringWriter.
      String s = fresh();
      Str v = s;
      kelp::string::StringWriter w(s);
      ASSERT_TRUE(kelp::format_to(w, "{}{}", v, v).is_ok());
      EXPECT_EQ(S(s), old + old + old);
    }
  }
}

TEST(StringSelfAppend, FormatToWithACStringInTheDestination) {
  // A NUL inside the text ends the C string there.
  String s = String::from(Str::from_utf8_unchecked("a C string long enough to be on the heap\0tail", 45));
  const char* p = s.data();
  ASSERT_TRUE(kelp::format_to(s, "{}/{}", p, p).is_ok());
  EXPECT_EQ(S(s), std::string("a C string long enough to be on the heap\0tail", 45) +
                      "a C string long enough to be on the heap/a C string long enough to be on the heap");
}

TEST(StringSelfAppend, UnrelatedArgumentsKeepTheDirectPath) {
  String s = String::from("n=");
  String other = String::from("other");
  ASSERT_TRUE(kelp::format_to(s, "{} {} {}", other, 7, Str("lit")).is_ok());
  EXPECT_EQ(S(s), "n=other 7 lit");
}

TEST(StringScalar, PushOfNoScalarValueAppendsReplacement) {
  const char32_t cases[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, 0x1FFFFF, 0x200041, 0xFFFFFFFF};
  for (char32_t c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    String s = String::from("a");
    s.push(c);
    EXPECT_EQ(S(s), "a\uFFFD");
    kelp::string::StringWriter w(s);
    ASSERT_TRUE(w.write_char(c).is_ok());
    EXPECT_EQ(S(s), "a\uFFFD\uFFFD");
    // Case mapping then has only valid text to work on.
    EXPECT_EQ(S(kelp::str::to_lowercase(s)), "a\uFFFD\uFFFD");
  }
  // The neighbours of the invalid ranges still encode as themselves.
  String s;
  for (char32_t c : {char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}})
    s.push(c);
  EXPECT_EQ(S(s), "\uD7FF\uE000\uFFFF\U00010000\U0010FFFF");
  EXPECT_TRUE(valid_utf8(s));
}

TEST(StringScalar, FillOfNoScalarValuePadsWithReplacement) {
  // Options built by hand: the fill setter and raw flags both.
  const char32_t fills[] = {0xD800, 0x110000, 0x1FFFFF};
  for (char32_t fill : fills) {
    SCOPED_TRACE(static_cast<std::uint32_t>(fill));
    kelp::fmt::FormattingOptions opts;
    opts.fill(fill).width(std::uint16_t{4}).align(kelp::fmt::Alignment::Right);
    EXPECT_EQ(opts.get_fill(), U'\uFFFD');
    String s;
    kelp::string::StringWriter w(s);
    kelp::fmt::Formatter f(w, opts);
    ASSERT_TRUE(f.pad("ab").is_ok());
    ASSERT_TRUE(f.pad_integral(true, "", "7").is_ok());
    EXPECT_EQ(S(s), "\uFFFD\uFFFDab\uFFFD\uFFFD\uFFFD7");

    // Raw flags may carry any 21-bit value in the fill field.
    kelp::fmt::FormattingOptions raw(
        (kelp::fmt::flags::DEFAULT & ~kelp::fmt::flags::FILL_MASK) | (static_cast<std::uint32_t>(fill) & 0x1FFFFF) |
            kelp::fmt::flags::WIDTH,
        3, 0);
    EXPECT_EQ(raw.get_fill(), U'\uFFFD');
    String t;
    kelp::string::StringWriter tw(t);
    kelp::fmt::Formatter g(tw, raw);
    ASSERT_TRUE(g.pad("x").is_ok());
    EXPECT_EQ(S(t), "x\uFFFD\uFFFD");
  }
  // A fill past 21 bits used to be cut to another character ('A').
  kelp::fmt::FormattingOptions opts;
  opts.fill(static_cast<char32_t>(0x200041));
  EXPECT_EQ(opts.get_fill(), U'\uFFFD');
}

TEST(StringCopy, CapacityIsTheLength) {
  const Str texts[] = {"", "a", "abc", "exactly sixteen!", "a longer text of more than sixteen bytes"};
  for (Str text : texts) {
    SCOPED_TRACE(text.as_string_view());
    String grown;
    grown.push_str(text);
    grown.reserve(100);
    String copy = grown;
    EXPECT_EQ(copy.capacity(), text.len());
    EXPECT_EQ(copy, grown);
    EXPECT_EQ(String::from(text).capacity(), text.len());
  }
}

}  // namespace
