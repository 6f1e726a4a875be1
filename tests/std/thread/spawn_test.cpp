// Spawning and joining, scopes, stack sizes, spawn hooks, sleeping and
// yielding through the system-call seam.
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sys/syscall_testing.hpp>
#include <kelp/thread/spawn.hpp>
#include <kelp/thread/thread.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::Str;
using kelp::String;
using kelp::thread::Thread;
using kelp::time::Duration;

std::string s(const String& v) { return std::string(v.as_str().data(), v.as_str().len()); }

TEST(Spawn, JoinGivesTheCallablesResult) {
  auto h = kelp::thread::spawn([] { return String::from("from the thread"); });
  EXPECT_EQ(s(std::move(h).join().unwrap()), "from the thread");
  // A plain int is enough: it is read only after join() has waited for the thread that writes it.
  int side = 0;
  auto v = kelp::thread::spawn([&side] { side = 5; });
  std::move(v).join().unwrap();
  EXPECT_EQ(side, 5);
}

TEST(Spawn, DroppedHandleDetachesAndTheThreadStillRuns) {
  std::atomic<bool> ran{false};
  // Lets the new thread wake this one. The test has no handle left to join, so it waits on `ran`
  // by parking.
  const Thread me = kelp::thread::current();
  {
    auto h = kelp::thread::spawn([&] {
      // The flag is set before the unpark. The other way round, this test could wake, still read
      // false and park again with no wake-up to come.
      ran.store(true);
      me.unpark();
    });
  }
  while (!ran.load()) kelp::thread::park();
}

