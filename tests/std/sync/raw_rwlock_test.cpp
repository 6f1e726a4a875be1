// The raw futex reader-writer lock: the state after each transition, the
// writer preference, the wake-up choices of wake_writer_or_readers, the
// read-lock limit, and the contended paths under scripted sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <kelp/sys/sync/rwlock/futex.hpp>

#include "support/panic_capture.hpp"
#include "futex_recorder.hpp"

namespace {

using namespace kelp::sys::sync::rwlock::futex;
using kelp_test::FutexRecorder;

TEST(RawRwLock, UncontendedTransitions) {
  FutexRecorder rec;
  RwLock l;
  EXPECT_EQ(l.state.load(), 0u);
  l.read();
  EXPECT_EQ(l.state.load(), 1u);
  EXPECT_TRUE(l.try_read());
  EXPECT_EQ(l.state.load(), 2u);
  EXPECT_FALSE(l.try_write());
  l.read_unlock();
  l.read_unlock();
  EXPECT_EQ(l.state.load(), 0u);
  l.write();
  EXPECT_EQ(l.state.load(), 0x3FFFFFFFu);
  EXPECT_FALSE(l.try_read());
  EXPECT_FALSE(l.try_write());
  l.write_unlock();
  EXPECT_EQ(l.state.load(), 0u);
  EXPECT_TRUE(l.try_write());
  EXPECT_EQ(l.state.load(), 0x3FFFFFFFu);
  l.write_unlock();
  EXPECT_EQ(l.writer_notify.load(), 0u);
  EXPECT_TRUE(FutexRecorder::calls().empty());
}

TEST(RawRwLock, StatePredicates) {
  struct Case {
    unsigned state;
    bool unlocked, write_locked, read_lockable;
  };
  const Case cases[] = {
      {0, true, false, true},
      {1, false, false, true},
      {0x3FFFFFFD, false, false, true},
      {0x3FFFFFFE, false, false, false},
      {0x3FFFFFFF, false, true, false},
      {0x40000000, true, false, false},
      {0x80000000, true, false, false},
      {0x80000001, false, false, false},
      {0xC0000001, false, false, false},
      {0xBFFFFFFF, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_unlocked(c.state), c.unlocked) << std::hex << c.state;
    EXPECT_EQ(is_write_locked(c.state), c.write_locked) << std::hex << c.state;
    EXPECT_EQ(is_read_lockable(c.state), c.read_lockable) << std::hex << c.state;
  }
}

// A waiting writer keeps new readers out: try_read fails and read() goes to
// the slow path, which marks readers waiting and sleeps on `state`.
TEST(RawRwLock, WaitingWriterBlocksANewReader) {
  FutexRecorder rec;
  static RwLock l;
  l.state.store(0x80000001);  // one reader holds, a writer waits
  EXPECT_FALSE(l.try_read());
  FutexRecorder::on_wait = [](unsigned* word, unsigned expected) -> long {
    EXPECT_EQ(word, reinterpret_cast<unsigned*>(&l.state));
    EXPECT_EQ(expected, 0xC0000001u);
    // The reader leaves; its wake-up gives the lock to the writer, which
    // later unlocks and wakes the readers.
    l.state.store(0);
    return 0;
  };
  l.read();
  EXPECT_EQ(l.state.load(), 1u);
  EXPECT_EQ(FutexRecorder::count(&l.state, true), 1u);
  l.state.store(0);
}

// A reader that has slept may join readers that hold the lock although a
// writer waits; one that has not slept may not.
TEST(RawRwLock, WokenReaderJoinsActiveReaders) {
  FutexRecorder rec;
  static RwLock l;
  l.state.store(0x80000001);
  FutexRecorder::on_wait = [](unsigned*, unsigned expected) -> long {
    EXPECT_EQ(expected, 0xC0000001u);
    l.state.store(0x80000001);  // readers-waiting cleared by a wake-up
    return 0;
  };
  l.read_contended();
  EXPECT_EQ(l.state.load(), 0x80000002u);
  EXPECT_EQ(FutexRecorder::count(&l.state, true), 1u);
  l.state.store(0);
}

TEST(RawRwLock, LastReaderWakesOneWriterAndLeavesReadersWaiting) {
  FutexRecorder rec;
  RwLock l;
  FutexRecorder::on_wake = [](unsigned*, unsigned) -> long { return 1; };  // a writer was asleep
  l.state.store(0xC0000001);
  l.read_unlock();
  EXPECT_EQ(l.state.load(), 0x40000000u);
  EXPECT_EQ(l.writer_notify.load(), 1u);
  const auto calls = FutexRecorder::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].word, &l.writer_notify);
  EXPECT_FALSE(calls[0].is_wait);
  EXPECT_EQ(calls[0].value, 1u);
}

