// The everyday queries of Str (find, contains, starts_with, ends_with), its
// characters as a range, and Str as a key: std::hash and comparison with
// the string types of C++.
#include <gtest/gtest.h>

#include <kelp/fmt/debug_containers.hpp>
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

#include <algorithm>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using kelp::Str;

// The value std::string_view::find returns for no match, so offset() results compare with it
// directly.
constexpr std::size_t NONE = std::string_view::npos;

std::size_t offset(kelp::Option<std::size_t> o) { return o.is_some() ? *o : NONE; }

// Text of valid UTF-8 that needs no literal: the test alphabet below.
Str view(const std::string& s) { return kelp::str::from_utf8({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}).unwrap(); }

TEST(StrQueries, FindContainsStartsAndEnds) {
  struct Case {
    Str text, needle;
    std::size_t at;  // NONE when absent
  };
  // Offsets count bytes, not characters: "llo" is at 3 in "héllo" because é takes two bytes.
  const Case cases[] = {
      {"", "", 0},
      {"abc", "", 0},
      {"", "a", NONE},
      {"abc", "abcd", NONE},
      {"abc", "abc", 0},
      {"aaab", "aab", 1},               // a candidate fails, the next one matches
      {"abababc", "ababc", 2},
      {"héllo", "llo", 3},
      {"héllo", "é", 1},
      {"a🦀b🦀", "🦀", 1},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxy", "xy", 39},  // past the short-input path
      {"0123456789abcdef0123456789abcdef", "fg", NONE},
      {"0123456789abcdef0123456789abcdeX", "eX", 30},            // the last place a match fits
      {"ééééééééééééééééééééé", "éx", NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.needle));
    EXPECT_EQ(offset(c.text.find(c.needle)), c.at);
    EXPECT_EQ(c.text.contains(c.needle), c.at != NONE);
    // find gives the first match, so an offset of 0 means exactly that the text starts with the
    // needle. An empty needle is at 0 even in empty text.
    EXPECT_EQ(c.text.starts_with(c.needle), c.at == 0);
    // The offset cannot answer this one: 🦀 is first found at 1 in "a🦀b🦀" and also ends it. The
    // length test comes first, since for a longer needle the subtraction would wrap and substr
    // would throw.
    const bool ends = c.needle.len() <= c.text.len() &&
                      c.text.as_string_view().substr(c.text.len() - c.needle.len()) == c.needle.as_string_view();
    EXPECT_EQ(c.text.ends_with(c.needle), ends);
  }
  EXPECT_TRUE(Str("héllo").ends_with("lo"));
  EXPECT_FALSE(Str("héllo").ends_with("hé"));
}

TEST(StrQueries, Characters) {
  struct Case {
    Str text;
    char32_t c;
    std::size_t at;
  };
  // In the last row, a signed char widens to 0xFFFFFFC3, which is no scalar value; an unsigned one
  // gives U+00C3, encoded C3 83. Neither is in "é", whose bytes are C3 A9, so the row holds on
  // both kinds of platform.
  const Case cases[] = {
      {"héllo", U'l', 3},
      {"héllo", U'é', 1},
      {"a🦀", U'🦀', 1},
      {"abc", U'd', NONE},
      {"", U'a', NONE},
      // No scalar value: never in text, though its bytes could be searched for.
      {"\uFFFD", static_cast<char32_t>(0xD800), NONE},
      {"\U0010FFFF", static_cast<char32_t>(0x110000), NONE},
      {"é", static_cast<char32_t>(static_cast<char>('\xC3')), NONE},  // a char of 0x80+ is no character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(static_cast<std::uint32_t>(c.c)));
    EXPECT_EQ(offset(c.text.find(c.c)), c.at);
    EXPECT_EQ(c.text.contains(c.c), c.at != NONE);
  }
  EXPECT_TRUE(Str("héllo").find('o') == kelp::Some(std::size_t{5}));
  EXPECT_TRUE(Str("é!").starts_with(U'é'));
  EXPECT_FALSE(Str("é!").starts_with(U'e'));
  EXPECT_TRUE(Str("!🦀").ends_with(U'🦀'));
  // The literal has a zero byte after its end, so a match here would mean the length was ignored.
  EXPECT_FALSE(Str("").starts_with(U'\0'));
  EXPECT_FALSE(Str("").ends_with(U'a'));
  // An invalid value must not be turned into the replacement character and then match it.
  EXPECT_FALSE(Str("\uFFFD").ends_with(static_cast<char32_t>(0x110000)));
}

