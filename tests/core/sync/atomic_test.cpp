/*
 * Checks the wrapper Atomic against worked-out values, against std::atomic and under four threads.
 * The single-threaded tests look at what each operation returns as well as what it stores, so a
 * wrong return value shows even where the final value is right. A seeded run then applies one
 * random sequence to both kinds of atomic and compares them after each step, and the last test
 * looks for lost updates. The two objects at namespace scope are only read, so the tests can run
 * in any order.
 */
#include <kelp/detail/atomic.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using kelp::detail::Atomic;
using kelp::detail::MemoryOrder;

// constinit fails the build if this needs run-time initialization, so the value is in place before
// any dynamic initializer can read it.
constinit Atomic<std::uint64_t> constant_initialized{42};
constinit Atomic<int*> null_pointer;

static_assert(sizeof(Atomic<std::uint8_t>) == 1 && alignof(Atomic<std::uint16_t>) == 2);
static_assert(sizeof(Atomic<std::int64_t>) == 8 && alignof(Atomic<std::int64_t>) == 8);
static_assert(std::is_standard_layout_v<Atomic<bool>>);

TEST(Atomic, ConstantInitializedStatics) {
  EXPECT_EQ(constant_initialized.load(), 42u);
  EXPECT_EQ(null_pointer.load(MemoryOrder::Relaxed), nullptr);
  // The word is the object itself: the futex system call is handed its address.
  EXPECT_EQ(static_cast<const void*>(constant_initialized.address()), static_cast<const void*>(&constant_initialized));
}

TEST(Atomic, ReadModifyWriteReturnsThePreviousValue) {
  Atomic<std::uint32_t> a{0xF0};
  // Each result is the value the line before left behind: 0xF0, 0x100, 0xE0, 0xEF, 0x2C, 0xD3.
  EXPECT_EQ(a.fetch_add(0x10, MemoryOrder::Relaxed), 0xF0u);
  EXPECT_EQ(a.fetch_sub(0x20, MemoryOrder::AcqRel), 0x100u);
  EXPECT_EQ(a.fetch_or(0x0F, MemoryOrder::Release), 0xE0u);
  EXPECT_EQ(a.fetch_and(0x3C, MemoryOrder::Acquire), 0xEFu);
  EXPECT_EQ(a.fetch_xor(0xFF), 0x2Cu);
  EXPECT_EQ(a.exchange(7), 0xD3u);
  EXPECT_EQ(a.load(MemoryOrder::Acquire), 7u);
  // Unsigned arithmetic wraps.
  a.store(0, MemoryOrder::Release);
  EXPECT_EQ(a.fetch_sub(1), 0u);
  EXPECT_EQ(a.load(), UINT32_MAX);
  a = 5;
  EXPECT_EQ(a.load(), 5u);
}

TEST(Atomic, CompareExchangeUpdatesExpectedOnFailure) {
  Atomic<std::int64_t> a{-3};
  std::int64_t expected = 4;
  EXPECT_FALSE(a.compare_exchange_strong(expected, 9, MemoryOrder::Acquire, MemoryOrder::Relaxed));
  // The failed call wrote the stored -3 into expected, which is why the next call succeeds without
  // a fresh load.
  EXPECT_EQ(expected, -3);
  EXPECT_TRUE(a.compare_exchange_strong(expected, 9, MemoryOrder::AcqRel));
  EXPECT_EQ(a.load(), 9);
  // The weak form may fail spuriously: loop as callers do.
  expected = 9;
  while (!a.compare_exchange_weak(expected, 10, MemoryOrder::Release)) ASSERT_EQ(expected, 9);
  EXPECT_EQ(a.load(), 10);
}

TEST(Atomic, BoolAndPointers) {
  Atomic<bool> flag{false};
  EXPECT_FALSE(flag.exchange(true, MemoryOrder::AcqRel));
  bool expected = false;
  EXPECT_FALSE(flag.compare_exchange_strong(expected, false));
  EXPECT_TRUE(expected);

  int xs[4] = {0, 1, 2, 3};
  Atomic<int*> p{xs};
  // Pointer arithmetic counts elements, not bytes.
  EXPECT_EQ(p.fetch_add(3), xs);
  EXPECT_EQ(p.load(), xs + 3);
  EXPECT_EQ(p.fetch_sub(2), xs + 3);
  EXPECT_EQ(*p.load(), 1);
}

// The same random sequence of operations on std::atomic and on Atomic gives
// the same results.
TEST(Atomic, AgreesWithStdAtomic) {
  std::mt19937 rng(20261221);
  Atomic<std::uint16_t> ours{0};
  std::atomic<std::uint16_t> peer{0};
  for (int i = 0; i < 5000; ++i) {
    const auto v = static_cast<std::uint16_t>(rng());
    std::uint16_t a = 0, b = 0;
    switch (rng() % 7) {
      case 0: a = ours.fetch_add(v), b = peer.fetch_add(v); break;
      case 1: a = ours.fetch_sub(v), b = peer.fetch_sub(v); break;
      case 2: a = ours.fetch_and(v), b = peer.fetch_and(v); break;
      case 3: a = ours.fetch_or(v), b = peer.fetch_or(v); break;
      case 4: a = ours.fetch_xor(v), b = peer.fetch_xor(v); break;
      case 5: a = ours.exchange(v), b = peer.exchange(v); break;
      default: {
        // A random 16-bit guess would hardly ever match, so about half the rounds expect the
        // current value and take the success path.
        std::uint16_t ea = (rng() & 1) ? ours.load() : v, eb = ea;
        const bool ra = ours.compare_exchange_strong(ea, v), rb = peer.compare_exchange_strong(eb, v);
        ASSERT_EQ(ra, rb);
        // The expected values after the call are compared too: the old value is written there on
        // failure.
        a = ea, b = eb;
      }
    }
    ASSERT_EQ(a, b) << "step " << i;
    ASSERT_EQ(ours.load(), peer.load()) << "step " << i;
  }
}

TEST(Atomic, ConcurrentIncrementsAreNotLost) {
  Atomic<std::uint64_t> counter{0};
  Atomic<std::uint32_t> flag_word{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      // Relaxed is enough because the count needs only atomicity; join makes the increments
      // visible to the load below.
      for (int i = 0; i < 10000; ++i) counter.fetch_add(1, MemoryOrder::Relaxed);
      flag_word.fetch_or(1u, MemoryOrder::Release);
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(counter.load(), 40000u);
  EXPECT_EQ(flag_word.load(MemoryOrder::Acquire), 1u);
}

}  // namespace