TEST(RawRwLock, UnlocksWakeOnlyWhenABitIsSet) {
  FutexRecorder rec;
  RwLock l;
  // A reader that leaves others behind makes no call, whatever the bits.
  l.state.store(0x80000002);
  l.read_unlock();
  EXPECT_EQ(l.state.load(), 0x80000001u);
  l.state.store(0x40000002);
  l.read_unlock();
  EXPECT_EQ(l.state.load(), 0x40000001u);
  EXPECT_TRUE(FutexRecorder::calls().empty());
  // A writer unlocking with readers waiting wakes them all.
  l.state.store(0x7FFFFFFF);
  l.write_unlock();
  EXPECT_EQ(l.state.load(), 0u);
  auto calls = FutexRecorder::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].word, &l.state);
  EXPECT_EQ(calls[0].value, 2147483647u);
  // With writers waiting, one writer.
  FutexRecorder::clear();
  l.state.store(0xBFFFFFFF);
  l.write_unlock();
  EXPECT_EQ(l.state.load(), 0u);
  EXPECT_EQ(l.writer_notify.load(), 1u);
  EXPECT_EQ(FutexRecorder::count(&l.writer_notify, false), 1u);
}

TEST(RawRwLock, WakeWriterOrReadersEachCase) {
  struct Case {
    unsigned passed;       // the state handed over
    unsigned actual;       // the state in the word
    long writer_woken;     // result of the writer wake
    unsigned want_state;
    unsigned want_notify;  // increments of writer_notify
    int want_writer_wakes, want_reader_wakes;
  };
  const Case cases[] = {
      {0x80000000, 0x80000000, 1, 0, 1, 1, 0},
      {0x80000000, 0x80000000, 0, 0, 1, 1, 0},
      // The bits changed meanwhile: the state found decides.
      {0x80000000, 0xC0000000, 1, 0x40000000, 1, 1, 0},
      {0xC0000000, 0xC0000000, 1, 0x40000000, 1, 1, 0},
      // No writer was asleep: the readers are woken instead.
      {0xC0000000, 0xC0000000, 0, 0, 1, 1, 1},
      // Both-waiting swap fails: nothing more.
      {0xC0000000, 0x80000000, 1, 0x80000000, 0, 0, 0},
      {0x40000000, 0x40000000, 1, 0, 0, 0, 1},
      {0x40000000, 0x00000000, 1, 0, 0, 0, 0},
      {0, 0, 1, 0, 0, 0, 0},
  };
  static long writer_result;
  for (const Case& c : cases) {
    FutexRecorder rec;
    writer_result = c.writer_woken;
    FutexRecorder::on_wake = [](unsigned*, unsigned count) -> long { return count == 1 ? writer_result : 0; };
    RwLock l;
    l.state.store(c.actual);
    l.wake_writer_or_readers(c.passed);
    SCOPED_TRACE(testing::Message() << std::hex << c.passed << " / " << c.actual);
    EXPECT_EQ(l.state.load(), c.want_state);
    EXPECT_EQ(l.writer_notify.load(), c.want_notify);
    EXPECT_EQ(FutexRecorder::count(&l.writer_notify, false), static_cast<std::size_t>(c.want_writer_wakes));
    EXPECT_EQ(FutexRecorder::count(&l.state, false), static_cast<std::size_t>(c.want_reader_wakes));
  }
}

