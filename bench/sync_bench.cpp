// The locks against the platform's and Abseil's.
//
// Rows (<row>/<impl>):
//   mutex_uncontended      lock, increment, unlock on one thread:
//                          kelp::sync::Mutex<long> (kelp) and the nonpoison
//                          one (kelp_nonpoison) against pthread_mutex_t
//                          (pthread) and std::mutex with std::lock_guard (std).
//   mutex_contended_<n>t   n threads (2, 4, 8) each doing lock, increment,
//                          unlock in a loop on one shared lock (kelp,
//                          kelp_nonpoison), against
//                          pthread_mutex_t default (pthread) and adaptive
//                          (pthread_adaptive), and absl::Mutex (absl).
//   rwlock_read_mostly_4t  4 threads, each taking the read lock 63 times
//                          for every write lock, against std::shared_mutex
//                          (std) and pthread_rwlock_t (pthread).
//   rwlock_read_uncontended read lock and unlock on one thread.
//   condvar_ping_pong      two threads pass a turn back and forth through a
//                          mutex and a condition variable; one round trip is
//                          one operation. Against std::condition_variable
//                          with std::mutex (std).
// The threaded rows keep their worker threads for the whole benchmark, start
// each batch of operations together and time it by the clock on the wall
// (time per operation = batch time / operations of all threads; the ping-pong
// row likewise, per round trip).
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <kelp/sync/condvar.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/nonpoison.hpp>
#include <kelp/sync/rwlock.hpp>

#if KELP_BENCH_HAVE_ABSL
#include <absl/synchronization/mutex.h>
#endif

