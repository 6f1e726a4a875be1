// Debug of text, characters, truth values and the standard containers.
#include <gtest/gtest.h>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/builder.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug.hpp>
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

#include <array>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace {

using kelp::Str;

// Returns a copy because the argument is usually a temporary String; a view into it would dangle
// once the comparison needs it.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(Debug, Characters) {
  struct Case {
    char32_t c;
    const char* want;
  };
  const Case cases[] = {
      {U'a', "'a'"},
      {U'\'', "'\\''"},
      {U'"', "'\"'"},
      {U'\\', "'\\\\'"},
      {U'\n', "'\\n'"},
      {U'\0', "'\\0'"},
      {0x301, "'\\u{301}'"},  // a grapheme extender alone
      {0xA0, "'\\u{a0}'"},    // not printable
      {U'é', "'é'"},
      {U'🦀', "'🦀'"},
      // Not scalar values: shown as U+FFFD, as in Display.
      {0xD800, "'\uFFFD'"},
      {0x110000, "'\uFFFD'"},
  };
  // The failing case is labelled by its number: C++20 deletes the char32_t overload of operator<<
  // for narrow streams, and several of these characters could not be read in a log anyway.
  for (const auto& c : cases) EXPECT_EQ(S(kelp::format("{:?}", c.c)), c.want) << static_cast<std::uint32_t>(c.c);
  EXPECT_EQ(S(kelp::format("{:?}", 'a')), "'a'");
  EXPECT_EQ(S(kelp::format("{:?}", '\t')), "'\\t'");
  // 0xC3 opens a two-byte UTF-8 sequence, so a single char holding it is no character and shows as
  // U+FFFD. The same kind of byte inside a string shows as \xNN instead.
  EXPECT_EQ(S(kelp::format("{:?}", static_cast<char>(0xC3))), "'\uFFFD'");
}

TEST(Debug, Strings) {
  struct Case {
    Str text;
    const char* want;
  };
  // Only the double quote is escaped here, while the character form escapes only the single one.
  // The last rows place special bytes around sixteen-byte boundaries: the inner quote is at byte
  // 16, the first é fills bytes 15 and 16, the U+00A0 after it fills bytes 31 and 32, and the
  // final 0x7F is byte 31. A block scan that loses its place at an edge fails one of them.
  const Case cases[] = {
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"it's", "\"it's\""},
      {"line\n", "\"line\\n\""},
      {"tab\there\r\n", "\"tab\\there\\r\\n\""},
      {"nul\0!", "\"nul\\0!\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"e\u0301", "\"e\\u{301}\""},
      {"\x7F\x1B", "\"\\u{7f}\\u{1b}\""},
      {"héllo wörld 🦀", "\"héllo wörld 🦀\""},
      {"\u00A0\u2028\uFEFF", "\"\\u{a0}\\u{2028}\\u{feff}\""},
      // Long plain runs are skipped sixteen bytes at a time; escapes around that.
      {"0123456789abcdef\"0123456789abcdef", "\"0123456789abcdef\\\"0123456789abcdef\""},
      {"01234567\\", "\"01234567\\\\\""},
      {"0123456\n89abcdef", "\"0123456\\n89abcdef\""},
      {"0123456789abcdeé0123456789abcd\u00A0", "\"0123456789abcdeé0123456789abcd\\u{a0}\""},
      {"0123456789abcdef0123456789abcde\x7F", "\"0123456789abcdef0123456789abcde\\u{7f}\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(kelp::format("{:?}", c.text)), c.want) << std::string(c.text);
    // The same text also goes through the owning String and both standard string types, which must
    // give exactly what Str gives, including for the row with a NUL in the middle.
    kelp::String owned;
    owned.push_str(c.text);
    EXPECT_EQ(S(kelp::format("{:?}", owned)), c.want);
    EXPECT_EQ(S(kelp::format("{:?}", std::string(c.text))), c.want);
    EXPECT_EQ(S(kelp::format("{:?}", std::string_view(c.text))), c.want);
  }
  EXPECT_EQ(S(kelp::format("{:?}", "literal\n")), "\"literal\\n\"");
  // A pointer carries no array length, unlike the literal above, so here the text ends at its
  // terminator.
  const char* p = "c\"str";
  EXPECT_EQ(S(kelp::format("{:?}", p)), "\"c\\\"str\"");
  // Bytes that are not UTF-8 show as \xNN.
  EXPECT_EQ(S(kelp::format("{:?}", std::string_view("a\xFF" "b\xE2\x82"))), "\"a\\xFFb\\xE2\\x82\"");
  // Padding does not apply to quoted text.
  EXPECT_EQ(S(kelp::format("{:>8?}", Str("a"))), "\"a\"");
}

TEST(Debug, BoolAndUnit) {
  EXPECT_EQ(S(kelp::format("{:?}", true)), "true");
  // Width does apply to truth values and the unit: "false" has five characters, so a width of 7
  // puts two spaces in front.
  EXPECT_EQ(S(kelp::format("{:>7?}", false)), "  false");
  EXPECT_EQ(S(kelp::format("{:?}", std::monostate{})), "()");
  EXPECT_EQ(S(kelp::format("{:>4?}", std::tuple<>{})), "  ()");
}