TEST(RawRwLock, WakeOnALockedStatePanics) {
  RwLock l;
  KELP_EXPECT_PANIC(l.wake_writer_or_readers(0x80000001), "assertion failed: is_unlocked(state)");
}

TEST(RawRwLock, TooManyReaders) {
  RwLock l;
  l.state.store(0x3FFFFFFE);
  EXPECT_FALSE(l.try_read());
  KELP_EXPECT_PANIC(l.read(), "too many active read locks on RwLock");
  EXPECT_EQ(l.state.load(), 0x3FFFFFFEu);
  // One below the limit still takes the fast path.
  l.state.store(0x3FFFFFFD);
  l.read();
  EXPECT_EQ(l.state.load(), 0x3FFFFFFEu);
}

// A writer behind a reader: it sets writers-waiting, sleeps on
// writer_notify with the counter it read; the reader's unlock clears the
// state and bumps the counter; the writer takes the lock keeping the bit
// (it cannot know it was the last writer), so its unlock wakes again.
TEST(RawRwLock, WriterSleepsOnTheCounterAndKeepsTheBit) {
  FutexRecorder rec;
  static RwLock l;
  l.state.store(1);
  l.writer_notify.store(41);
  FutexRecorder::on_wait = [](unsigned* word, unsigned expected) -> long {
    EXPECT_EQ(word, reinterpret_cast<unsigned*>(&l.writer_notify));
    EXPECT_EQ(expected, 41u);
    EXPECT_EQ(l.state.load(), 0x80000001u);
    l.read_unlock();  // wakes the writer: state 0, counter 42
    return 0;
  };
  FutexRecorder::on_wake = [](unsigned*, unsigned) -> long { return 0; };
  l.write();
  EXPECT_EQ(l.state.load(), 0xBFFFFFFFu);
  EXPECT_EQ(l.writer_notify.load(), 42u);
  l.write_unlock();
  EXPECT_EQ(l.state.load(), 0u);
  EXPECT_EQ(l.writer_notify.load(), 43u);
  EXPECT_EQ(FutexRecorder::count(&l.writer_notify, false), 2u);
}

// The counter read comes before the state's re-read: a wake-up that landed
// between setting the bit and the re-read makes the writer go round again
// instead of sleeping.
TEST(RawRwLock, WriterSkipsTheSleepWhenTheBitIsGone) {
  FutexRecorder rec;
  RwLock l;
  l.state.store(0x80000000);  // unlocked already, bit set: taken at once
  l.write_contended();
  EXPECT_EQ(l.state.load(), 0xBFFFFFFFu);
  EXPECT_TRUE(FutexRecorder::calls().empty());
  l.state.store(0);
}

// Real threads: readers hold, a writer queues (bit 31), a later reader
// queues behind it (bit 30); the readers leave, the writer runs before the
// late reader.
TEST(RawRwLock, WriterPreferenceWithRealThreads) {
  FutexRecorder rec;
  RwLock l;
  l.read();
  std::atomic<int> order{0};
  std::atomic<int> writer_at{-1}, reader_at{-1};
  std::thread w([&] {
    l.write();
    writer_at.store(order.fetch_add(1));
    l.write_unlock();
  });
  while ((l.state.load() & WRITERS_WAITING) == 0) std::this_thread::yield();
  std::thread r([&] {
    l.read();
    reader_at.store(order.fetch_add(1));
    l.read_unlock();
  });
  while ((l.state.load() & READERS_WAITING) == 0) std::this_thread::yield();
  EXPECT_EQ(l.state.load() & MASK, 1u);
  l.read_unlock();
  w.join();
  r.join();
  EXPECT_EQ(writer_at.load(), 0);
  EXPECT_EQ(reader_at.load(), 1);
  EXPECT_EQ(l.state.load(), 0u);
}

}  // namespace
