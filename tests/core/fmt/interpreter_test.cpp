// The template interpreter on hand-written templates and argument arrays.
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
#include <vector>

#include "support/panic_capture.hpp"

namespace {

using kelp::Str;
using kelp::fmt::ArgEntry;
using kelp::fmt::Arguments;
using kelp::fmt::Formatter;
using kelp::fmt::Result;

// Records every call so tests can see exactly what reached the sink.
class Recorder final : public kelp::fmt::Write {
 public:
  // fail_at is the zero-based position of the call that fails. The default of -1 matches no call,
  // so such a sink accepts everything.
  explicit Recorder(int fail_at = -1) : fail_at_(fail_at) {}
  Result write_str(Str s) override {
    // Recorded before the failure is decided, so the failing call is counted too.
    calls.emplace_back(s.data(), s.len());
    if (static_cast<int>(calls.size()) - 1 == fail_at_) return kelp::fmt::Error{};
    return Result::ok();
  }
  std::string joined() const {
    std::string out;
    for (const auto& c : calls) out += c;
    return out;
  }
  std::vector<std::string> calls;

 private:
  int fail_at_;
};

// The argument arrives as an untyped pointer, so an entry may pair this function only with the
// address of a Str; nothing checks that at run time. Using pad makes the placeholder's options
// apply.
Result render_name(const void* v, Formatter& f) { return f.pad(*static_cast<const Str*>(v)); }

// Shows the options the interpreter handed over.
Result render_options(const void*, Formatter& f) {
  auto& o = f.options();
  // Writing to the sink through a new format_to call gives these numbers options of their own; a
  // width of 7 is reported but does not pad the report.
  return kelp::format_to(f.sink(), "[{} w{} p{}]", o.flags(), o.width_field(), o.precision_field());
}

TEST(Interpreter, PlainTextCallsWriteStrOnce) {
  Recorder r;
  EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_str("")).is_ok());
  // Plain text is handed over in one call even when it is empty, whereas the empty template in the
  // next test makes no call at all.
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "");
}

TEST(Interpreter, EmptyTemplateWritesNothing) {
  Recorder r;
  const std::uint8_t tmpl[] = {0x00};
  // No entry array is needed, since a template without placeholders never reads one.
  EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_template(tmpl, nullptr)).is_ok());
  EXPECT_TRUE(r.calls.empty());
}

TEST(Interpreter, LiteralsAndImplicitSequence) {
  Str a = "a", b = "b", c = "c";
  ArgEntry e[] = {ArgEntry::from_value(&a, render_name), ArgEntry::from_value(&b, render_name),
                  ArgEntry::from_value(&c, render_name)};
  // Explicit index 1, then two implicit placeholders: b, c, then... only c
  // follows, so the template stops there.
  const std::uint8_t tmpl[] = {0xC8, 0x01, 0x00, 0x01, '-', 0xC0, 0x80, 0x02, 0x00, '+', '+', 0x00};
  Recorder r;
  EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_template(tmpl, e)).is_ok());
  // The implicit placeholder continues after the explicit index: b is entry 1, so c from entry 2
  // follows, and entry 0 is never rendered.
  EXPECT_EQ(r.joined(), "b-c++");
}

TEST(Interpreter, CountsComeFromEntries) {
  Str a = "x";
  ArgEntry e[] = {ArgEntry::from_value(&a, render_options), ArgEntry::from_count(7), ArgEntry::from_count(3)};
  // Width from entry 1, precision from entry 2.
  const std::uint8_t tmpl[] = {0xF7, 0x20, 0x00, 0x00, 0x78, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
  Recorder r;
  EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_template(tmpl, e)).is_ok());
  // The flags are printed with a plain placeholder and so in decimal, hence to_string on the hex
  // constant.
  EXPECT_EQ(r.joined(), "[" + std::to_string(0x78000020u) + " w7 p3]");
}

TEST(Interpreter, DefaultPlaceholderGetsDefaultOptions) {
  Str a = "x";
  ArgEntry e[] = {ArgEntry::from_value(&a, render_options)};
  const std::uint8_t tmpl[] = {0xC0, 0x00};
  Recorder r;
  EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_template(tmpl, e)).is_ok());
  // The default flags are not zero, although width and precision are: the expected text is
  // [1610612768 w0 p0].
  EXPECT_EQ(r.joined(), "[" + std::to_string(0x60000020u) + " w0 p0]");
}

TEST(Interpreter, FailingSinkStopsAtOnce) {
  Str a = "a";
  ArgEntry e[] = {ArgEntry::from_value(&a, render_name)};
  const std::uint8_t tmpl[] = {0x01, '1', 0xC0, 0x01, '2', 0xC0, 0x00};
  // The three positions fail the first literal, the first argument and the second literal in turn,
  // so errors from the interpreter's own writes and from a rendering function both have to end the
  // run.
  for (int fail_at = 0; fail_at < 3; ++fail_at) {
    SCOPED_TRACE(fail_at);
    Recorder r(fail_at);
    EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_template(tmpl, e)).is_err());
    // The failing call must be the last one: failing at position 1 leaves two recorded calls.
    EXPECT_EQ(r.calls.size(), static_cast<std::size_t>(fail_at + 1));
  }
}

TEST(Interpreter, NestedTemplatesKeepTheirOwnCounter) {
  // A rendering function that formats a nested message with two arguments.
  struct Pair {
    int x, y;
  };
  // The lambda captures nothing, so it converts to a plain function pointer and can stand in an
  // entry as render_name does.
  auto render_pair = [](const void* v, Formatter& f) -> Result {
    const auto& p = *static_cast<const Pair*>(v);
    return kelp::format_to(f.sink(), "({}, {})", p.x, p.y);
  };
  Pair p{1, 2}, q{3, 4};
  ArgEntry e[] = {ArgEntry::from_value(&p, render_pair), ArgEntry::from_value(&q, render_pair)};
  const std::uint8_t tmpl[] = {0xC0, 0x01, ' ', 0xC0, 0x00};
  Recorder r;
  EXPECT_TRUE(kelp::fmt::write(r, Arguments::from_template(tmpl, e)).is_ok());
  // The nested message uses two arguments of its own while the outer template is half done. If
  // both shared a counter, the second outer placeholder would no longer land on q.
  EXPECT_EQ(r.joined(), "(1, 2) (3, 4)");
}

TEST(Interpreter, ArgumentsDisplayIgnoresOptions) {
  int five = 5;
  // Kept in a named variable so that it is still alive when args is rendered below.
  auto inner = kelp::format_args("<{}>", five);
  Arguments args = inner.args();
  // The width of 10 adds no spaces to the three characters, and the debug form adds no quotes.
  // Using args twice also shows that rendering does not use it up.
  EXPECT_EQ(kelp::format("{:>10}|{:?}", args, args).as_string_view(), "<5>|<5>");
}

TEST(Interpreter, CountAboveLimitPanics) {
  // 65535 is the largest count accepted, so this is the first value past the limit.
  KELP_EXPECT_PANIC((void)ArgEntry::from_count(65536), "Formatting argument out of range");
  KELP_EXPECT_PANIC((void)kelp::format("{:1$}", 1, 70000), "Formatting argument out of range");
  // A negative count is refused as well, not wrapped round into a large width.
  KELP_EXPECT_PANIC((void)kelp::format("{:1$}", 1, -1), "Formatting argument out of range");
  // The limit itself is accepted and comes back unchanged.
  EXPECT_EQ(ArgEntry::from_count(65535).count(), 65535);
}

}  // namespace
