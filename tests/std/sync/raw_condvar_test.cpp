// The raw futex condition variable: the counter and the wake calls of the
// notifications, and what wait and wait_timeout do with the mutex and the
// result of the sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <kelp/sys/sync/condvar/futex.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>

#include "futex_recorder.hpp"

namespace {

using kelp::sys::sync::condvar::futex::Condvar;
using kelp::sys::sync::mutex::futex::Mutex;
using kelp::time::Duration;
using kelp_test::FutexRecorder;

TEST(RawCondvar, NotifyBumpsTheCounterAndAlwaysWakes) {
  FutexRecorder rec;
  Condvar cv;
  cv.notify_one();
  EXPECT_EQ(cv.futex.load(), 1u);
  cv.notify_all();
  EXPECT_EQ(cv.futex.load(), 2u);
  cv.futex.store(0xFFFFFFFFu);
  cv.notify_one();
  EXPECT_EQ(cv.futex.load(), 0u);  // wraps
  const auto calls = FutexRecorder::calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].value, 1u);
  EXPECT_EQ(calls[1].value, 2147483647u);
  EXPECT_EQ(calls[2].value, 1u);
  for (const auto& c : calls) {
    EXPECT_FALSE(c.is_wait);
    EXPECT_EQ(c.word, &cv.futex);
  }
}

// The sleep sees the counter read under the lock and the mutex unlocked; the
// mutex is held again afterwards, in every case.
struct WaitCase {
  long sleep_result;  // the futex call's answer (an errno when negative)
  bool want;
};

class RawCondvarWait : public testing::TestWithParam<WaitCase> {
 protected:
  static inline Mutex m;
  static inline Condvar cv;
  static inline long result;
};

TEST_P(RawCondvarWait, TimeoutAnswersAndMutexHandling) {
  FutexRecorder rec;
  result = GetParam().sleep_result;
  cv.futex.store(17);
  FutexRecorder::on_wait = [](unsigned* word, unsigned expected) -> long {
    EXPECT_EQ(word, reinterpret_cast<unsigned*>(&cv.futex));
    EXPECT_EQ(expected, 17u);
    EXPECT_EQ(m.futex.load(), 0u);
    return result;
  };
  m.lock();
  EXPECT_EQ(cv.wait_timeout(m, Duration::from_millis(3)), GetParam().want);
  EXPECT_EQ(m.futex.load(), 1u);
  m.unlock();
  auto calls = FutexRecorder::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].has_timeout);

  FutexRecorder::clear();
  m.lock();
  if (result != -ETIMEDOUT) cv.wait(m);
  EXPECT_EQ(m.futex.load(), 1u);
  m.unlock();
  for (const auto& c : FutexRecorder::calls()) EXPECT_FALSE(c.has_timeout);
}

INSTANTIATE_TEST_SUITE_P(Results, RawCondvarWait,
                         testing::Values(WaitCase{0, true}, WaitCase{-ETIMEDOUT, false}, WaitCase{-EAGAIN, true},
                                         WaitCase{-EPERM, true}),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           const long r = info.param.sleep_result;
                           return r == 0 ? std::string("Woken") : r == -ETIMEDOUT ? std::string("TimedOut")
                                                                 : "Errno" + std::to_string(-r);
                         });

// A time-out too long for the clock waits without a deadline.
TEST(RawCondvar, HugeTimeoutHasNoDeadline) {
  FutexRecorder rec;
  FutexRecorder::on_wait = [](unsigned*, unsigned) -> long { return 0; };
  Mutex m;
  Condvar cv;
  m.lock();
  EXPECT_TRUE(cv.wait_timeout(m, Duration::MAX));
  m.unlock();
  auto calls = FutexRecorder::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].has_timeout);
}

// A notification between the read of the counter and the sleep: the sleep
// sees the changed counter and returns as a wake-up, without sleeping.
TEST(RawCondvar, NotifyBeforeTheSleepIsNotLost) {
  FutexRecorder rec;
  static Condvar cv;
  static Mutex m;
  static int waits;
  waits = 0;
  FutexRecorder::on_wait = [](unsigned* word, unsigned expected) -> long {
    ++waits;
    cv.notify_one();  // another thread's notification, just before the sleep
    EXPECT_NE(cv.futex.load(), expected);
    return kelp::sys::real_syscalls().futex(word, 0x89, expected, nullptr, nullptr, 0xFFFFFFFF) < 0 ? -errno : 0;
  };
  FutexRecorder::on_wake = [](unsigned*, unsigned) -> long { return 0; };
  m.lock();
  EXPECT_TRUE(cv.wait_timeout(m, Duration::from_secs(3600)));
  m.unlock();
  EXPECT_EQ(waits, 1);
}

TEST(RawCondvar, RealTimeoutAndRealNotify) {
  Mutex m;
  Condvar cv;
  m.lock();
  EXPECT_FALSE(cv.wait_timeout(m, Duration::from_micros(200)));
  EXPECT_EQ(m.futex.load(), 1u);
  m.unlock();

  bool ready = false;  // guarded by m
  std::thread t([&] {
    m.lock();
    ready = true;
    m.unlock();
    cv.notify_one();
  });
  m.lock();
  while (!ready) cv.wait(m);
  m.unlock();
  t.join();
}

}  // namespace