TEST(StrQueries, AgreeWithStringViewOnGeneratedText) {
  // A small alphabet of one- to four-byte characters makes near matches common.
  const std::string alphabet[] = {"a", "b", "é", "\u20AC", "🦀"};
  std::mt19937 rng(20261221);
  auto text_of = [&](std::size_t chars) {
    std::string s;
    const std::size_t letters = rng() % 2 ? 2 : 5;  // ASCII only, or all
    for (std::size_t i = 0; i < chars; ++i) s += alphabet[rng() % letters];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string hay = text_of(rng() % 60);
    std::string needle = text_of(rng() % 4);
    // Independent needles have at most three characters, so the other half of the rounds takes
    // pieces of the text to get long needles that are sure to occur.
    if (!hay.empty() && rng() % 2) {  // often a piece of the text itself
      Str h = view(hay);
      // Both ends may equal the size, so empty pieces and the whole text occur. After the swap b
      // moves down and e up to character boundaries; 0 and the size are boundaries, so both loops
      // stop. In "éa", b = e = 1 becomes 0 and 2, which selects "é".
      std::size_t b = rng() % (hay.size() + 1), e = rng() % (hay.size() + 1);
      if (b > e) std::swap(b, e);
      while (!h.is_char_boundary(b)) --b;
      while (!h.is_char_boundary(e)) ++e;
      // Cutting at boundaries keeps the needle valid UTF-8; otherwise the unwrap in view() would
      // panic.
      needle = hay.substr(b, e - b);
    }
    SCOPED_TRACE(hay + " / " + needle);
    const Str h = view(hay), n = view(needle);
    // A plain byte search is a fair reference, because a valid UTF-8 needle cannot match starting
    // in the middle of a character.
    ASSERT_EQ(offset(h.find(n)), std::string_view(hay).find(needle));
    ASSERT_EQ(h.starts_with(n), std::string_view(hay).starts_with(needle));
    ASSERT_EQ(h.ends_with(n), std::string_view(hay).ends_with(needle));
    if (auto at = h.find(n)) {
      ASSERT_TRUE(h.is_char_boundary(*at) && h.is_char_boundary(*at + n.len()));
    }
  }
}

TEST(StrQueries, InConstantExpressions) {
  // These run in the compiler, so a search that cannot be evaluated there breaks the build even if
  // it works at run time.
  static_assert(Str("héllo").find("llo").value_unchecked() == 3);
  static_assert(Str("héllo").find(U'o').value_unchecked() == 5);
  static_assert(Str("héllo").find("x").is_none());
  static_assert(Str("héllo").contains(U'é') && !Str("héllo").contains(U'x'));
  static_assert(Str("héllo").starts_with("hé") && Str("héllo").ends_with(U'o'));
  // Five characters, although the text has six bytes.
  static_assert(std::ranges::distance(Str("héllo").chars()) == 5);
}

// The characters of `s` pushed one by one as UTF-8.
std::string encode(const std::vector<char32_t>& chars) {
  kelp::String s;
  for (char32_t c : chars) s.push(c);
  return std::string(s.as_string_view());
}

