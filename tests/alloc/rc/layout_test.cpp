// The layout of the reference-counted boxes.
#include <gtest/gtest.h>

#include <kelp/rc/layout.hpp>
#include <kelp/fmt.hpp>
#include <kelp/sync/layout.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::alloc::Layout;

TEST(CountedBoxLayout, Cases) {
  struct Case {
    Layout value, box;
  };
  // The value starts at 16 rounded up to its alignment, and the total is rounded up to the larger
  // of 8 and that alignment. For {1, 32} that is 32 + 1 = 33, then 64. The last case is the
  // largest size that fits at alignment 8.
  const Case cases[] = {
      {{0, 1}, {16, 8}},      {{1, 1}, {24, 8}},        {{24, 8}, {40, 8}},     {{4, 4}, {24, 8}},
      {{16, 16}, {32, 16}},   {{1, 32}, {64, 32}},      {{8, 4096}, {8192, 4096}},
      {{(~std::size_t{0} >> 1) - 16 - 7, 8}, {(~std::size_t{0} >> 1) - 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value.size << "/" << c.value.align);
    EXPECT_EQ(kelp::rc::rc_inner_layout_for_value_layout(c.value), c.box);
    EXPECT_EQ(kelp::sync::arcinner_layout_for_value_layout(c.value), c.box);
  }
  EXPECT_EQ(kelp::rc::rc_inner_value_offset(64), 64u);
  EXPECT_EQ(kelp::rc::rc_inner_value_offset(4), 16u);
}

TEST(CountedBoxLayout, BeyondTheRulePanics) {
  // One byte more than the largest case above: rounding up to 8 now passes the maximum of ~0 >> 1.
  Layout big{(~std::size_t{0} >> 1) - 16 - 6, 8};
  KELP_EXPECT_PANIC((void)kelp::rc::rc_inner_layout_for_value_layout(big),
                    "called `Result::unwrap()` on an `Err` value: LayoutError");
  // Here adding the 16 bytes would already wrap around std::size_t.
  KELP_EXPECT_PANIC((void)kelp::sync::arcinner_layout_for_value_layout({~std::size_t{0} - 8, 1}),
                    "called `Result::unwrap()` on an `Err` value: LayoutError");
}

}  // namespace