TEST(Debug, Containers) {
  std::array<int, 3> a{1, 2, 3};
  // Passed as an array, not as a pointer, so the element count of 2 is still known from its type.
  int c_array[] = {4, 5};
  std::vector<Str> v{"x", "y\n"};
  kelp::Vec<char32_t> kv;
  kv.push(U'a');
  EXPECT_EQ(S(kelp::format("{:?}", a)), "[1, 2, 3]");
  EXPECT_EQ(S(kelp::format("{:?}", std::span<const int>(a))), "[1, 2, 3]");
  EXPECT_EQ(S(kelp::format("{:?}", c_array)), "[4, 5]");
  EXPECT_EQ(S(kelp::format("{:?}", v)), "[\"x\", \"y\\n\"]");
  EXPECT_EQ(S(kelp::format("{:?}", kv)), "['a']");
  EXPECT_EQ(S(kelp::format("{:?}", std::vector<int>{})), "[]");
  EXPECT_EQ(S(kelp::format("{:?}", std::optional<int>(5))), "Some(5)");
  EXPECT_EQ(S(kelp::format("{:?}", std::optional<int>())), "None");
  EXPECT_EQ(S(kelp::format("{:?}", kelp::Option<Str>(Str("s")))), "Some(\"s\")");
  EXPECT_EQ(S(kelp::format("{:?}", kelp::Option<int>())), "None");
  EXPECT_EQ(S(kelp::format("{:?}", std::pair<int, char32_t>(1, U'x'))), "(1, 'x')");
  // The comma after a single element tells a one-element tuple from a value in parentheses.
  EXPECT_EQ(S(kelp::format("{:?}", std::tuple<int>(5))), "(5,)");
  EXPECT_EQ(S(kelp::format("{:?}", std::tuple<int, bool, Str>(1, true, Str("t")))), "(1, true, \"t\")");
  // The # form puts each element on its own line, indented by four spaces and followed by a comma.
  // Nesting adds up: in the next check the 7 sits eight spaces in, four for Some and four for the
  // array.
  EXPECT_EQ(S(kelp::format("{:#?}", std::tuple<int>(5))), "(\n    5,\n)");
  EXPECT_EQ(S(kelp::format("{:#?}", std::optional<std::array<int, 1>>(std::array<int, 1>{7}))),
            "Some(\n    [\n        7,\n    ],\n)");
  // The x flag reaches the elements, not just the list: 255 becomes ff and 16 becomes 10, with no
  // 0x prefix.
  EXPECT_EQ(S(kelp::format("{:x?}", std::vector<int>{255, 16})), "[ff, 10]");
}

// A sink that records each write separately.
class Recorder final : public kelp::fmt::Write {
 public:
  // Each call becomes one entry holding its own copy of the bytes, so the tests can check where
  // the output was split and not just what it says.
  kelp::fmt::Result write_str(Str s) override {
    writes.emplace_back(s.as_string_view());
    return kelp::fmt::Result::ok();
  }
  std::vector<std::string> writes;
};

// The quotes, short runs and escapes join in few writes; a long run goes
// out whole.
TEST(Debug, RunsAndEscapesAreWrittenInFewWrites) {
  {
    Recorder r;
    kelp::fmt::Formatter f(r, {});
    ASSERT_TRUE(kelp::fmt::debug_str("first run\nsecond run é 🦀\u0301", f).is_ok());
    // A single entry means that both quotes, both runs and both escapes reached the sink in one
    // call.
    const std::vector<std::string> want = {"\"first run\\nsecond run é 🦀\\u{301}\""};
    EXPECT_EQ(r.writes, want);
  }
  {
    // A thousand controls: one write per character before.
    const std::string controls(1000, '\x01');
    Recorder r;
    kelp::fmt::Formatter f(r, {});
    ASSERT_TRUE(kelp::fmt::debug_str(Str::from_utf8_unchecked(controls.data(), controls.size()), f).is_ok());
    std::string joined, want = "\"";
    // Where the output is split is left open here, so the content is checked on the joined pieces
    // and the number of writes separately.
    for (const std::string& w : r.writes) joined += w;
    for (int i = 0; i < 1000; ++i) want += "\\u{1}";
    want += "\"";
    EXPECT_EQ(joined, want);
    EXPECT_LE(r.writes.size(), 25u);
  }
  {
    const std::string text = "\t" + std::string(1000, 'a') + "\t";
    Recorder r;
    kelp::fmt::Formatter f(r, {});
    ASSERT_TRUE(kelp::fmt::debug_str(Str::from_utf8_unchecked(text.data(), text.size()), f).is_ok());
    // The short pieces beside the long run are still joined: each quote shares a write with the
    // tab escape next to it, giving three writes where five pieces exist.
    const std::vector<std::string> want = {"\"\\t", std::string(1000, 'a'), "\\t\""};
    EXPECT_EQ(r.writes, want);
  }
  {
    Recorder r;
    kelp::fmt::Formatter f(r, {});
    ASSERT_TRUE(kelp::fmt::debug_char(U'\n', f).is_ok());
    EXPECT_EQ(r.writes, std::vector<std::string>{"'\\n'"});
  }
}

}  // namespace
