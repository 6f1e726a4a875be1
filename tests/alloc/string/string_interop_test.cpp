// String with the rest of C++: made from std::string, std::string_view and
// C strings (invalid UTF-8 replaced, a null pointer refused), ordered and
// hashed as its bytes so that it works as a key, and the queries of Str.
#include <gtest/gtest.h>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/string/errors.hpp>
#include <kelp/string/string.hpp>
#include <kelp/fmt.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/vec/vec.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/panic_capture.hpp"

namespace {

using kelp::Str;
using kelp::String;

// Copies the contents out as raw bytes, so that comparisons are made by std::string and not by the
// String operators under test.
std::string bytes_of(const String& s) { return std::string(s.as_string_view()); }

// Allocating constructors are explicit, as std::string's from string_view.
static_assert(std::is_constructible_v<String, std::string_view>);
static_assert(std::is_constructible_v<String, std::string>);
static_assert(std::is_constructible_v<String, const char*>);
static_assert(std::is_constructible_v<String, Str>);
// is_convertible asks for an implicit conversion, so these stop the build if a constructor loses
// its explicit and text could turn into an allocated String unnoticed.
static_assert(!std::is_convertible_v<std::string_view, String>);
static_assert(!std::is_convertible_v<std::string, String>);
static_assert(!std::is_convertible_v<Str, String>);

TEST(StringFromStd, CopiesValidTextAndReplacesInvalidSequences) {
  struct Case {
    // A view and not a C string, so that a row can hold a NUL: "nul\0inside" is given its length,
    // 3 + 1 + 6 = 10, because a length taken from the pointer would end at the NUL.
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"h\xC3\xA9llo", "h\xC3\xA9llo"},
      {std::string_view("nul\0inside", 10), std::string_view("nul\0inside", 10)},
      {"\xFF", "\uFFFD"},
      {"a\xC3", "a\uFFFD"},                     // truncated at the end
      {"\xE2\x82x", "\uFFFDx"},                 // one U+FFFD for the whole bad prefix
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},   // an encoded surrogate
      {"\xF4\x90\x80\x80!", "\uFFFD\uFFFD\uFFFD\uFFFD!"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(bytes_of(String(c.in)), c.out);
    EXPECT_EQ(bytes_of(String(std::string(c.in))), c.out);
    // The constructors must replace exactly as from_utf8_lossy does, so the result is checked
    // against it as well as against the table.
    const auto lossy = String::from_utf8_lossy({reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size()});
    EXPECT_EQ(bytes_of(String(c.in)), std::string(lossy.as_str().as_string_view()));
    EXPECT_TRUE(kelp::str::from_utf8(String(c.in).as_bytes()).is_ok());
  }
  const char* c_text = "from C";
  EXPECT_EQ(String(c_text), Str("from C"));
  EXPECT_EQ(String(Str("é")), Str("é"));
  EXPECT_EQ(String("literal"), Str("literal"));
  EXPECT_EQ(String(std::string(100, 'x')).len(), 100u);
}

TEST(StringPush, ANonScalarCharacterBecomesTheReplacement) {
  String s;
  // The first four are no scalar values and give one U+FFFD each. 0x41 and 0x10FFFF, the highest
  // scalar value, are kept as they are.
  for (std::uint32_t c : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu, 0x41u, 0x10FFFFu}) s.push(static_cast<char32_t>(c));
  EXPECT_EQ(s, Str("\uFFFD\uFFFD\uFFFD\uFFFDA\U0010FFFF"));
  EXPECT_TRUE(kelp::str::from_utf8(s.as_bytes()).is_ok());
}

TEST(StringFromStd, ANullPointerPanicsAtTheCaller) {
  const char* null = nullptr;
  KELP_EXPECT_PANIC_HERE(String s(null), "String from a null pointer");
}

