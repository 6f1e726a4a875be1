// replace and replacen: every kind of pattern, and generated text against
// a reference built from std::string.
#include <gtest/gtest.h>

#include <kelp/char_/whitespace.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/replace.hpp>

#include <random>
#include <string>

#include "support/soak.hpp"

namespace {

using kelp::Str;

// Copies the bytes out, so the result stays valid after a temporary String argument is gone.
std::string str(const kelp::String& s) { return std::string(s.as_str().as_string_view()); }

TEST(StrReplace, Cases) {
  struct Case {
    Str text, from, to;
    std::size_t count;  // SIZE_MAX: replace
    const char* want;
  };
  constexpr std::size_t ALL = static_cast<std::size_t>(-1);
  const Case cases[] = {
      {"a-b-c", "-", "+", ALL, "a+b+c"},
      {"a-b-c", "-", "", 1, "ab-c"},
      {"a-b-c", "-", "--", 0, "a-b-c"},
      {"aaaa", "aa", "b", ALL, "bb"},          // matches do not overlap
      {"aaa", "aa", "xyz", ALL, "xyza"},
      {"ab", "", "-", ALL, "-a-b-"},           // every boundary
      {"é", "", "-", ALL, "-é-"},
      {"ab", "", "-", 2, "-a-b"},
      {"", "", "x", ALL, "x"},
      {"", "a", "x", ALL, ""},
      {"héllo wörld", "ö", "o", ALL, "héllo world"},
      {"abc", "abcd", "x", ALL, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.as_string_view()) + " / " + std::string(c.from.as_string_view()));
    // Unlimited rows go through replace and counted rows through replacen, so the table covers
    // both entry points.
    const kelp::String got =
        c.count == ALL ? kelp::str::replace(c.text, c.from, c.to) : kelp::str::replacen(c.text, c.from, c.to, c.count);
    EXPECT_EQ(str(got), c.want);
  }
  EXPECT_EQ(str(kelp::str::replace("a b\tc", kelp::char_::is_whitespace, "_")), "a_b_c");
  EXPECT_EQ(str(kelp::str::replace("Ünï", U'ï', "i")), "Üni");
  EXPECT_EQ(str(kelp::str::replacen("x.y.z", '.', "::", 1)), "x::y.z");
  // Patterns that are no character replace nothing.
  EXPECT_EQ(str(kelp::str::replace("é", static_cast<char>(0xA9), "!")), "é");
  // A surrogate must not be turned into U+FFFD before the search, or it would match the one in the
  // text and give "a!".
  EXPECT_EQ(str(kelp::str::replace("a\uFFFD", static_cast<char32_t>(0xDFFF), "!")), "a\uFFFD");
  // The replacement may view the text itself.
  const kelp::String s(std::string_view("ab"));
  EXPECT_EQ(str(kelp::str::replace(s, "b", s)), "aab");
}

TEST(StringQueries, TakeEveryPattern) {
  const kelp::String s(std::string_view("a b,c,"));
  EXPECT_TRUE(s.rfind(",") == kelp::Some(std::size_t{5}));
  EXPECT_TRUE(s.rfind('b') == kelp::Some(std::size_t{2}));
  EXPECT_TRUE(s.find(kelp::char_::is_whitespace) == kelp::Some(std::size_t{1}));
  EXPECT_TRUE(s.contains('c'));
  EXPECT_FALSE(s.contains(static_cast<char>(0xE9)));
  EXPECT_TRUE(s.starts_with('a'));
  EXPECT_TRUE(s.ends_with([](char32_t c) { return c == U','; }));
  // The pieces are "a b", "c" and the empty one after the last comma.
  EXPECT_EQ(std::ranges::distance(kelp::Str(s).split(',')), 3);
}

TEST(StrReplace, AgreesWithTheReference) {
  std::mt19937 rng(1234);
  // Few letters make matches frequent, and the two-byte é makes byte offsets differ from character
  // counts.
  const char* const alphabet[] = {"a", "b", "é"};
  auto text = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % 3];
    return s;
  };
  const std::uint64_t rounds = kelp_test::iterations(2000, 200000);
  for (std::uint64_t r = 0; r < rounds; ++r) {
    // The pattern has at least one character: with an empty one the reference loop would find a
    // match at pos again and again without moving on.
    const std::string h = text(rng() % 50), from = text(1 + rng() % 3), to = text(rng() % 3);
    const std::size_t count = rng() % 2 ? static_cast<std::size_t>(-1) : rng() % 4;
    std::string want;
    std::size_t pos = 0, done = 0;
    for (;;) {
      // Once the limit is reached this gives npos, so the loop ends and the rest is copied
      // unchanged. With "aab", "a" to "b" and count 1, the first pass gives "b" and pos 1, then
      // the tail "ab" makes "bab".
      const std::size_t at = done < count ? h.find(from, pos) : std::string::npos;
      if (at == std::string::npos) break;
      want += h.substr(pos, at - pos) + to;
      pos = at + from.size();
      ++done;
    }
    want += h.substr(pos);
    // The unwrap holds because text() joins whole characters, so its output is valid UTF-8.
    auto v = [](const std::string& s) {
      return kelp::str::from_utf8({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}).unwrap();
    };
    ASSERT_EQ(str(kelp::str::replacen(v(h), v(from), v(to), count)), want) << h << " " << from << " " << count;
  }
}

}  // namespace
