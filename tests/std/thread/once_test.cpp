// One-time initialisation (Once, OnceLock, LazyLock) with its state word,
// poisoning and races; the reentrant lock; the barrier.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sync/barrier.hpp>
#include <kelp/sync/lazy_lock.hpp>
#include <kelp/sync/once.hpp>
#include <kelp/sync/once_lock.hpp>
#include <kelp/sync/reentrant_lock.hpp>
#include <kelp/thread/spawn.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::sync::Once;
using kelp::sync::OnceState;
namespace raw = kelp::sys::sync::once::futex;

std::string s(const kelp::String& v) { return std::string(v.as_str().data(), v.as_str().len()); }
// Reads the state word itself, because is_completed() gives the same false for INCOMPLETE and for
// POISONED.
std::uint32_t word(const Once& o) { return o.raw().state.load(); }

TEST(Once, StatesAfterEachTransition) {
  Once o;
  EXPECT_EQ(word(o), raw::INCOMPLETE);
  EXPECT_FALSE(o.is_completed());
  int calls = 0;
  o.call_once([&] {
    // Checked from inside the initialiser, the one place where this thread can see RUNNING.
    EXPECT_EQ(word(o), raw::RUNNING);
    ++calls;
  });
  EXPECT_EQ(word(o), raw::COMPLETE);
  EXPECT_TRUE(o.is_completed());
  // From here on the Once is complete: neither the plain nor the forced call runs its callable,
  // and both waits return at once, so `calls` stays 1.
  o.call_once([&] { ++calls; });
  o.call_once_force([&](OnceState&) { ++calls; });
  o.wait();
  o.wait_force();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s(kelp::format("{:?}", o)), "Once { .. }");
}

