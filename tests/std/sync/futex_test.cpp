// The futex wrappers: the call futex_wait makes (operation, absolute
// deadline, bitset), its answers for each result of the call, the deadline
// arithmetic on a fake clock, and the wake calls; then a real sleep and
// wake-up between two threads.
#include <gtest/gtest.h>

#include <linux/futex.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/syscall_testing.hpp>
#include <kelp/time/duration.hpp>

namespace {

using kelp::None;
using kelp::Some;
using kelp::sys::pal::unix::futex::Futex;
using kelp::sys::pal::unix::futex::futex_wait;
using kelp::sys::pal::unix::futex::futex_wake;
using kelp::sys::pal::unix::futex::futex_wake_all;
using kelp::time::Duration;

// One recorded futex call.
struct Call {
  unsigned* word;
  int op;
  unsigned value;
  bool has_timeout;
  struct timespec timeout;
  unsigned value3;
};

// Replaces the futex and clock_gettime entries of the seam: each futex call
// is recorded and answered from `results` (an errno when negative, the
// call's result otherwise; 0 once the list is used up); the monotonic clock
// reads `clock_now`. Single-threaded tests only.
class FakeFutex : public testing::Test {
 protected:
  static inline std::vector<Call> calls;
  static inline std::vector<long> results;
  static inline struct timespec clock_now = {100, 0};

  void SetUp() override {
    saved_ = kelp::sys::testing::syscalls_mut();
    calls.clear();
    results.clear();
    clock_now = {100, 0};
    auto& t = kelp::sys::testing::syscalls_mut();
    t.futex = [](unsigned* word, int op, unsigned value, const struct timespec* timeout, unsigned*,
                 unsigned value3) -> long {
      calls.push_back({word, op, value, timeout != nullptr, timeout ? *timeout : timespec{}, value3});
      const std::size_t i = calls.size() - 1;
      const long r = i < results.size() ? results[i] : 0;
      if (r < 0) {
        errno = static_cast<int>(-r);
        return -1;
      }
      return r;
    };
    t.clock_gettime = [](clockid_t clock, struct timespec* ts) -> int {
      EXPECT_EQ(clock, CLOCK_MONOTONIC);
      *ts = clock_now;
      return 0;
    };
  }
  void TearDown() override { kelp::sys::testing::syscalls_mut() = saved_; }

 private:
  kelp::sys::SyscallTable saved_;
};

TEST_F(FakeFutex, WaitWithoutTimeoutMakesTheBitsetCallWithNoDeadline) {
  Futex word{7};
  EXPECT_TRUE(futex_wait(&word, 7, None));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].word, reinterpret_cast<unsigned*>(&word));
  EXPECT_EQ(calls[0].op, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG);
  EXPECT_EQ(calls[0].op, 0x89);
  EXPECT_EQ(calls[0].value, 7u);
  EXPECT_FALSE(calls[0].has_timeout);
  EXPECT_EQ(calls[0].value3, 0xFFFFFFFFu);
}

TEST_F(FakeFutex, WaitOnAWordThatAlreadyChangedMakesNoCall) {
  Futex word{1};
  EXPECT_TRUE(futex_wait(&word, 2, None));
  EXPECT_TRUE(futex_wait(&word, 2, Some(Duration::from_secs(1))));
  EXPECT_TRUE(calls.empty());
}

// What each result of the call means: only ETIMEDOUT is a time-out; EINTR
// sleeps again; every other failure counts as a wake-up.
TEST_F(FakeFutex, EachResultOfTheCall) {
  struct Case {
    std::vector<long> results;
    bool want;
    std::size_t want_calls;
  };
  const Case cases[] = {
      {{0}, true, 1},
      {{1}, true, 1},
      {{-ETIMEDOUT}, false, 1},
      {{-EAGAIN}, true, 1},
      {{-EINVAL}, true, 1},
      {{-EFAULT}, true, 1},
      {{-EINTR, -EINTR, 0}, true, 3},
      {{-EINTR, -ETIMEDOUT}, false, 2},
      {{-EINTR, -EAGAIN}, true, 2},
  };
  for (const Case& c : cases) {
    for (bool with_timeout : {false, true}) {
      calls.clear();
      results = c.results;
      Futex word{0};
      const auto timeout = with_timeout ? Some(Duration::from_millis(5)) : kelp::Option<Duration>(None);
      EXPECT_EQ(futex_wait(&word, 0, timeout), c.want) << c.results.size() << " " << c.results[0];
      EXPECT_EQ(calls.size(), c.want_calls);
    }
  }
}

