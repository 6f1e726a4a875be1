// The bytes the compile-time builder produces, and the argument entries.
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

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kelp::literals;
using kelp::fmt::Kind;

template <class... A>
using FS64 = kelp::fmt::detail::FormatString64<A...>;
template <class... A>
using FS256 = kelp::fmt::detail::FormatString256<A...>;
template <class... A>
using FS1K = kelp::fmt::detail::FormatString1K<A...>;

std::vector<std::uint8_t> bytes_of(const auto& fs) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < fs.len(); ++i) out.push_back(fs.byte(i));
  return out;
}

std::vector<std::uint8_t> hex(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// Bytes `head`, then the text, then `tail`.
std::vector<std::uint8_t> lit(std::initializer_list<int> head, const char* text, std::initializer_list<int> tail) {
  std::vector<std::uint8_t> out(head.begin(), head.end());
  for (const char* p = text; *p; ++p) out.push_back(static_cast<std::uint8_t>(*p));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(TemplateBytes, WorkedEncodings) {
  auto memory = lit({0x15}, "memory allocation of ", {0xC0, 0x0D});
  for (char c : std::string(" bytes failed")) memory.push_back(static_cast<std::uint8_t>(c));
  memory.push_back(0);
  EXPECT_EQ(bytes_of(FS256<unsigned>("memory allocation of {} bytes failed")), memory);
  EXPECT_EQ(bytes_of(FS64<unsigned>("{:#x}")), hex({0xC1, 0x20, 0x00, 0x80, 0x60, 0x00}));
  EXPECT_EQ(bytes_of(FS64<unsigned>("0x{:04x}")),
            lit({0x02}, "0x", {0xC3, 0x20, 0x00, 0x00, 0x69, 0x04, 0x00, 0x00}));
  EXPECT_EQ(bytes_of(FS64<unsigned>("{:4}: ")),
            lit({0xC3, 0x20, 0x00, 0x00, 0x68, 0x04, 0x00, 0x02}, ": ", {0x00}));
  EXPECT_EQ(bytes_of(FS64<unsigned, unsigned>("{:1$}")), hex({0xD3, 0x20, 0x00, 0x00, 0x68, 0x01, 0x00, 0x00}));
  EXPECT_EQ(bytes_of(FS64<unsigned, unsigned>(".{:0<1$}")),
            lit({0x01}, ".", {0xD3, 0x30, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00}));
  EXPECT_EQ(bytes_of(FS64<unsigned>("TypeId({:#034x})")),
            lit({0x07}, "TypeId(", {0xC3, 0x20, 0x00, 0x80, 0x69, 0x22, 0x00, 0x01, ')', 0x00}));
}

TEST(TemplateBytes, StaticFormMatchesInlineForm) {
  const auto& s = kelp::fmt::detail::static_template<"TypeId({:#034x})">;
  EXPECT_EQ(std::vector<std::uint8_t>(s.bytes, s.bytes + sizeof s.bytes),
            bytes_of(FS64<unsigned>("TypeId({:#034x})")));
}

TEST(TemplateBytes, ReusedArgumentGetsOneEntryPerKind) {
  // "{0} {0:x}": two entries (Display, LowerHex of argument 0); the second
  // placeholder names entry 1 explicitly.
  FS64<unsigned> fs("{0} {0:x}");
  EXPECT_EQ(bytes_of(fs), hex({0xC0, 0x01, ' ', 0xC8, 0x01, 0x00, 0x00}));
  ASSERT_EQ(fs.entry_count(), 2u);
  EXPECT_EQ(fs.entry(0).arg, 0);
  EXPECT_EQ(fs.entry(0).kind, Kind::Display);
  EXPECT_EQ(fs.entry(1).arg, 0);
  EXPECT_EQ(fs.entry(1).kind, Kind::LowerHex);

  // The same (argument, kind) twice shares one entry.
  FS64<unsigned> same("{0}{0}");
  EXPECT_EQ(same.entry_count(), 1u);
  EXPECT_EQ(bytes_of(same), hex({0xC0, 0xC8, 0x00, 0x00, 0x00}));

  unsigned v = 255;
  EXPECT_EQ(kelp::format("{0} {0:x} {0:#b}", v).as_string_view(), "255 ff 0b11111111");
}

TEST(TemplateBytes, CountEntries) {
  // Width from argument 1 and precision from argument 2, value argument 0.
  FS64<unsigned, unsigned, unsigned> fs("{:1$.2$}");
  ASSERT_EQ(fs.entry_count(), 3u);
  EXPECT_FALSE(fs.entry(0).is_count);
  EXPECT_TRUE(fs.entry(1).is_count);
  EXPECT_EQ(fs.entry(1).arg, 1);
  EXPECT_TRUE(fs.entry(2).is_count);
  EXPECT_EQ(fs.entry(2).arg, 2);
  EXPECT_EQ(bytes_of(fs), hex({0xF7, 0x20, 0x00, 0x00, 0x78, 0x01, 0x00, 0x02, 0x00, 0x00}));

  // ".*" takes the precision from the next argument, then the value: the
  // value (argument 1) comes first among the entries.
  FS64<unsigned, kelp::Str> star("{:.*}");
  ASSERT_EQ(star.entry_count(), 2u);
  EXPECT_EQ(star.entry(0).arg, 1);
  EXPECT_FALSE(star.entry(0).is_count);
  EXPECT_EQ(star.entry(1).arg, 0);
  EXPECT_TRUE(star.entry(1).is_count);
  EXPECT_EQ(bytes_of(star), hex({0xED, 0x20, 0x00, 0x00, 0x70, 0x01, 0x00, 0x00, 0x00, 0x00}));

  // One count entry per argument, however often it is used.
  FS64<unsigned, unsigned, unsigned> twice("{0:2$}{1:2$}");
  EXPECT_EQ(twice.entry_count(), 3u);
}

TEST(TemplateBytes, LiteralItems) {
  // Escaped braces stand once; a message without placeholders is plain text.
  FS64<> plain("a{{b}}c");
  ASSERT_TRUE(plain.is_plain());
  auto text = bytes_of(plain);
  EXPECT_EQ(std::string(text.begin(), text.end()), "a{b}c");

  EXPECT_EQ(bytes_of(FS64<unsigned>("{{{}}}")), hex({0x01, '{', 0xC0, 0x01, '}', 0x00}));

  // Up to 127 bytes in the short form, longer ones in the u16-length form.
  auto b = bytes_of(FS1K<unsigned>(
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx{}"));
  ASSERT_EQ(b.size(), 3u + 200u + 2u);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 200);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[203], 0xC0);
  EXPECT_EQ(b[204], 0x00);

  auto short127 = bytes_of(FS1K<unsigned>(
      "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"
      "yyyyyyyyyyyyyyyyyyyyyyyyyyy{}"));
  EXPECT_EQ(short127[0], 127);
  EXPECT_EQ(short127[128], 0xC0);
}

TEST(TemplateBytes, LongLiteralsSplitOnCharacterBoundaries) {
  // The builder also runs at run time, which lets a test feed it 70000 bytes.
  static std::string src;
  src.clear();
  for (int i = 0; i < 70000 / 2; ++i) src += "\xC3\xA9";  // 'é'
  src += "{}";
  using Out = kelp::fmt::detail::Compiled<3 * 70002 + 2, 2>;
  static Out out;
  kelp::fmt::detail::ArgInfo info{1, false};
  kelp::fmt::detail::compile(src.data(), src.size(), out, &info, 1);
  ASSERT_EQ(out.bytes[0], 0x80);
  std::size_t first = out.bytes[1] | (out.bytes[2] << 8);
  EXPECT_EQ(first, 65534u);  // 65535 would split an 'é'
  std::size_t at = 3 + first;
  ASSERT_EQ(out.bytes[at], 0x80);
  std::size_t second = out.bytes[at + 1] | (out.bytes[at + 2] << 8);
  EXPECT_EQ(first + second, 70000u);
  EXPECT_EQ(out.bytes[at + 3 + second], 0xC0);
}

TEST(TemplateBytes, OptionsWord) {
  struct Case {
    std::vector<std::uint8_t> got;
    std::uint32_t flags;
  };
  auto flags_of = [](const std::vector<std::uint8_t>& b) {
    return static_cast<std::uint32_t>(b[1] | (b[2] << 8) | (b[3] << 16) | (std::uint32_t{b[4]} << 24));
  };
  const Case cases[] = {
      {bytes_of(FS64<unsigned>("{:+}")), 0x60200020},  {bytes_of(FS64<unsigned>("{:-}")), 0x60400020},
      {bytes_of(FS64<unsigned>("{:<}")), 0x00000020},  {bytes_of(FS64<unsigned>("{:>}")), 0x20000020},
      {bytes_of(FS64<unsigned>("{:^}")), 0x40000020},  {bytes_of(FS64<unsigned>("{:*^}")), 0x4000002A},
      {bytes_of(FS64<unsigned>("{:é<}")), 0x000000E9}, {bytes_of(FS64<unsigned>("{:🦀>}")), 0x2001F980},
      {bytes_of(FS64<unsigned>("{:x?}")), 0x62000020}, {bytes_of(FS64<unsigned>("{:X?}")), 0x64000020},
      {bytes_of(FS64<unsigned>("{:#?}")), 0x60800020}, {bytes_of(FS64<unsigned>("{:0}")), 0x61000020},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    ASSERT_GE(c.got.size(), 5u);
    EXPECT_EQ(c.got[0], 0xC1);
    EXPECT_EQ(flags_of(c.got), c.flags);
  }
  // "{:0$}" is a width from argument 0 (its count entry is entry 1), not the
  // zero flag.
  EXPECT_EQ(bytes_of(FS64<unsigned>("{:0$}")), hex({0xD3, 0x20, 0x00, 0x00, 0x68, 0x01, 0x00, 0x00}));
}

TEST(TemplateBytes, ExplicitIndexMovesTheImplicitSequence) {
  kelp::Str a = "a", b = "b", c = "c";
  // {1} renders b; the next implicit placeholder continues from the first
  // implicit argument of the source, as the notation says.
  EXPECT_EQ(kelp::format("{1}{}{}{2}", a, b, c).as_string_view(), "babc");
}

// 10, 70 and 300 placeholders in one literal.
#define KELP_P10 "{}{}{}{}{}{}{}{}{}{}"
#define KELP_P70 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10
#define KELP_P100 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10 KELP_P10
#define KELP_P300 KELP_P100 KELP_P100 KELP_P100

std::string decimal_run(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::to_string(i);
  return out;
}

template <std::size_t... I>
std::vector<std::string> seventy(std::index_sequence<I...>) {
  const int v[] = {static_cast<int>(I)...};
  return {
      std::string(kelp::format(KELP_P70, v[I]...).as_string_view()),
      std::string(kelp::format(KELP_P70 ""_f, v[I]...).as_string_view()),
      // Explicit indices past 64, and a second kind of the last argument.
      std::string(kelp::format(KELP_P70 "|{69:x}|{65}|{64:>1$}", v[I]...).as_string_view()),
      std::string(kelp::format(KELP_P70 "|{69:x}|{65}|{64:>1$}"_f, v[I]...).as_string_view()),
  };
}

// Three hundred arguments through the inline form expand into a very large
// function: about a minute of code generation at -O2 and far more under the
// sanitizers' instrumentation, so the sanitised builds leave it to the others.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KELP_TEST_THREE_HUNDRED_ARGUMENTS 1
template <std::size_t... I>
std::vector<std::string> three_hundred(std::index_sequence<I...>) {
  const int v[] = {static_cast<int>(I)...};
  return {
      std::string(kelp::format(KELP_P300, v[I]...).as_string_view()),
      std::string(kelp::format(KELP_P300 ""_f, v[I]...).as_string_view()),
      std::string(kelp::format(KELP_P300 "{299:#x}", v[I]...).as_string_view()),
  };
}

#endif

TEST(TemplateBytes, MoreThanSixtyFourArguments) {
  // Argument indices are 16-bit: each argument is used, in both forms.
  auto r70 = seventy(std::make_index_sequence<70>{});
  EXPECT_EQ(r70[0], decimal_run(70));
  EXPECT_EQ(r70[1], decimal_run(70));
  EXPECT_EQ(r70[2], decimal_run(70) + "|45|65|64");
  EXPECT_EQ(r70[3], decimal_run(70) + "|45|65|64");
#if KELP_TEST_THREE_HUNDRED_ARGUMENTS
  auto r300 = three_hundred(std::make_index_sequence<300>{});
  EXPECT_EQ(r300[0], decimal_run(300));
  EXPECT_EQ(r300[1], decimal_run(300));
  EXPECT_EQ(r300[2], decimal_run(300) + "0x12b");
#endif
}

TEST(TemplateBytes, FrameHoldsTheEntriesTheTemplateUses) {
  // Entries for the (argument, kind) pairs used, not for every kind the
  // arguments support: three ints support 27 entries between them.
  static_assert(FS64<int, int, int>("{} {} {}").entry_count() == 3);
  // Three entries and one word of template bytes (8 bytes), in 16-byte units.
  static_assert(FS64<int, int, int>("{} {} {}").frame_units() == 4);
  static_assert(FS64<int, int>("{:1$}").frame_units() == 2 + 1);
  static_assert(FS64<unsigned>("{0} {0:x} {0:#b}").frame_units() == 3 + 1);
  static_assert(FS64<kelp::Str>("plain text").frame_units() == 0);
  // The type-level bound (for format_args) is capped by what a literal of
  // the tier's length can name: 20 source bytes hold at most 10 entries.
  static_assert(FS64<int, int, int>::ENTRY_SLOTS == 10);
  static_assert(FS256<int, int, int>::ENTRY_SLOTS == 27);
  int a = 1, b = 2, c = 3;
  static_assert(sizeof(decltype(kelp::format_args("{} {} {}", a, b, c))) <= 64 + 10 * 16 + 48);
  static_assert(sizeof(decltype(kelp::format_args("{} {} {}"_f, a, b, c))) == 3 * 16);
  EXPECT_EQ(std::string(kelp::format("{} {} {}", a, b, c).as_string_view()), "1 2 3");
}

}  // namespace