namespace {

// ---- one thread -------------------------------------------------------------

void BM_mutex_uncontended_kelp(benchmark::State& state) {
  kelp::sync::Mutex<long> m(0);
  for (auto _ : state) {
    auto g = m.lock().unwrap();
    *g += 1;
  }
  benchmark::DoNotOptimize(*m.lock().unwrap());
}
void BM_mutex_uncontended_kelp_nonpoison(benchmark::State& state) {
  kelp::sync::nonpoison::Mutex<long> m(0);
  for (auto _ : state) {
    auto g = m.lock();
    *g += 1;
  }
  benchmark::DoNotOptimize(*m.lock());
}
void BM_mutex_uncontended_pthread(benchmark::State& state) {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  long v = 0;
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    v += 1;
    benchmark::ClobberMemory();
    pthread_mutex_unlock(&m);
  }
  benchmark::DoNotOptimize(v);
}
void BM_mutex_uncontended_std(benchmark::State& state) {
  std::mutex m;
  long v = 0;
  for (auto _ : state) {
    std::lock_guard<std::mutex> g(m);
    v += 1;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_mutex_uncontended_kelp)->Name("mutex_uncontended/kelp");
BENCHMARK(BM_mutex_uncontended_kelp_nonpoison)->Name("mutex_uncontended/kelp_nonpoison");
BENCHMARK(BM_mutex_uncontended_pthread)->Name("mutex_uncontended/pthread");
BENCHMARK(BM_mutex_uncontended_std)->Name("mutex_uncontended/std");

void BM_rwlock_read_uncontended_kelp(benchmark::State& state) {
  kelp::sync::RwLock<long> l(1);
  long sum = 0;
  for (auto _ : state) {
    auto g = l.read().unwrap();
    sum += *g;
  }
  benchmark::DoNotOptimize(sum);
}
void BM_rwlock_read_uncontended_std(benchmark::State& state) {
  std::shared_mutex l;
  long v = 1, sum = 0;
  for (auto _ : state) {
    std::shared_lock<std::shared_mutex> g(l);
    sum += v;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}
void BM_rwlock_read_uncontended_pthread(benchmark::State& state) {
  pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
  long v = 1, sum = 0;
  for (auto _ : state) {
    pthread_rwlock_rdlock(&l);
    sum += v;
    benchmark::ClobberMemory();
    pthread_rwlock_unlock(&l);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_rwlock_read_uncontended_kelp)->Name("rwlock_read_uncontended/kelp");
BENCHMARK(BM_rwlock_read_uncontended_std)->Name("rwlock_read_uncontended/std");
BENCHMARK(BM_rwlock_read_uncontended_pthread)->Name("rwlock_read_uncontended/pthread");

// ---- many threads -----------------------------------------------------------

// Worker threads that run `op(thread index, count)` in batches: the
// benchmark thread releases a batch, all workers start it together, and the
// batch ends when the last one is done. Spinning on atomics only, so the
// harness takes none of the locks measured.
class Workers {
 public:
  Workers(int n, std::function<void(int, std::uint64_t)> op) : op_(std::move(op)) {
    for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { loop(i); });
  }
  ~Workers() {
    stop_.store(true, std::memory_order_release);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    for (auto& t : threads_) t.join();
  }
  void run_batch(std::uint64_t count) {
    count_ = count;
    remaining_.store(static_cast<int>(threads_.size()), std::memory_order_release);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    while (remaining_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  }

 private:
  void loop(int i) {
    std::uint64_t seen = 0;
    for (;;) {
      std::uint64_t e;
      while ((e = epoch_.load(std::memory_order_acquire)) == seen) std::this_thread::yield();
      seen = e;
      if (stop_.load(std::memory_order_acquire)) return;
      op_(i, count_);
      remaining_.fetch_sub(1, std::memory_order_acq_rel);
    }
  }
  std::function<void(int, std::uint64_t)> op_;
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<int> remaining_{0};
  std::atomic<bool> stop_{false};
  std::uint64_t count_ = 0;
};

constexpr std::uint64_t BATCH = 20'000;

// The rate by the clock on the wall, under the name the ratio table reads
// (the CPU time of the benchmark thread says nothing about its workers).
void report_wall_rate(benchmark::State& state, std::chrono::steady_clock::time_point start, std::uint64_t ops) {
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["items_per_second"] = benchmark::Counter(static_cast<double>(ops) / secs);
}

// Times batches of `op` on `threads` workers; reports the time of one
// operation of one thread, as the machine saw it.
void threaded(benchmark::State& state, int threads, std::function<void(int, std::uint64_t)> op) {
  Workers w(threads, std::move(op));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) w.run_batch(BATCH);
  report_wall_rate(state, start, state.iterations() * BATCH * static_cast<std::uint64_t>(threads));
}

// The short critical section: an increment and a read of a second word.
struct Shared {
  alignas(64) long counter = 0;
  long other = 1;
};

void register_contended(int n) {
  const std::string row = "mutex_contended_" + std::to_string(n) + "t/";
  benchmark::RegisterBenchmark((row + "kelp").c_str(), [n](benchmark::State& s) {
    kelp::sync::Mutex<Shared> m;
    threaded(s, n, [&](int, std::uint64_t k) {
      for (std::uint64_t i = 0; i < k; ++i) {
        auto g = m.lock().unwrap();
        g->counter += g->other;
      }
    });
  });
  benchmark::RegisterBenchmark((row + "kelp_nonpoison").c_str(), [n](benchmark::State& s) {
    kelp::sync::nonpoison::Mutex<Shared> m;
    threaded(s, n, [&](int, std::uint64_t k) {
      for (std::uint64_t i = 0; i < k; ++i) {
        auto g = m.lock();
        g->counter += g->other;
      }
    });
  });
  benchmark::RegisterBenchmark((row + "pthread").c_str(), [n](benchmark::State& s) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    Shared v;
    threaded(s, n, [&](int, std::uint64_t k) {
      for (std::uint64_t i = 0; i < k; ++i) {
        pthread_mutex_lock(&m);
        v.counter += v.other;
        pthread_mutex_unlock(&m);
      }
    });
  });
  benchmark::RegisterBenchmark((row + "pthread_adaptive").c_str(), [n](benchmark::State& s) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_t m;
    pthread_mutex_init(&m, &a);
    Shared v;
    threaded(s, n, [&](int, std::uint64_t k) {
      for (std::uint64_t i = 0; i < k; ++i) {
        pthread_mutex_lock(&m);
        v.counter += v.other;
        pthread_mutex_unlock(&m);
      }
    });
    pthread_mutex_destroy(&m);
  });
#if KELP_BENCH_HAVE_ABSL
  benchmark::RegisterBenchmark((row + "absl").c_str(), [n](benchmark::State& s) {
    absl::Mutex m;
    Shared v;
    threaded(s, n, [&](int, std::uint64_t k) {
      for (std::uint64_t i = 0; i < k; ++i) {
        absl::MutexLock g(&m);
        v.counter += v.other;
      }
    });
  });
#endif
}

// One write lock for every 63 read locks; the readers sum, the writer
// increments.
constexpr std::uint64_t WRITE_EVERY = 64;

