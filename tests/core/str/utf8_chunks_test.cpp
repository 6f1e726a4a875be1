// Splitting bytes into valid runs and invalid sequences.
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
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>

#include <random>
#include <string>
#include <vector>

#include "utf8_reference.hpp"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each chunk is a valid run followed by the invalid sequence that ended it, and either part may be
// empty. Both are copied as raw bytes, so they compare exactly.
Pairs split(std::string_view bytes) {
  Pairs out;
  for (const kelp::str::Utf8Chunk& c : kelp::str::Utf8Chunks(bytes))
    out.emplace_back(std::string(c.valid().as_string_view()),
                     std::string(reinterpret_cast<const char*>(c.invalid().data()), c.invalid().size()));
  return out;
}

TEST(Utf8Chunks, MaximalSubparts) {
  struct Case {
    std::string bytes;
    Pairs want;
  };
  // An invalid part is the longest start of a character that could still have been completed. E2
  // 82 is one part, as only the third byte is lacking. ED A0 80 is three, because ED allows only
  // 80 to 9F next. Literals are split before "b" because the hex escape would otherwise take it as
  // a digit.
  const Case cases[] = {
      {"", {}},
      {"abc", {{"abc", ""}}},
      {"a\xE2\x82" "b", {{"a", "\xE2\x82"}, {"b", ""}}},
      {"\xE2\x82", {{"", "\xE2\x82"}}},
      {"\xF0\x9F\xA6", {{"", "\xF0\x9F\xA6"}}},
      {"\xC0\x80", {{"", "\xC0"}, {"", "\x80"}}},
      {"\xED\xA0\x80" "x", {{"", "\xED"}, {"", "\xA0"}, {"", "\x80"}, {"x", ""}}},
      {"\xF4\x90\x80\x80", {{"", "\xF4"}, {"", "\x90"}, {"", "\x80"}, {"", "\x80"}}},
      {"\xE0\x80", {{"", "\xE0"}, {"", "\x80"}}},
      {"\xF0\x80", {{"", "\xF0"}, {"", "\x80"}}},
      {"\xF5\xFF", {{"", "\xF5"}, {"", "\xFF"}}},
      {"é\xF0\x9F\xA6x\xF0\x9F\xA6\x80", {{"é", "\xF0\x9F\xA6"}, {"x🦀", ""}}},
      {"ab\x80", {{"ab", "\x80"}}},
      // The example of the Unicode standard's U+FFFD practice (Table 3-8).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       {{"a", "\xF1\x80\x80"}, {"", "\xE1\x80"}, {"", "\xC2"}, {"b", "\x80"}, {"c", "\x80"}, {"", "\xBF"}, {"d", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(split(c.bytes), c.want);
  }
}

TEST(Utf8Chunks, NextAfterTheEnd) {
  kelp::str::Utf8Chunks chunks(std::string_view("a\xFF"));
  auto first = chunks.next();
  ASSERT_TRUE(first.is_some());
  EXPECT_EQ(first->valid(), kelp::Str("a"));
  EXPECT_EQ(first->invalid().size(), 1u);
  // The first chunk took both bytes, 'a' as valid and FF as invalid, so nothing is left. Asking
  // twice shows that the end is lasting.
  EXPECT_TRUE(chunks.next().is_none());
  EXPECT_TRUE(chunks.next().is_none());
}

TEST(Utf8Chunks, GeneratedAgainstReference) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 3000; ++round) {
    // bytes has to stay alive through the comparison, as the view made from it does not own its
    // data. The fixed seed lets the round number identify a failing input.
    auto bytes = utf8_ref::generate(rng, 1 + rng() % 30);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_EQ(split(view), utf8_ref::chunks(bytes.data(), bytes.size())) << "round " << round;
  }
}

// Lossy display writes one U+FFFD per invalid part.
TEST(Utf8Chunks, LossyDisplay) {
  auto show = [](std::string_view bytes) { return std::string(kelp::format("{}", bytes).as_string_view()); };
  EXPECT_EQ(show("a\xE2\x82" "b"), "a\uFFFDb");
  EXPECT_EQ(show("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(show("\xF0\x9F\xA6"), "\uFFFD");
  // C3 needs a continuation byte, and 'x' is none, so it becomes one U+FFFD and 'x' is kept. The
  // width counts characters: two are shown and two spaces added. The text is already 4 bytes long,
  // so counting bytes would add no padding.
  EXPECT_EQ(std::string(kelp::format("{:>4}", std::string_view("\xC3x")).as_string_view()), "  \uFFFDx");
}

}  // namespace
