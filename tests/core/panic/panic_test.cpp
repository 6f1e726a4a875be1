// The core panic entry points reach the handler with message and location.
#include <gtest/gtest.h>

#include <kelp/panic/location.hpp>
#include <kelp/panic/panic_info.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

#include "support/panic_capture.hpp"

namespace {

using namespace kelp::literals;

// Drives panic functions, KELP_ASSERT and the Option accessors into failure and compares the
// resulting messages. Panics that can be caught go through the shared capture macros, while the
// ones that end the process need death tests. The last test checks the caller location by itself,
// without a panic.
TEST(Panic, MessageAndCallerLocation) {
  KELP_EXPECT_PANIC_HERE(kelp::panicking::panic("boom"), "boom");
  int x = 7;
  KELP_EXPECT_PANIC_HERE(kelp::panicking::panic_fmt(kelp::format_args("x = {}"_f, x)), "x = 7");
  KELP_EXPECT_PANIC(kelp::panicking::panic_bounds_check(5, 3), "index out of bounds: the len is 3 but the index is 5");
  KELP_EXPECT_PANIC(KELP_ASSERT(x == 8), "assertion failed: x == 8");
}

TEST(Panic, NoUnwindPanicsReportTheLibraryLocation) {
  // The digit patterns leave line and column open, so edits to the library source do not break the
  // match.
  EXPECT_DEATH(kelp::panicking::panic_cannot_unwind(),
               "panicked at library/core/src/panicking.cpp:[0-9]+:[0-9]+:\npanic in a function that cannot unwind");
  EXPECT_DEATH(kelp::panicking::panic_in_cleanup(), "panic in a destructor during cleanup");
}

TEST(Panic, OptionUnwrap) {
  kelp::Option<int> none;
  KELP_EXPECT_PANIC_HERE((void)none.unwrap(), "called `Option::unwrap()` on a `None` value");
  kelp::Option<int> some = 4;
  EXPECT_EQ(some.unwrap(), 4);
  KELP_EXPECT_PANIC((void)none.expect("needed a value"), "needed a value");
}

TEST(Location, CallerIsTheCallSite) {
  // A default argument is evaluated where the function is called, so caller() yields the line of
  // the here() call and not the line of this lambda.
  auto here = [](kelp::panic::Location loc = kelp::panic::Location::caller()) { return loc; };
  auto loc = here();
  // Must stay directly below the here() call, because the expected line is computed as one less
  // than its own.
  int line = __LINE__ - 1;
  EXPECT_EQ(loc.file(), kelp::Str("tests/core/panic/panic_test.cpp"));
  EXPECT_EQ(loc.line(), static_cast<std::uint32_t>(line));
  EXPECT_GT(loc.column(), 0u);
}

}  // namespace