// The deadline is computed once: an interrupted sleep goes on to the same
// absolute time even when the clock moved.
TEST_F(FakeFutex, InterruptedWaitKeepsItsDeadline) {
  results = {-EINTR, -EINTR, -ETIMEDOUT};
  clock_now = {50, 500};
  Futex word{0};
  EXPECT_FALSE(futex_wait(&word, 0, Some(Duration::new_(2, 100))));
  ASSERT_EQ(calls.size(), 3u);
  for (const Call& c : calls) {
    ASSERT_TRUE(c.has_timeout);
    EXPECT_EQ(c.timeout.tv_sec, 52);
    EXPECT_EQ(c.timeout.tv_nsec, 600);
  }
}

// The word is looked at again before each sleep: once it has changed, an
// interrupted wait returns without another call.
TEST_F(FakeFutex, InterruptedWaitLooksAtTheWordAgain) {
  static Futex* watched;
  Futex word{0};
  watched = &word;
  kelp::sys::testing::syscalls_mut().futex = [](unsigned*, int, unsigned, const struct timespec*, unsigned*,
                                                 unsigned) -> long {
    calls.push_back({});
    watched->store(1);
    errno = EINTR;
    return -1;
  };
  EXPECT_TRUE(futex_wait(&word, 0, Some(Duration::from_secs(1))));
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(FakeFutex, DeadlineArithmetic) {
  struct Case {
    struct timespec now;
    Duration timeout;
    bool has_deadline;
    struct timespec deadline;
  };
  const std::int64_t max = INT64_MAX;
  const Case cases[] = {
      {{100, 0}, Duration::from_millis(1500), true, {101, 500'000'000}},
      // Nanoseconds carry into the seconds.
      {{100, 1}, Duration::new_(0, 999'999'999), true, {101, 0}},
      {{100, 999'999'999}, Duration::new_(3, 999'999'999), true, {104, 999'999'998}},
      {{0, 0}, Duration::ZERO, true, {0, 0}},
      // Seconds past the signed 64-bit range: no deadline at all.
      {{100, 0}, Duration::MAX, false, {}},
      {{1, 0}, Duration::from_secs(static_cast<std::uint64_t>(max)), false, {}},
      {{0, 0}, Duration::from_secs(static_cast<std::uint64_t>(max)), true, {max, 0}},
      // The carry itself overflows.
      {{0, 1}, Duration::new_(static_cast<std::uint64_t>(max), 999'999'999), false, {}},
      {{0, 0}, Duration::new_(static_cast<std::uint64_t>(max), 999'999'999), true, {max, 999'999'999}},
  };
  for (const Case& c : cases) {
    calls.clear();
    clock_now = c.now;
    Futex word{0};
    EXPECT_TRUE(futex_wait(&word, 0, Some(c.timeout)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].has_timeout, c.has_deadline) << c.now.tv_sec << " + " << c.timeout.as_secs();
    if (c.has_deadline && calls[0].has_timeout) {
      EXPECT_EQ(calls[0].timeout.tv_sec, c.deadline.tv_sec);
      EXPECT_EQ(calls[0].timeout.tv_nsec, c.deadline.tv_nsec);
    }
  }
}

TEST_F(FakeFutex, WakeOneReportsWhetherAThreadWoke) {
  Futex word{0};
  for (long r : {0L, 1L, 2L, -long{EFAULT}}) {
    calls.clear();
    results = {r};
    EXPECT_EQ(futex_wake(&word), r > 0) << r;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].word, reinterpret_cast<unsigned*>(&word));
    EXPECT_EQ(calls[0].op, 0x81);
    EXPECT_EQ(calls[0].value, 1u);
    EXPECT_FALSE(calls[0].has_timeout);
  }
}

TEST_F(FakeFutex, WakeAllWakesEverySleeper) {
  Futex word{0};
  results = {-EFAULT};
  futex_wake_all(&word);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, 0x81);
  EXPECT_EQ(calls[0].value, static_cast<unsigned>(INT_MAX));
}

// Against the kernel: a short time-out expires; a waiter is woken by a store
// and a wake.
TEST(Futex, RealTimeoutExpires) {
  Futex word{0};
  EXPECT_FALSE(futex_wait(&word, 0, Some(Duration::from_micros(100))));
  EXPECT_FALSE(futex_wake(&word));
}

TEST(Futex, RealWakeUp) {
  Futex word{0};
  std::atomic<bool> done{false};
  std::thread t([&] {
    while (word.load(kelp::detail::MemoryOrder::Acquire) == 0) futex_wait(&word, 0, None);
    done.store(true);
  });
  word.store(1, kelp::detail::MemoryOrder::Release);
  futex_wake(&word);
  t.join();
  EXPECT_TRUE(done.load());

  // Several sleepers, one wake-all.
  Futex gate{0};
  std::atomic<int> through{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      while (gate.load(kelp::detail::MemoryOrder::Acquire) == 0) futex_wait(&gate, 0, None);
      through.fetch_add(1);
    });
  gate.store(1, kelp::detail::MemoryOrder::Release);
  futex_wake_all(&gate);
  for (auto& th : ts) th.join();
  EXPECT_EQ(through.load(), 4);
}

}  // namespace
