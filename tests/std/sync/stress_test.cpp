// Many threads on each lock kind: counters behind the locks lose no
// increment, readers never see a half-done write, a bounded queue passes
// every item exactly once through a condition variable. A watchdog ends
// the process if a run does not finish (a deadlock), so the tests cannot
// hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <kelp/sync/condvar.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/nonpoison.hpp>
#include <kelp/sync/rwlock.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/sys/sync/rwlock/futex.hpp>

#include "support/soak.hpp"

namespace {

// Runs threads against the kelp mutexes, reader-writer locks and condition variables, then
// compares exact totals, so a lost or doubled update shows up as a wrong number. Each test creates
// its Watchdog first, so it is destroyed last and its time limit spans the rest of the body.
// Workers share the test's locals by reference and are joined before the totals are checked, which
// is what makes the plain reads afterwards valid. Iteration counts come from
// kelp_test::iterations, so the expected values are formulas in that count.
constexpr int kThreads = 8;

// Aborts the process when the body has not finished within the limit.
class Watchdog {
 public:
  explicit Watchdog(const char* what, int seconds = 120)
      : thread_([this, what, seconds] {
          std::unique_lock<std::mutex> l(mu_);
          // The predicate form ignores spurious wake-ups and returns at once if done_ was set
          // before this thread got here; false means the time ran out with done_ still unset.
          if (!cv_.wait_for(l, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "stress test '%s' did not finish: deadlock?\n", what);
            // Stuck workers could not be joined, so a failed expectation would not end the run;
            // aborting does.
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      // Setting done_ under the mutex keeps the change from falling between the watcher's
      // predicate check and its sleep, where the notification would be lost and the join would
      // last until the limit.
      std::lock_guard<std::mutex> l(mu_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  // Declared last because members are initialised in declaration order: the thread uses the mutex,
  // the condition variable and done_ as soon as it starts.
  std::thread thread_;
};

// Calls body(i) on n threads, i from 0 to n - 1, and returns once all have ended. Every thread
// gets its own copy of body, so shared state has to be captured by reference.
template <class F>
void run_threads(int n, F body) {
  std::vector<std::thread> ts;
  for (int i = 0; i < n; ++i) ts.emplace_back(body, i);
  for (auto& t : ts) t.join();
}

std::uint64_t ops() { return kelp_test::iterations(50'000, 5'000'000); }

TEST(Stress, CountersBehindEachMutexKind) {
  Watchdog w("counters");
  const std::uint64_t m = ops();
  kelp::sync::Mutex<std::uint64_t> poisoning(0);
  kelp::sync::nonpoison::Mutex<std::uint64_t> nonpoisoning(0);
  kelp::sys::sync::mutex::futex::Mutex raw;
  std::uint64_t raw_counter = 0;
  kelp::sync::RwLock<std::uint64_t> rw(0);
  run_threads(kThreads, [&](int i) {
    for (std::uint64_t k = 0; k < m; ++k) {
      // The offset i starts neighbouring threads on different locks; each thread then cycles
      // through all four.
      switch ((k + static_cast<std::uint64_t>(i)) % 4) {
        case 0: *poisoning.lock().unwrap() += 1; break;
        case 1: *nonpoisoning.lock() += 1; break;
        case 2:
          raw.lock();
          raw_counter += 1;
          raw.unlock();
          break;
        case 3: *rw.write().unwrap() += 1; break;
      }
    }
  });
  // The split between the four counters doesn't matter, only the sum: with m = 50,000 and 8
  // threads it is 400,000. The guards are temporaries on different locks, held until the end of
  // the statement.
  const std::uint64_t total = *poisoning.lock().unwrap() + *nonpoisoning.lock() + raw_counter + *rw.read().unwrap();
  EXPECT_EQ(total, m * kThreads);
  EXPECT_EQ(raw.futex.load(), 0u);
  EXPECT_FALSE(poisoning.is_poisoned());
}

// try_lock in the mix: every failure is retried, nothing is counted twice.
TEST(Stress, TryLockAndLockTogether) {
  Watchdog w("try_lock");
  const std::uint64_t m = ops() / 2;
  kelp::sync::Mutex<std::uint64_t> counter(0);
  std::atomic<std::uint64_t> failures{0};
  run_threads(kThreads, [&](int i) {
    for (std::uint64_t k = 0; k < m; ++k) {
      if (i % 2 == 0) {
        *counter.lock().unwrap() += 1;
        continue;
      }
      // Odd threads retry without sleeping, and k advances only after a success, so failures don't
      // change the total.
      for (;;) {
        auto r = counter.try_lock();
        if (r.is_ok()) {
          *r.value() += 1;
          break;
        }
        // A failed ASSERT returns from the lambda only, ending this thread early; the final total
        // then falls short as well.
        ASSERT_TRUE(r.error().is_would_block());
        failures.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  EXPECT_EQ(*counter.lock().unwrap(), m * kThreads);
}

// Writers keep two halves equal; readers check them and count their reads.
TEST(Stress, ReadersAndWritersMixed) {
  Watchdog w("rwlock");
  const std::uint64_t m = ops();
  struct Pair {
    std::uint64_t a = 0, b = 0;
  };
  kelp::sync::RwLock<Pair> l;
  kelp::sync::nonpoison::RwLock<Pair> np;
  std::atomic<std::uint64_t> reads{0}, torn{0};
  constexpr int kWriters = 2;
  run_threads(kThreads, [&](int i) {
    for (std::uint64_t k = 0; k < m; ++k) {
      if (i < kWriters && k % 4 == 0) {
        // Both guards are held to the end of the block, in the order l, then np. Readers hold one
        // lock at a time, so no cycle of waits can form.
        auto g = l.write().unwrap();
        g->a += 1;
        g->b += 1;
        auto h = np.write();
        h->a += 2;
        h->b += 2;
      } else if (k % 2 == 0) {
        auto g = l.read().unwrap();
        if (g->a != g->b) torn.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      } else {
        auto g = np.read();
        if (g->a != g->b) torn.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  EXPECT_EQ(torn.load(), 0u);
  // k % 4 == 0 holds for m / 4 values of k, rounded up: m = 50,000 gives 12,500 per writer and
  // 25,000 writes in all, which leaves 375,000 of the 400,000 iterations as reads.
  const std::uint64_t writes = kWriters * ((m + 3) / 4);
  EXPECT_EQ(l.read().unwrap()->a, writes);
  EXPECT_EQ(np.read()->b, 2 * writes);
  EXPECT_EQ(reads.load(), m * kThreads - writes);
}

// The raw lock with more readers at once than the fast path ever sees:
// every read lock and every write lock is matched and the state ends at 0.
TEST(Stress, RawRwLockEndsUnlocked) {
  Watchdog w("raw rwlock");
  const std::uint64_t m = ops();
  kelp::sys::sync::rwlock::futex::RwLock l;
  std::uint64_t value = 0;
  std::atomic<std::uint64_t> seen{0};
  run_threads(kThreads, [&](int i) {
    for (std::uint64_t k = 0; k < m; ++k) {
      // For a given k, exactly one of the 8 threads meets this condition, so the run makes m
      // writes. The expected count below relies on kThreads being a multiple of 8.
      if ((k + static_cast<std::uint64_t>(i)) % 8 == 0) {
        l.write();
        value += 1;
        l.write_unlock();
      } else {
        l.read();
        seen.fetch_add(value != 0, std::memory_order_relaxed);
        l.read_unlock();
      }
    }
  });
  // Zero also means that neither waiting bit was left behind, not just that the lock is free.
  EXPECT_EQ(l.state.load(), 0u);
  EXPECT_EQ(value, m * kThreads / 8);
}

// Producers and consumers through a bounded queue, one condition variable
// for "not empty" and one for "not full".
template <class MutexT, class CondvarT, class Lock, class Wait>
void producer_consumer(Lock lock, Wait wait_while) {
  const std::uint64_t per_producer = kelp_test::iterations(5'000, 500'000);
  constexpr int kProducers = 4, kConsumers = 4;
  constexpr std::size_t kCapacity = 8;
  MutexT queue;
  CondvarT not_empty, not_full;
  std::atomic<std::uint64_t> sum{0}, count{0};
  std::vector<std::thread> ts;
  for (int p = 0; p < kProducers; ++p)
    ts.emplace_back([&, p] {
      for (std::uint64_t k = 1; k <= per_producer; ++k) {
        // The condition says when to keep waiting, so the guard comes back with room in the queue
        // and the lock still held for the push.
        auto g = wait_while(not_full, lock(queue), [&](std::deque<std::uint64_t>& q) { return q.size() >= kCapacity; });
        // Producers cover adjoining ranges: with per_producer = 5,000, producer 0 sends 1 to 5,000
        // and producer 1 sends 5,001 to 10,000. Zero is not among them, which frees it to be the
        // end marker.
        g->push_back(k + static_cast<std::uint64_t>(p) * per_producer);
        not_empty.notify_one();
      }
    });
  for (int c = 0; c < kConsumers; ++c)
    ts.emplace_back([&] {
      for (;;) {
        auto g = wait_while(not_empty, lock(queue), [&](std::deque<std::uint64_t>& q) { return q.empty(); });
        const std::uint64_t v = g->front();
        g->pop_front();
        // Comes before the marker test, so taking a marker also reports the freed slot.
        not_full.notify_one();
        if (v == 0) break;  // the end marker
        sum.fetch_add(v, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (int p = 0; p < kProducers; ++p) ts[static_cast<std::size_t>(p)].join();
  // The producers are already joined, so the markers queue up behind all real items. A consumer
  // leaves after one marker, hence one per consumer.
  for (int c = 0; c < kConsumers; ++c) {
    auto g = wait_while(not_full, lock(queue), [&](std::deque<std::uint64_t>& q) { return q.size() >= kCapacity; });
    g->push_back(0);
    not_empty.notify_all();
  }
  for (std::size_t i = kProducers; i < ts.size(); ++i) ts[i].join();
  const std::uint64_t n = per_producer * kProducers;
  EXPECT_EQ(count.load(), n);
  // The items are 1 to n once each: for n = 20,000 the sum is 200,010,000. Together with the count
  // this exposes lost and repeated items.
  EXPECT_EQ(sum.load(), n * (n + 1) / 2);
  EXPECT_TRUE(lock(queue)->empty());
}

TEST(Stress, ProducerConsumerPoisoning) {
  Watchdog w("condvar");
  using Q = kelp::sync::Mutex<std::deque<std::uint64_t>>;
  producer_consumer<Q, kelp::sync::Condvar>(
      [](Q& q) { return q.lock().unwrap(); },
      [](kelp::sync::Condvar& cv, auto guard, auto cond) { return cv.wait_while(std::move(guard), cond).unwrap(); });
}

TEST(Stress, ProducerConsumerNonpoison) {
  Watchdog w("nonpoison condvar");
  using Q = kelp::sync::nonpoison::Mutex<std::deque<std::uint64_t>>;
  producer_consumer<Q, kelp::sync::nonpoison::Condvar>([](Q& q) { return q.lock(); },
                                                       [](kelp::sync::nonpoison::Condvar& cv, auto guard, auto cond) {
                                                         // This wait works on the caller's guard, so the
                                                         // lambda returns it itself to match the poisoning
                                                         // variant.
                                                         cv.wait_while(guard, cond);
                                                         return guard;
                                                       });
}

// Timed waits racing with notifications: every wait ends, by a time-out or
// a notification, and the lock is held after each.
TEST(Stress, TimedWaitsWithNotifications) {
  Watchdog w("timed waits");
  const std::uint64_t m = kelp_test::iterations(2'000, 200'000);
  kelp::sync::Mutex<std::uint64_t> mu(0);
  kelp::sync::Condvar cv;
  std::atomic<bool> stop{false};
  std::thread notifier([&] {
    while (!stop.load()) cv.notify_all();
  });
  run_threads(4, [&](int) {
    // The guard is kept across the whole loop, so the other threads get the lock only while this
    // one waits. The plain increment after each wait is exact only if the wait returned with the
    // lock held.
    auto g = mu.lock().unwrap();
    for (std::uint64_t k = 0; k < m; ++k) {
      auto r = cv.wait_timeout(std::move(g), kelp::time::Duration::from_micros(20)).unwrap();
      g = std::move(r.first);
      *g += 1;
    }
  });
  // Set only after the waiters are joined, so notifications keep coming for the whole run.
  stop.store(true);
  notifier.join();
  EXPECT_EQ(*mu.lock().unwrap(), 4 * m);
}

}  // namespace