void register_rwlock() {
  constexpr int n = 4;
  const std::string row = "rwlock_read_mostly_4t/";
  benchmark::RegisterBenchmark((row + "kelp").c_str(), [](benchmark::State& s) {
    kelp::sync::RwLock<Shared> l;
    threaded(s, n, [&](int t, std::uint64_t k) {
      long sum = 0;
      for (std::uint64_t i = 0; i < k; ++i) {
        if ((i + static_cast<std::uint64_t>(t) * 16) % WRITE_EVERY == 0) {
          l.write().unwrap()->counter += 1;
        } else {
          auto g = l.read().unwrap();
          sum += g->counter + g->other;
        }
      }
      benchmark::DoNotOptimize(sum);
    });
  });
  benchmark::RegisterBenchmark((row + "std").c_str(), [](benchmark::State& s) {
    std::shared_mutex l;
    Shared v;
    threaded(s, n, [&](int t, std::uint64_t k) {
      long sum = 0;
      for (std::uint64_t i = 0; i < k; ++i) {
        if ((i + static_cast<std::uint64_t>(t) * 16) % WRITE_EVERY == 0) {
          std::unique_lock<std::shared_mutex> g(l);
          v.counter += 1;
        } else {
          std::shared_lock<std::shared_mutex> g(l);
          sum += v.counter + v.other;
        }
      }
      benchmark::DoNotOptimize(sum);
    });
  });
  benchmark::RegisterBenchmark((row + "pthread").c_str(), [](benchmark::State& s) {
    pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
    Shared v;
    threaded(s, n, [&](int t, std::uint64_t k) {
      long sum = 0;
      for (std::uint64_t i = 0; i < k; ++i) {
        if ((i + static_cast<std::uint64_t>(t) * 16) % WRITE_EVERY == 0) {
          pthread_rwlock_wrlock(&l);
          v.counter += 1;
          pthread_rwlock_unlock(&l);
        } else {
          pthread_rwlock_rdlock(&l);
          sum += v.counter + v.other;
          pthread_rwlock_unlock(&l);
        }
      }
      benchmark::DoNotOptimize(sum);
    });
  });
}

// ---- ping-pong --------------------------------------------------------------

constexpr std::uint64_t ROUNDS = 2'000;

void BM_condvar_ping_pong_kelp(benchmark::State& state) {
  kelp::sync::Mutex<std::uint64_t> turn(0);  // even: ping's turn, odd: pong's
  kelp::sync::Condvar cv;
  std::atomic<bool> stop{false};
  std::thread pong([&] {
    auto g = turn.lock().unwrap();
    for (;;) {
      g = cv.wait_while(std::move(g), [&](std::uint64_t& t) { return t % 2 == 0 && !stop.load(); }).unwrap();
      if (stop.load()) return;
      *g += 1;
      cv.notify_one();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (std::uint64_t r = 0; r < ROUNDS; ++r) {
      auto g = turn.lock().unwrap();
      *g += 1;
      cv.notify_one();
      g = cv.wait_while(std::move(g), [](std::uint64_t& t) { return t % 2 == 1; }).unwrap();
    }
  }
  stop.store(true);
  {
    auto g = turn.lock().unwrap();
    cv.notify_all();
  }
  pong.join();
  report_wall_rate(state, start, state.iterations() * ROUNDS);
}
void BM_condvar_ping_pong_std(benchmark::State& state) {
  std::mutex m;
  std::uint64_t turn = 0;
  std::condition_variable cv;
  std::atomic<bool> stop{false};
  std::thread pong([&] {
    std::unique_lock<std::mutex> g(m);
    for (;;) {
      cv.wait(g, [&] { return turn % 2 == 1 || stop.load(); });
      if (stop.load()) return;
      turn += 1;
      cv.notify_one();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (std::uint64_t r = 0; r < ROUNDS; ++r) {
      std::unique_lock<std::mutex> g(m);
      turn += 1;
      cv.notify_one();
      cv.wait(g, [&] { return turn % 2 == 0; });
    }
  }
  stop.store(true);
  {
    std::lock_guard<std::mutex> g(m);
    cv.notify_all();
  }
  pong.join();
  report_wall_rate(state, start, state.iterations() * ROUNDS);
}
BENCHMARK(BM_condvar_ping_pong_kelp)->Name("condvar_ping_pong/kelp");
BENCHMARK(BM_condvar_ping_pong_std)->Name("condvar_ping_pong/std");

const bool registered = [] {
  for (int n : {2, 4, 8}) register_contended(n);
  register_rwlock();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