TEST(Scope, ThreadsBorrowLocalsAndAreJoinedAtTheEnd) {
  std::atomic<int> counter{0};
  std::vector<int> slots(16, 0);
  // scope() passes on the callable's result, here 7, and returns only after its threads are
  // joined. That is why `slots` can be read below without a lock, although 16 threads wrote to it.
  const int r = kelp::thread::scope([&](kelp::thread::Scope& sc) {
    for (int i = 0; i < 16; ++i)
      sc.spawn([&, i] {
        slots[i] = i * i;
        counter.fetch_add(1);
      });
    auto h = sc.spawn([] { return 7; });
    return std::move(h).join().unwrap();
  });
  EXPECT_EQ(r, 7);
  EXPECT_EQ(counter.load(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(slots[i], i * i);
}

TEST(Scope, DebugForm) {
  kelp::thread::scope([](kelp::thread::Scope& sc) {
    const std::string d = s(kelp::format("{:?}", sc));
    // rfind with position 0 is a starts-with test. The thread id differs from run to run, so only
    // the fixed beginning and the last ten characters are compared.
    EXPECT_EQ(d.rfind("Scope { num_running_threads: 0, a_thread_panicked: false, main_thread: Thread { id: ThreadId(", 0),
              0u)
        << d;
    EXPECT_EQ(d.substr(d.size() - 10), ".. }, .. }") << d;
  });
}

TEST(Scope, CounterOverflowPanicsAfterUndoingItsIncrement) {
  kelp::thread::scoped::ScopeData d(kelp::thread::current());
  // Starts the counter past half the range, where an increment counts as overflow. The same value
  // after the panic shows that the increment was taken back.
  d.num_running_threads = SIZE_MAX / 2 + 1;
  KELP_EXPECT_PANIC(d.increment_num_running_threads(), "too many running threads in thread scope");
  EXPECT_EQ(d.num_running_threads.load(), SIZE_MAX / 2 + 1);
}

// Asks the C library for the stack size that the running thread really has, not the one requested.
// The attribute object filled by pthread_getattr_np must be destroyed after use.
std::size_t stack_size_of_self() {
  pthread_attr_t a;
  pthread_getattr_np(pthread_self(), &a);
  std::size_t size = 0;
  pthread_attr_getstacksize(&a, &size);
  pthread_attr_destroy(&a);
  return size;
}

TEST(Builder, StackSizesBelowTheMinimumAreRaisedAndLargeOnesKept) {
  // A request for 1 byte must be raised to at least PTHREAD_STACK_MIN, or the thread could not be
  // created.
  auto small = kelp::thread::Builder().stack_size(1).spawn(stack_size_of_self).unwrap();
  EXPECT_GE(std::move(small).join().unwrap(), static_cast<std::size_t>(PTHREAD_STACK_MIN));
  // Not a multiple of the page size.
  const std::size_t odd = 3 * 1024 * 1024 + 123;
  auto big = kelp::thread::Builder().stack_size(odd).spawn(stack_size_of_self).unwrap();
  // The C library reports the stack without its last partial page.
  EXPECT_GE(std::move(big).join().unwrap(), odd - 4096);
  // Without a requested size the builder's default applies.
  auto deflt = kelp::thread::Builder().spawn(stack_size_of_self).unwrap();
  EXPECT_GE(std::move(deflt).join().unwrap(), kelp::thread::detail::DEFAULT_MIN_STACK);
}

TEST(Builder, AnImpossibleStackIsAnError) {
  // No address space has room for this stack, so creating the thread fails; spawn reports that as
  // a result and does not panic.
  auto r = kelp::thread::Builder().stack_size(SIZE_MAX / 2).spawn([] {});
  ASSERT_TRUE(r.is_err());
  // pthread_create's own error.
  EXPECT_TRUE(r.error().os_code().is_some()) << s(kelp::format("{:?}", r.error()));
}

// ---- spawn hooks ---------------------------------------------------------------------

TEST(SpawnHooks, NewestHookRunsFirstAndChildrenInherit) {
  // A thread of its own, so that the hooks do not stay on the test's thread.
  auto outer = kelp::thread::spawn([] {
    std::vector<std::string> log;
    // A small spin lock around the log, which is appended to from several threads. The acquire
    // exchange and the release store order one push_back before the next.
    std::atomic<int> lock{0};
    auto add = [&](std::string what) {
      while (lock.exchange(1, std::memory_order_acquire) != 0) {
      }
      log.push_back(std::move(what));
      lock.store(0, std::memory_order_release);
    };
    // The hook gets the new thread's handle and returns a second callable, which runs before the
    // thread's own body.
    kelp::thread::add_spawn_hook([&](const Thread& t) {
      // The name is looked up here and only the flag is carried on. The first child has no name
      // and logs "A"; "gc" has one and logs "A named".
      const bool named = t.name().is_some();
      return [&add, named] { add(named ? "A named" : "A"); };
    });
    kelp::thread::add_spawn_hook([&](const Thread&) { return [&add] { add("B"); }; });
    auto child = kelp::thread::spawn([&] {
      add("child");
      // The child inherited both hooks: its own child runs them too.
      kelp::thread::Builder().name(Str("gc")).spawn([&] { add("grandchild"); }).unwrap().join().unwrap();
    });
    std::move(child).join().unwrap();
    return log;
  });
  const auto log = std::move(outer).join().unwrap();
  // B precedes A in both groups because the newest hook goes first. The second group belongs to
  // the grandchild, which reaches the hooks only through its parent.
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A", "child", "B", "A named", "grandchild"}));
}

TEST(SpawnHooks, AMillionHookChainIsDroppedWithoutDeepRecursion) {
  // On a small stack, so that a recursive drop would overflow it.
  auto h = kelp::thread::Builder().stack_size(64 * 1024).spawn([] {
    // Static, because the hooks are dropped after the callable has returned, and the pointer to
    // the counter is handed out of the thread.
    static std::atomic<int> dropped{0};
    struct Counted {
      bool live = true;
      Counted() = default;
      // A move switches off the source, so only the last holder counts. One hook then adds exactly
      // 1, however often it is moved on its way into the chain.
      Counted(Counted&& o) noexcept : live(o.live) { o.live = false; }
      ~Counted() {
        if (live) dropped.fetch_add(1, std::memory_order_relaxed);
      }
      auto operator()(const Thread&) const { return [] {}; }
    };
    for (int i = 0; i < 1'000'000; ++i) kelp::thread::add_spawn_hook(Counted());
    return &dropped;
  });
  auto* dropped = std::move(h).unwrap().join().unwrap();
  // The chain went with the thread's thread-local destructor.
  EXPECT_EQ(dropped->load(), 1'000'000);
}

// ---- sleeping ----------------------------------------------------------------------------

struct SleepCall {
  // The flags and the requested time of one call, in the order in which the fake saw them.
  int flags;
  long sec, nsec;
};
std::vector<SleepCall> g_sleeps;
int g_eintr_left = 0;

int fake_clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
  EXPECT_EQ(clock, CLOCK_MONOTONIC);
  // Recorded before the outcome is decided, so interrupted calls appear in the list as well.
  g_sleeps.push_back({flags, static_cast<long>(req->tv_sec), req->tv_nsec});
  if (g_eintr_left > 0) {
    --g_eintr_left;
    // The remainder is optional. When asked for, it is half the whole seconds plus a fixed 250 ns,
    // values the tests can recognise in the next request.
    if (rem != nullptr) {
      rem->tv_sec = req->tv_sec / 2;
      rem->tv_nsec = 250;
    }
    // clock_nanosleep returns the error number itself and does not report it through errno, so the
    // fake does the same.
    return EINTR;
  }
  return 0;
}

struct SeamSleep : ::testing::Test {
  // Copied when the fixture is constructed, before SetUp replaces the entry, so TearDown puts the
  // real table back.
  kelp::sys::SyscallTable saved = kelp::sys::testing::syscalls_mut();
  void SetUp() override {
    g_sleeps.clear();
    g_eintr_left = 0;
    kelp::sys::testing::syscalls_mut().clock_nanosleep = &fake_clock_nanosleep;
  }
  void TearDown() override { kelp::sys::testing::syscalls_mut() = saved; }
};

TEST_F(SeamSleep, ZeroDurationMakesNoCall) {
  kelp::thread::sleep(Duration::ZERO);
  kelp::thread::sleep_ms(0);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(SeamSleep, InterruptedSleepGoesOnWithTheRemainder) {
  g_eintr_left = 2;
  // Two interruptions make three calls: 10 s 500 ns, then the remainder 5 s 250 ns, then 5 / 2 = 2
  // s 250 ns, which completes.
  kelp::thread::sleep(Duration::new_(10, 500));
  ASSERT_EQ(g_sleeps.size(), 3u);
  EXPECT_EQ(g_sleeps[0].sec, 10);
  EXPECT_EQ(g_sleeps[0].nsec, 500);
  EXPECT_EQ(g_sleeps[1].sec, 5);
  EXPECT_EQ(g_sleeps[1].nsec, 250);
  EXPECT_EQ(g_sleeps[2].sec, 2);
  EXPECT_EQ(g_sleeps[2].nsec, 250);
  for (const auto& c : g_sleeps) EXPECT_EQ(c.flags, 0);
}

TEST_F(SeamSleep, HugeDurationsAreChunked) {
  kelp::thread::sleep(Duration::MAX);
  // u64::MAX seconds: two chunks of i64::MAX and one of 1 second.
  ASSERT_EQ(g_sleeps.size(), 3u);
  EXPECT_EQ(g_sleeps[0].sec, INT64_MAX);
  // The nanoseconds go out with the first chunk alone; the later ones carry 0, or the sleep would
  // grow by a fraction per chunk.
  EXPECT_EQ(g_sleeps[0].nsec, 999'999'999);
  EXPECT_EQ(g_sleeps[1].sec, INT64_MAX);
  EXPECT_EQ(g_sleeps[1].nsec, 0);
  EXPECT_EQ(g_sleeps[2].sec, 1);
  EXPECT_EQ(g_sleeps[2].nsec, 0);
}

TEST_F(SeamSleep, SleepMsSplitsSecondsAndNanoseconds) {
  kelp::thread::sleep_ms(2345);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0].sec, 2);
  // 2345 ms is 2 s and 345 ms, and 345 * 1,000,000 gives the nanoseconds.
  EXPECT_EQ(g_sleeps[0].nsec, 345'000'000);
}

