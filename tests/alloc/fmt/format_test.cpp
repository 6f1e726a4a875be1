// Formatting into a new String: the capacity estimate and the result.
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

#include "support/panic_capture.hpp"

namespace {

using namespace kelp::literals;

TEST(Format, CapacityEstimate) {
  int n = 3;
  struct Case {
    std::size_t got, want;
  };
  // The estimate adds up the literal text and doubles it when there are arguments: "items: " has 7
  // bytes and gives 14. Without arguments it is exact, 10 for "plain text". A template that opens
  // with a placeholder and has little literal text gives 0, as " items" with 6 bytes does, while
  // the 19 bytes of " sixteen bytes long" still count and give 38.
  const Case cases[] = {
      {kelp::fmt::estimated_capacity(kelp::format_args("{} items", n)), 0},
      {kelp::fmt::estimated_capacity(kelp::format_args("items: {}", n)), 14},
      {kelp::fmt::estimated_capacity(kelp::format_args("plain text")), 10},
      {kelp::fmt::estimated_capacity(kelp::format_args("{} sixteen bytes long", n)), 2 * 19},
      {kelp::fmt::estimated_capacity(kelp::format_args("{}", n)), 0},
      {kelp::fmt::estimated_capacity(kelp::format_args("{:>4}{:x}ab", n, n)), 0},
      {kelp::fmt::estimated_capacity(kelp::format_args(""_f)), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // The result "items: 3" has only 8 bytes, so the capacity of 14 shows that the estimate is kept
  // and not trimmed to the text.
  EXPECT_EQ(kelp::format("items: {}", n).capacity(), 14u);
  EXPECT_EQ(kelp::format("plain").capacity(), 5u);
}

TEST(Format, BothFormsAgree) {
  unsigned v = 255;
  kelp::Str name = "id";
  // The explicit index in {1:?} reuses v, which the second automatic placeholder has already
  // taken, so two arguments serve three placeholders.
  EXPECT_EQ(kelp::format("{:>8}|{:#x}|{1:?}", name, v), kelp::format("{:>8}|{:#x}|{1:?}"_f, name, v));
  EXPECT_EQ(kelp::format("{:>8}|{:#x}"_f, name, v).as_string_view(), "      id|0xff");
  EXPECT_EQ(kelp::format("{{{}}}"_f, 1).as_string_view(), "{1}");
  EXPECT_EQ(kelp::format("a{{b"_f).as_string_view(), "a{b");
}

// The static form inside a template (a literal operator that must be
// evaluated there too).
template <class T>
kelp::String bracketed(const T& v) {
  // v is passed twice because each automatic placeholder takes the next argument.
  return kelp::format("<{}|{:x}>"_f, v, v);
}

TEST(Format, StaticFormInsideTemplates) {
  EXPECT_EQ(bracketed(255u).as_string_view(), "<255|ff>");
  // A std::uint8_t must print as a number, 16 and hex 10, and not as a character.
  EXPECT_EQ(bracketed(static_cast<std::uint8_t>(16)).as_string_view(), "<16|10>");
}

// Returns the error without touching the value, which is why the entry below may carry a null
// pointer.
kelp::fmt::Result always_fails(const void*, kelp::fmt::Formatter&) { return kelp::fmt::Error{}; }

void format_with_failing_render() {
  const std::uint8_t tmpl[] = {0xC0, 0x00};
  kelp::fmt::ArgEntry e[] = {kelp::fmt::ArgEntry::from_value(nullptr, always_fails)};
  (void)kelp::fmt::format(kelp::fmt::Arguments::from_template(tmpl, e));
}

TEST(Format, FailingRenderPanics) {
  // The renderer fails by itself and writes nothing, so the String being written to reported no
  // error; that is the case this message describes.
  KELP_EXPECT_PANIC(format_with_failing_render(),
                    "a formatting trait implementation returned an error when the underlying stream did not: Error");
}

}  // namespace