TEST(StringAsKey, OrderedAsTheBytesLikeStdString) {
  std::mt19937 rng(5);
  // Nine pieces give at most 81 different pairs, so 300 draws must repeat some and the sorted
  // lists have equal neighbours. Pieces that are prefixes of others test that the shorter text
  // sorts first.
  const std::string pieces[] = {"", "a", "b", "ab", "é", "z", "\u20AC", "🦀", "aa"};
  std::vector<std::string> want;
  std::vector<String> got;
  for (int i = 0; i < 300; ++i) {
    std::string s = pieces[rng() % std::size(pieces)] + pieces[rng() % std::size(pieces)];
    want.push_back(s);
    // emplace_back can call the explicit constructor; push_back(s) would need an implicit
    // conversion and not compile.
    got.emplace_back(s);
  }
  std::ranges::sort(want);
  std::ranges::sort(got);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(bytes_of(got[i]), want[i]) << i;
  for (std::size_t i = 0; i + 1 < want.size(); ++i) {
    // std::string compares bytes as unsigned, so é, which starts with 0xC3, sorts after z at 0x7A.
    // A signed comparison in String would turn that round. The lines below repeat the check with
    // the other operand types.
    ASSERT_EQ(got[i] <=> got[i + 1], want[i] <=> want[i + 1]);
    ASSERT_EQ(got[i] <=> got[i + 1].as_str(), want[i] <=> want[i + 1]);
    ASSERT_EQ(got[i] <=> want[i + 1], want[i] <=> want[i + 1]);
    ASSERT_EQ(got[i] == std::string_view(want[i + 1]), want[i] == want[i + 1]);
  }

  std::map<String, int> ordered;
  ordered[String("b")] = 2;
  ordered[String("a")] = 1;
  EXPECT_EQ(ordered.begin()->first, Str("a"));
  EXPECT_TRUE(Str("a") == String("a"));
  EXPECT_TRUE(std::string("a") == String("a"));
  EXPECT_TRUE(String("a") != std::string("b"));
  EXPECT_TRUE(String("a") < Str("b"));
  EXPECT_TRUE(Str("b") > String("a"));
}

TEST(StringAsKey, HashesAsStrAndFindsAnyTextWithoutMakingAString) {
  const String key("héllo");
  // Equal text must hash alike in every type used for lookup, or a search by Str or string_view
  // would look in the wrong bucket.
  EXPECT_EQ(std::hash<String>{}(key), std::hash<Str>{}(Str("héllo")));
  EXPECT_EQ(std::hash<String>{}(key), std::hash<std::string_view>{}("héllo"));

  std::unordered_map<String, int> plain;
  plain[String("x")] = 1;
  EXPECT_EQ(plain.at(String("x")), 1);

  // Lookup by another type needs both a transparent hash and a transparent equality, hence
  // equal_to<>. Without them find(Str) would not compile, as Str does not convert to String
  // implicitly.
  std::unordered_map<String, int, std::hash<String>, std::equal_to<>> m;
  m.emplace(String("héllo"), 1);
  m.emplace(String("world"), 2);
  EXPECT_EQ(m.find(Str("héllo"))->second, 1);
  EXPECT_EQ(m.find(std::string_view("world"))->second, 2);
  EXPECT_EQ(m.find(std::string("world"))->second, 2);
  EXPECT_EQ(m.find(key)->second, 1);
  EXPECT_TRUE(m.find(Str("hello")) == m.end());
}

TEST(StringQueries, ForwardToStr) {
  const String s("a é🦀 b");
  EXPECT_TRUE(s.starts_with("a é") && s.starts_with(U'a'));
  EXPECT_TRUE(s.ends_with(" b") && s.ends_with(U'b'));
  EXPECT_FALSE(s.ends_with(U'🦀'));
  // Positions are byte offsets: a, a space and the two-byte é fill 0 to 3, the crab 4 to 7 and the
  // second space 8, which puts b at 9.
  EXPECT_TRUE(s.find("🦀") == kelp::Some(std::size_t{4}));
  EXPECT_TRUE(s.find(U'b') == kelp::Some(std::size_t{9}));
  EXPECT_TRUE(s.find("x").is_none());
  EXPECT_TRUE(s.contains(U'é') && !s.contains(static_cast<char32_t>(0xDC00)));
  EXPECT_EQ(std::ranges::count(s.chars(), U' '), 2);
}

// The characters borrow the String: not of a temporary.
template <class S>
concept HasChars = requires(S&& s) { static_cast<S&&>(s).chars(); };
// The cast keeps the value category of S: String& is tried as an lvalue and plain String as a
// temporary, for which chars() must not be callable.
static_assert(HasChars<String&> && HasChars<const String&>);
static_assert(!HasChars<String>);

}  // namespace