TEST(StrChars, DecodeEachCharacterBothWays) {
  static_assert(std::ranges::bidirectional_range<kelp::str::Chars>);
  // Iterators stay usable after the Chars they came from is gone. The calls below on a temporary
  // s.chars() depend on it: std::ranges::find would otherwise return std::ranges::dangling.
  static_assert(std::ranges::borrowed_range<kelp::str::Chars>);
  static_assert(std::ranges::view<kelp::str::Chars>);
  static_assert(std::is_same_v<std::ranges::range_value_t<kelp::str::Chars>, char32_t>);

  std::mt19937 rng(17);
  const char32_t edges[] = {0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  for (int round = 0; round < 200; ++round) {
    std::vector<char32_t> want;
    const std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      // About 94% of the uniform draws lie above 0xFFFF and take four bytes, so a third come from
      // the edges to bring in the shorter widths.
      char32_t c = rng() % 3 == 0 ? edges[rng() % std::size(edges)] : static_cast<char32_t>(rng() % 0x110000);
      // Surrogates have no UTF-8 encoding, so they could not come back from the text unchanged.
      if (c >= 0xD800 && c <= 0xDFFF) c = U'x';
      want.push_back(c);
    }
    // s borrows these bytes, so the string must outlive it. view() also validates what encode()
    // produced.
    const std::string bytes = encode(want);
    const Str s = view(bytes);
    std::vector<char32_t> got;
    for (char32_t c : s.chars()) got.push_back(c);
    ASSERT_EQ(got, want);
    // The two iterators come from separate chars() calls and still form one range, since both walk
    // the same text.
    std::vector<char32_t> back(std::ranges::rbegin(s.chars()), std::ranges::rend(s.chars()));
    // Reversed in place, so this must follow the forward comparison.
    std::ranges::reverse(want);
    ASSERT_EQ(back, want);
  }
}

TEST(StrChars, WorkWithTheRangeAlgorithms) {
  Str s = "a é🦀 b";
  EXPECT_EQ(std::ranges::count(s.chars(), U' '), 2);
  auto crab = std::ranges::find(s.chars(), U'🦀');
  ASSERT_NE(crab, s.chars().end());
  // a and the space take one byte each and é two, which puts the crab at 4.
  EXPECT_EQ(crab.ptr() - s.data(), 4);  // the byte offset of the character
  std::u32string reversed;
  // The step back comes before the read, so end() is never dereferenced and the character at
  // begin() is still included.
  for (auto it = s.chars().end(); it != s.chars().begin();) reversed += *--it;
  EXPECT_EQ(reversed, U"b 🦀é a");
#if !defined(__clang__) || __clang_major__ >= 15  // Clang 14 cannot build libstdc++ 12's reverse_view
  reversed.clear();
  for (char32_t c : s.chars() | std::views::reverse) reversed += c;
  EXPECT_EQ(reversed, U"b 🦀é a");
#endif
  EXPECT_TRUE(std::ranges::equal(Str("").chars(), std::u32string_view()));
  EXPECT_EQ(s.chars().as_str(), s);
}

TEST(StrAsKey, HashAndCompareAsTheBytes) {
  const std::string owned = "héllo";
  const Str s = view(owned);
  const std::size_t h = std::hash<Str>{}(s);
  // Equal text must hash alike as Str, String or std::string_view, or a lookup with another string
  // type would search the wrong bucket.
  EXPECT_EQ(h, std::hash<std::string_view>{}(owned));
  EXPECT_EQ(h, std::hash<Str>{}(Str("héllo")));
  EXPECT_EQ(h, std::hash<kelp::String>{}(kelp::String::from(s)));
  EXPECT_NE(h, std::hash<Str>{}(Str("hello")));

  EXPECT_TRUE(s == owned);
  EXPECT_TRUE(owned == s);
  EXPECT_TRUE(s == std::string_view(owned));
  EXPECT_TRUE(Str("a") < std::string("b"));
  EXPECT_TRUE(std::string("ab") > Str("a"));
  EXPECT_EQ(Str("a") <=> std::string_view("a"), std::strong_ordering::equal);
  EXPECT_TRUE(Str("é") > Str("z"));  // byte order: 0xC3 after 'z'

  std::unordered_set<Str> set = {"a", "b", "é"};
  // Bytes 1 to 3 of "héllo" are "é" at another address than the key in the set, so the match is by
  // content and not by pointer.
  EXPECT_EQ(set.count(s.slice(1, 3)), 1u);
  // std::equal_to<> can compare a Str key with a std::string_view or std::string directly; the
  // default std::equal_to<Str> would need a Str first.
  std::unordered_map<Str, int, std::hash<Str>, std::equal_to<>> counts;
  counts["héllo"] = 1;
  EXPECT_EQ(counts.find(std::string_view(owned))->second, 1);
  EXPECT_EQ(counts.find(owned)->second, 1);
  EXPECT_TRUE(counts.find(std::string("x")) == counts.end());
}

}  // namespace
