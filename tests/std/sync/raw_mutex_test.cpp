// The raw futex mutex: the word after each transition, the contended paths
// under controlled interleavings, and the spin phase's bound.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/sys/sync/spin.hpp>

#include "futex_recorder.hpp"

namespace {

using kelp::sys::sync::mutex::futex::Mutex;
using kelp_test::FutexRecorder;

TEST(RawMutex, UncontendedTransitions) {
  FutexRecorder rec;
  Mutex m;
  EXPECT_EQ(m.futex.load(), 0u);
  EXPECT_TRUE(m.try_lock());
  EXPECT_EQ(m.futex.load(), 1u);
  EXPECT_FALSE(m.try_lock());
  EXPECT_EQ(m.futex.load(), 1u);
  m.unlock();
  EXPECT_EQ(m.futex.load(), 0u);
  m.lock();
  EXPECT_EQ(m.futex.load(), 1u);
  m.unlock();
  EXPECT_EQ(m.futex.load(), 0u);
  // A contended word refuses try_lock and keeps its value.
  m.futex.store(2);
  EXPECT_FALSE(m.try_lock());
  EXPECT_EQ(m.futex.load(), 2u);
  m.futex.store(0);
  EXPECT_TRUE(FutexRecorder::calls().empty());
}

// Found free after the spin: taken as 1, without a system call.
TEST(RawMutex, ContendedPathOnAFreeWordTakesItWithoutSleeping) {
  FutexRecorder rec;
  Mutex m;
  m.lock_contended();
  EXPECT_EQ(m.futex.load(), 1u);
  m.unlock();
  EXPECT_EQ(m.futex.load(), 0u);
  EXPECT_TRUE(FutexRecorder::calls().empty());
}

// A held word: the contended path marks it 2 and sleeps on 2; here the
// "holder" releases during the sleep, and the sleeper takes the lock in
// state 2, so its unlock wakes although nobody sleeps.
TEST(RawMutex, SleeperMarksTheWordAndKeepsItContended) {
  FutexRecorder rec;
  static Mutex m;
  m.futex.store(1);
  FutexRecorder::on_wait = [](unsigned* word, unsigned expected) -> long {
    EXPECT_EQ(word, reinterpret_cast<unsigned*>(&m.futex));
    EXPECT_EQ(expected, 2u);
    EXPECT_EQ(m.futex.load(), 2u);
    m.futex.store(0);  // the holder's unlock
    return 0;
  };
  FutexRecorder::on_wake = [](unsigned*, unsigned) -> long { return 0; };
  m.lock_contended();
  EXPECT_EQ(m.futex.load(), 2u);
  EXPECT_EQ(FutexRecorder::count(&m.futex, true), 1u);
  EXPECT_EQ(FutexRecorder::count(&m.futex, false), 0u);
  m.unlock();
  EXPECT_EQ(m.futex.load(), 0u);
  const auto calls = FutexRecorder::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].is_wait);
  EXPECT_EQ(calls[1].value, 1u);
}

// A word already at 2 is not written again before sleeping; a spurious
// wake-up with the word still 2 sleeps again.
TEST(RawMutex, AlreadyContendedWordSleepsAgainAfterASpuriousWakeUp) {
  FutexRecorder rec;
  static Mutex m;
  static int wakes;
  wakes = 0;
  m.futex.store(2);
  FutexRecorder::on_wait = [](unsigned*, unsigned expected) -> long {
    EXPECT_EQ(expected, 2u);
    if (++wakes == 3) m.futex.store(0);
    return -EAGAIN;
  };
  m.lock_contended();
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(m.futex.load(), 2u);
  m.futex.store(0);
}

// Real threads: the main thread holds the lock; the other spins, marks the
// word 2 and sleeps. The main thread sees 2, unlocks (a wake), and the other
// takes the lock, leaving 2; its unlock wakes again, with nobody asleep.
TEST(RawMutex, HolderSeesTheSleeperAndWakesIt) {
  FutexRecorder rec;
  Mutex m;
  m.lock();
  std::atomic<bool> got{false};
  std::atomic<unsigned> word_when_held{0};
  std::thread t([&] {
    m.lock();
    word_when_held.store(m.futex.load());
    got.store(true);
    m.unlock();
  });
  while (m.futex.load() != 2u) std::this_thread::yield();
  EXPECT_FALSE(got.load());
  m.unlock();
  t.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(word_when_held.load(), 2u);
  EXPECT_EQ(m.futex.load(), 0u);
  // One wake from each unlock.
  EXPECT_EQ(FutexRecorder::count(&m.futex, false), 2u);
}

TEST(Spin, StopsAtTheLimitOrWhenTheConditionFails) {
  kelp::sys::pal::unix::futex::Futex word{1};
  int checks = 0;
  EXPECT_EQ(kelp::sys::sync::spin(word, [&](unsigned v) { return ++checks, v == 1; }), 1u);
  EXPECT_EQ(checks, 100);
  checks = 0;
  // The word changes under the spin: the value that ended it comes back.
  EXPECT_EQ(kelp::sys::sync::spin(word,
                                  [&](unsigned v) {
                                    if (++checks == 7) word.store(5);
                                    return v == 1;
                                  }),
            5u);
  EXPECT_EQ(checks, 8);
  checks = 0;
  EXPECT_EQ(kelp::sys::sync::spin(word, [&](unsigned v) { return ++checks, v == 1; }), 5u);
  EXPECT_EQ(checks, 1);
}

}  // namespace