TEST_F(SeamSleep, SleepUntilIsAbsoluteAndRetriesOnEintr) {
  g_eintr_left = 1;
  // A deadline of now is enough, since the fake records the request without waiting.
  const auto deadline = kelp::time::Instant::now();
  kelp::thread::sleep_until(deadline);
  ASSERT_EQ(g_sleeps.size(), 2u);
  // The retry passes the same absolute deadline again and not a remainder, so interruptions cannot
  // push the wake-up time back.
  EXPECT_EQ(g_sleeps[1].flags, TIMER_ABSTIME);
  EXPECT_EQ(g_sleeps[1].sec, deadline.as_timespec().tv_sec);
  EXPECT_EQ(g_sleeps[1].nsec, static_cast<long>(deadline.as_timespec().tv_nsec));
}

TEST_F(SeamSleep, OtherErrorsAreAssertionFailures) {
  // EINVAL is neither success nor an interruption, so the sleep must not retry it. The panic text
  // compares it, 22, with the only failure that is accepted, EINTR, which is 4.
  kelp::sys::testing::syscalls_mut().clock_nanosleep = [](clockid_t, int, const struct timespec*, struct timespec*) {
    return EINVAL;
  };
  KELP_EXPECT_PANIC(kelp::thread::sleep_until(kelp::time::Instant::now()),
                    "assertion `left == right` failed: timespec is in range,\n"
                    "                         clockid is valid and kernel should support it\n"
                    "  left: 22\n"
                    " right: 4");
}

TEST(Yield, GoesThroughTheSeam) {
  static int calls = 0;
  // This test has no fixture, so it saves and restores the table itself.
  const kelp::sys::SyscallTable saved = kelp::sys::testing::syscalls_mut();
  kelp::sys::testing::syscalls_mut().sched_yield = [] {
    ++calls;
    return 0;
  };
  kelp::thread::yield_now();
  kelp::sys::testing::syscalls_mut() = saved;
  EXPECT_EQ(calls, 1);
}

// Runs without the fixture and so reaches the real clock; the test passes if the call returns.
TEST(Sleep, RealShortSleepReturns) { kelp::thread::sleep(Duration::from_micros(10)); }

}  // namespace