TEST(Once, ThrowingInitialiserPoisonsAndForcedCallRecovers) {
  Once o;
  // The initialiser's own exception leaves call_once unchanged; the poisoning shows only in the
  // state word afterwards.
  EXPECT_THROW(o.call_once([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(word(o), raw::POISONED);
  bool saw_poison = false;
  // A forced call does run on a poisoned Once. It learns of the earlier failure through the
  // OnceState, and its normal return moves the word from POISONED to COMPLETE.
  o.call_once_force([&](OnceState& st) {
    saw_poison = st.is_poisoned();
    EXPECT_EQ(s(kelp::format("{:?}", st)), "OnceState { poisoned: true }");
  });
  EXPECT_TRUE(saw_poison);
  EXPECT_TRUE(o.is_completed());
}

TEST(Once, PoisonWithoutPanicThenForcedCall) {
  Once o;
  o.call_once_force([](OnceState& st) {
    EXPECT_EQ(s(kelp::format("{:?}", st)), "OnceState { poisoned: false }");
    // Makes the Once end up POISONED although the callable returns normally.
    st.poison();
  });
  EXPECT_EQ(word(o), raw::POISONED);
  EXPECT_FALSE(o.is_completed());
}

TEST(Once, PoisonedOncePanicsForPlainCallAndWait) {
  Once o;
  o.call_once_force([](OnceState& st) { st.poison(); });
  // Plain calls and waits refuse a poisoned Once. Neither panic clears the poison, as the state
  // word shows at the end.
  KELP_EXPECT_PANIC(o.call_once([] {}), "Once instance has previously been poisoned");
  KELP_EXPECT_PANIC(o.wait(), "Once instance has previously been poisoned");
  EXPECT_EQ(word(o), raw::POISONED);
}

TEST(Once, RacedBySixteenThreadsRunsOnceAndAllSeeTheWrite) {
  // Each round races on a fresh Once, since a completed one would no longer be contended.
  for (int round = 0; round < 20; ++round) {
    Once o;
    std::atomic<int> calls{0};
    // Deliberately not atomic: the threads may read it after call_once returns only because the
    // Once orders the initialiser's write before that return.
    int value = 0;
    std::atomic<int> seen{0};
    kelp::thread::scope([&](kelp::thread::Scope& sc) {
      for (int i = 0; i < 16; ++i)
        sc.spawn([&] {
          o.call_once([&] {
            calls.fetch_add(1);
            value = 42;
          });
          // Counts the threads that see the finished write. All 16 must, including those that
          // arrived while another thread was still running the initialiser.
          if (value == 42) seen.fetch_add(1);
        });
    });
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(seen.load(), 16);
    EXPECT_EQ(word(o), raw::COMPLETE);
  }
}

TEST(Once, WaitersSleepUntilCompletionAndWaitForceThroughPoison) {
  Once o;
  // Starts out poisoned, so that wait_force has to wait through the poison for a later completion,
  // where wait() would panic.
  o.call_once_force([](OnceState& st) { st.poison(); });
  std::atomic<int> woke{0};
  kelp::thread::scope([&](kelp::thread::Scope& sc) {
    for (int i = 0; i < 4; ++i)
      sc.spawn([&] {
        o.wait_force();
        woke.fetch_add(1);
      });
    // Let some waiters queue; whether they have does not change the result.
    kelp::thread::yield_now();
    // Has to happen inside the scope: the scope joins the four waiters at its end, and without
    // this completion they would never return.
    o.call_once_force([](OnceState&) {});
  });
  EXPECT_EQ(woke.load(), 4);
}

// ---- OnceLock and LazyLock --------------------------------------------------------

TEST(OnceLock, GetOrInitRunsOnceAndSetRefusesASecondValue) {
  kelp::sync::OnceLock<std::string> l;
  EXPECT_EQ(l.get(), nullptr);
  int calls = 0;
  EXPECT_EQ(l.get_or_init([&] { ++calls; return std::string("first"); }), "first");
  // The value is already there, so the second callable does not run and `calls` stays 1.
  EXPECT_EQ(l.get_or_init([&] { ++calls; return std::string("second"); }), "first");
  EXPECT_EQ(calls, 1);
  auto r = l.set("third");
  // A refused value comes back as the error, so the caller does not lose it.
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error(), "third");
  // take() moves the value out and leaves the lock empty again, which is why the later set()
  // succeeds.
  auto taken = l.take();
  ASSERT_TRUE(taken.is_some());
  EXPECT_EQ(*taken, "first");
  EXPECT_EQ(l.get(), nullptr);
  EXPECT_TRUE(l.set("again").is_ok());
  EXPECT_EQ(*l.get(), "again");
}

TEST(OnceLock, FailedTryInitLeavesItEmptyAndUnpoisoned) {
  kelp::sync::OnceLock<int> l;
  // The error goes to the caller and nothing is stored, so the next initialiser gets its turn and
  // stores 9.
  auto r = l.get_or_try_init([]() -> kelp::Result<int, std::string> { return kelp::Err(std::string("no")); });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error(), "no");
  EXPECT_EQ(l.get(), nullptr);
  EXPECT_EQ(l.get_or_init([] { return 9; }), 9);
  // The callable would give 1, but the stored 9 wins. The success value is dereferenced below to
  // reach the stored int.
  auto ok = l.get_or_try_init([]() -> kelp::Result<int, std::string> { return 1; });
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(*ok.value_unchecked(), 9);
}

TEST(OnceLock, RacedInitialisersAgreeOnOneValue) {
  kelp::sync::OnceLock<int> l;
  std::atomic<int> calls{0};
  std::vector<int> got(16);
  kelp::thread::scope([&](kelp::thread::Scope& sc) {
    for (int i = 0; i < 16; ++i)
      sc.spawn([&, i] {
        // Each thread offers a different value, 100 to 115, so equal results can only come from
        // one shared initialisation. Each thread writes just its own slot of `got`.
        got[i] = l.get_or_init([&] {
          calls.fetch_add(1);
          return i + 100;
        });
      });
  });
  EXPECT_EQ(calls.load(), 1);
  for (int v : got) EXPECT_EQ(v, got[0]);
}

// Both are usable as constant-initialised statics.
constinit kelp::sync::OnceLock<int> g_once_lock;
// The unary plus turns the lambda into a plain function pointer. constinit makes the build fail if
// the object would need initialising at run time.
constinit kelp::sync::LazyLock<int> g_lazy(+[] { return 7; });
constinit Once g_once;

TEST(LazyLock, ConstantInitialisedStatics) {
  // get() only looks and does not start the computation; the dereference on the next line does.
  EXPECT_EQ(g_lazy.get(), nullptr);
  EXPECT_EQ(*g_lazy, 7);
  EXPECT_EQ(g_once_lock.get_or_init([] { return 3; }), 3);
  g_once.call_once([] {});
  EXPECT_TRUE(g_once.is_completed());
}

TEST(LazyLock, ComputesOnFirstUseOnly) {
  static int calls = 0;
  kelp::sync::LazyLock<std::string> l([] {
    ++calls;
    return std::string("lazy");
  });
  EXPECT_EQ(l.get(), nullptr);
  EXPECT_EQ(*l, "lazy");
  // A second use, through the arrow operator, reads the stored string; `calls` stays 1.
  EXPECT_EQ(l->size(), 4u);
  EXPECT_EQ(calls, 1);
}

TEST(LazyLock, AfterAThrowingInitialiserEveryUsePanics) {
  kelp::sync::LazyLock<int> l([]() -> int { throw std::runtime_error("x"); });
  // The first use lets the initialiser's own exception out. Later uses panic instead, through
  // force() and through the dereference alike.
  EXPECT_THROW((void)l.force(), std::runtime_error);
  KELP_EXPECT_PANIC((void)l.force(), "LazyLock instance has previously been poisoned");
  KELP_EXPECT_PANIC((void)*l, "LazyLock instance has previously been poisoned");
}

// ---- ReentrantLock ---------------------------------------------------------------

TEST(ReentrantLock, NestedLocksReleaseOnlyAtTheLastDropInAnyOrder) {
  kelp::sync::ReentrantLock<int> lock(5);
  const std::uint64_t me = kelp::thread::current_::id::get_or_init().as_u64();
  {
    auto a = lock.lock();
    auto b = lock.lock();
    // Held by pointer so that it can be dropped at a chosen moment. The guards go in the order a,
    // c, b, which is not the reverse of locking.
    auto c = std::make_unique<kelp::sync::ReentrantLockGuard<int>>(lock.lock());
    EXPECT_EQ(**c, 5);
    EXPECT_EQ(lock.owner_for_testing(), me);
    EXPECT_EQ(lock.lock_count_for_testing(), 3u);
    { auto moved = std::move(a); }
    // Moving a guard hands over its level: destroying `moved` takes the count from 3 to 2, and the
    // moved-from `a` must not release a second one at the end of the block.
    EXPECT_EQ(lock.lock_count_for_testing(), 2u);
    c.reset();
    EXPECT_EQ(lock.lock_count_for_testing(), 1u);
    // Another thread cannot take it meanwhile.
    auto other = kelp::thread::spawn([&] { return lock.try_lock().is_some(); });
    EXPECT_FALSE(std::move(other).join().unwrap());
  }
  // With the last guard gone both owner and count are 0, and another thread can take the lock.
  EXPECT_EQ(lock.owner_for_testing(), 0u);
  EXPECT_EQ(lock.lock_count_for_testing(), 0u);
  auto other = kelp::thread::spawn([&] { return lock.try_lock().is_some(); });
  EXPECT_TRUE(std::move(other).join().unwrap());
}

TEST(ReentrantLock, OwnerIdIsTheIdOfTheLaterHandle) {
  auto h = kelp::thread::spawn([] {
    kelp::sync::ReentrantLock<int> lock(0);
    std::uint64_t owner;
    {
      // Locks before this callable asks for its thread handle. The owner recorded here must still
      // equal the id that the handle reports afterwards.
      auto g = lock.lock();
      owner = lock.owner_for_testing();
    }
    return owner == kelp::thread::current().id().as_u64();
  });
  EXPECT_TRUE(std::move(h).join().unwrap());
}

TEST(ReentrantLock, CountsStayCorrectUnderContention) {
  kelp::sync::ReentrantLock<std::atomic<int>> lock(0);
  // A plain long protected by nothing but the lock. A lost update would leave it below 4 * 2000 =
  // 8000.
  long plain = 0;
  kelp::thread::scope([&](kelp::thread::Scope& sc) {
    for (int t = 0; t < 4; ++t)
      sc.spawn([&] {
        for (int i = 0; i < 2000; ++i) {
          auto g = lock.lock();
          auto g2 = lock.lock();
          ++plain;
        }
      });
  });
  EXPECT_EQ(plain, 8000);
}

TEST(ReentrantLock, CountOverflowPanics) {
  kelp::sync::ReentrantLock<int> lock(0);
  std::vector<kelp::sync::ReentrantLockGuard<int>> keep;
  auto g = lock.lock();
  // Skip most of the 2^32 levels: the count is the lock's own.
  while (lock.lock_count_for_testing() < 3) keep.push_back(lock.lock());
  // Gives direct access to the lock's count, taken to be its fourth 32-bit word, at byte offset
  // 12. A change in the lock's layout has to be followed here.
  std::uint32_t& count = *const_cast<std::uint32_t*>(&reinterpret_cast<const std::uint32_t*>(&lock)[3]);
  count = UINT32_MAX;
  KELP_EXPECT_PANIC((void)lock.lock(), "lock count overflow in reentrant mutex");
  // The refused lock() must leave the count as it was and not wrap it to 0, which would make a
  // held lock look free.
  EXPECT_EQ(lock.lock_count_for_testing(), UINT32_MAX);
  // Back to the three guards held, which release it.
  count = 3;
}

// ---- Barrier ---------------------------------------------------------------------

TEST(Barrier, OneLeaderPerGenerationAndReuse) {
  // Three threads pass the same barrier 50 times. Each generation names one leader, so 50 are
  // counted, not 150.
  kelp::sync::Barrier b(3);
  std::atomic<int> leaders{0};
  kelp::thread::scope([&](kelp::thread::Scope& sc) {
    for (int t = 0; t < 3; ++t)
      sc.spawn([&] {
        for (int gen = 0; gen < 50; ++gen)
          if (b.wait().is_leader()) leaders.fetch_add(1);
      });
  });
  EXPECT_EQ(leaders.load(), 50);
  EXPECT_EQ(s(kelp::format("{:?}", b)), "Barrier { .. }");
  EXPECT_EQ(s(kelp::format("{:?}", kelp::sync::BarrierWaitResult(true))), "BarrierWaitResult { is_leader: true }");
}

TEST(Barrier, ZeroOrOneThreadNeverBlocks) {
  // With a count of 0 or 1 the first arrival already completes the generation and is its leader.
  // Waiting twice on `one` shows that it starts afresh each time.
  kelp::sync::Barrier zero(0), one(1);
  EXPECT_TRUE(zero.wait().is_leader());
  EXPECT_TRUE(one.wait().is_leader());
  EXPECT_TRUE(one.wait().is_leader());
}

}  // namespace
