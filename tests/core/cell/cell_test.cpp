// The single-threaded once-cells: OnceCell and LazyCell.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <kelp/cell/lazy_cell.hpp>
#include <kelp/cell/once_cell.hpp>

#include "support/panic_capture.hpp"

namespace {

TEST(OnceCell, InitSetTake) {
  kelp::cell::OnceCell<std::string> c;
  EXPECT_EQ(c.get(), nullptr);
  // The closure runs only while the cell is empty, so the second call below keeps "a" and drops
  // its own "b".
  EXPECT_EQ(c.get_or_init([] { return std::string("a"); }), "a");
  EXPECT_EQ(c.get_or_init([] { return std::string("b"); }), "a");
  // A full cell refuses the new value and hands it back in the error, so "c" is not lost.
  auto r = c.set("c");
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error(), "c");
  // Taking the value leaves the cell empty, which is why the next set succeeds.
  EXPECT_EQ(*c.take(), "a");
  EXPECT_TRUE(c.set("d").is_ok());
  EXPECT_EQ(*c.get(), "d");
}

TEST(OnceCell, FillingTheCellDuringItsOwnInitPanics) {
  kelp::cell::OnceCell<int> c;
  // By the time this closure returns 2, its own set has stored 1, so get_or_init finds the slot
  // taken and panics.
  auto fills_it_first = [&] {
    (void)c.set(1);
    return 2;
  };
  KELP_EXPECT_PANIC((void)c.get_or_init(fills_it_first), "reentrant init");
}

TEST(LazyCell, ComputesOnce) {
  int calls = 0;
  auto f = [&calls] {
    ++calls;
    return 42;
  };
  kelp::cell::LazyCell<int, decltype(f)> c(f);
  EXPECT_EQ(c.get(), nullptr);
  EXPECT_EQ(*c, 42);
  EXPECT_EQ(c.force(), 42);
  EXPECT_EQ(calls, 1);
}

TEST(LazyCell, AThrowingInitialiserPoisons) {
  kelp::cell::LazyCell<int> c([]() -> int { throw std::runtime_error("x"); });
  EXPECT_THROW((void)c.force(), std::runtime_error);
  // The second force reports the poisoning instead of running the initialiser again.
  KELP_EXPECT_PANIC((void)c.force(), "LazyCell instance has previously been poisoned");
}

}  // namespace
