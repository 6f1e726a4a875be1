// The front ends' format strings: fmt::FormatString for wrappers, the
// caller's location in the panics a call's arguments raise, and null C
// strings.
#include <gtest/gtest.h>

#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/builder.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/fmt/debug_containers.hpp>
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

#include "support/panic_capture.hpp"

namespace {

using namespace kelp::literals;
using kelp_test::At;

class Collector final : public kelp::fmt::Write {
 public:
  kelp::fmt::Result write_str(kelp::Str s) override {
    text.append(s.data(), s.len());
    return {};
  }
  std::string text;
};

// A logger as a user writes one: the format string is checked against the
// arguments where `log_line` is called.
template <class... Args>
std::string log_line(kelp::FormatString<Args...> f, Args&&... args) {
  kelp::String s = kelp::format(f, args...);
  return "[log] " + std::string(s.as_string_view());
}

template <class... Args>
std::string log_to_sink(kelp::fmt::FormatString<Args...> f, Args&&... args) {
  Collector c;
  EXPECT_TRUE(kelp::format_to(c, f, args...).is_ok());
  auto held = kelp::format_args(f, args...);
  EXPECT_TRUE(kelp::fmt::write(c, held.args()).is_ok());
  return c.text;
}

std::string view(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(FormatString, WrapperFormsEveryKindOfTemplate) {
  int n = 7;
  unsigned width = 6;
  kelp::Str name = "kelp";
  EXPECT_EQ(log_line("plain"), "[log] plain");
  EXPECT_EQ(log_line("{{escaped}}"), "[log] {escaped}");
  EXPECT_EQ(log_line("{}", n), "[log] 7");
  EXPECT_EQ(log_line("{} is {:>5}!", name, n), "[log] kelp is     7!");
  EXPECT_EQ(log_line("{0} {0:x} {0:#b}", 255), "[log] 255 ff 0b11111111");
  EXPECT_EQ(log_line("[{:>1$}]", n, width), "[log] [     7]");
  EXPECT_EQ(log_line("[{:.*}]", 2, name), "[log] [ke]");
  EXPECT_EQ(log_line("{}", "literal"), "[log] literal");
  // Rvalues and lvalues alike; the types are decayed.
  const int c = 3;
  EXPECT_EQ(log_line("{}{}{}", c, n, 9), "[log] 379");

  EXPECT_EQ(log_to_sink("{}-{:?}", n, name), "7-\"kelp\"7-\"kelp\"");
  EXPECT_EQ(log_to_sink("no arguments"), "no argumentsno arguments");
}

TEST(FormatString, WrapperTakesTheStaticForm) {
  int n = 7;
  EXPECT_EQ(log_line("{} and {:x}"_f, n, 255), "[log] 7 and ff");
  EXPECT_EQ(log_line("plain"_f), "[log] plain");
  EXPECT_EQ(log_line("{{x}}"_f), "[log] {x}");
  EXPECT_EQ(log_to_sink("<{:>3}>"_f, n), "<  7><  7>");
  // Longer than the 240 template bytes the inline storage holds: the `_f`
  // literal keeps its bytes in read-only storage.
  std::string want(600, 'x');
  EXPECT_EQ(log_line(
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx{}"_f,
                "xxxxxxxxxxxxxxxxxx"),
            "[log] " + want);
}

TEST(FormatString, WrapperTakesLongLiterals) {
  // 220 literal bytes and a placeholder: past the first inline tiers, within
  // the wrapper's storage.
  std::string want(220, 'y');
  EXPECT_EQ(log_line(
                "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"
                "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"
                "yyyyyyyyyyyyyyyyyyyyyyyyyyyy{}",
                'y'),
            "[log] " + want + "y");
}

TEST(FormatString, BothNamesAreOneType) {
  static_assert(std::is_same_v<kelp::FormatString<int, const kelp::Str&>, kelp::fmt::FormatString<int&, kelp::Str>>);
  // A wrapper's parameter is an ordinary object: it may be stored and used
  // again.
  kelp::FormatString<int> f = "<{}>";
  EXPECT_EQ(view(kelp::format(f, 1)), "<1>");
  EXPECT_EQ(view(kelp::format(f, 2)), "<2>");
}

TEST(FormatString, CountOutOfRangePanicsAtTheCallersLine) {
  int one = 1;
  int big = 70000, negative = -1;
  Collector sink;
  const char* message = "Formatting argument out of range";
  // The line of each call, not a line inside the library.
  kelp_test::expect_panics(__FILE__, {
      {__LINE__, At::this_line, message, [&] { (void)kelp::format("{:1$}", one, big); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format("{:.1$}", one, negative); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format_to(sink, "{:>.*}", negative, one); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format_args("{0:1$}{0:1$.1$}", one, big); }},
      {__LINE__, At::this_line, message, [&] { (void)log_line("{:1$}", one, big); }},
      // The `_f` literal cannot take a location with it; the message is the same.
      {__LINE__, At::anywhere, message, [&] { (void)kelp::format("{:1$}"_f, one, big); }},
  });
}

TEST(FormatString, NullCStringPanicsAtTheCallersLine) {
  const char* null = nullptr;
  char* mutable_null = nullptr;
  int n = 1;
  Collector sink;
  const char* message = "null pointer passed as a C string to formatting";
  kelp_test::expect_panics(__FILE__, {
      {__LINE__, At::this_line, message, [&] { (void)kelp::format("{}", null); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format("<{}>", null); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format("{:?}", mutable_null); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format("{1:>1$}{0}", null, n); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format_to(sink, "{}", null); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format_to(sink, "{} {}", n, null); }},
      {__LINE__, At::this_line, message, [&] { (void)kelp::format_args("{}", null); }},
      {__LINE__, At::this_line, message, [&] { (void)log_line("{}", null); }},
      {__LINE__, At::anywhere, message, [&] { (void)kelp::format("{}"_f, null); }},
      {__LINE__, At::anywhere, message, [&] { (void)kelp::format("{} {:?}"_f, n, null); }},
      // Reached without a front end (a user's own Display calling the trait).
      {__LINE__, At::anywhere, message, [&] {
         kelp::fmt::Formatter f(sink, kelp::fmt::FormattingOptions());
         (void)kelp::fmt::Display<const char*>::fmt(nullptr, f);
       }},
  });
}

TEST(FormatString, NullCStringAsPointerIsFine) {
  const char* null = nullptr;
  const char* text = "abc";
  EXPECT_EQ(view(kelp::format("{:p}", null)), "0x0");
  EXPECT_EQ(view(kelp::format("{:p}"_f, null)), "0x0");
  EXPECT_EQ(view(kelp::format("{0}", text)), "abc");
}

}  // namespace
