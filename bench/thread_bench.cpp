// One-time initialisation on the hot path and thread creation, ours and the
// peers.
//
// Rows (<row>/<impl>):
//   once_lock_get  kelp::sync::OnceLock<int>::get_or_init on an initialised
//                  lock against a function-local static (the C++ guard
//                  variable: one acquire load on the fast path). 1024 reads
//                  per iteration, the time of one reported.
//   spawn_join     kelp::thread::spawn of an empty callable and join()
//                  against std::thread and join(): a thread created, run and
//                  reaped per iteration.
#include <benchmark/benchmark.h>

#include <thread>

#include <kelp/sync/once_lock.hpp>
#include <kelp/thread/spawn.hpp>

namespace {

constexpr int READS = 1024;

int compute() { return 42; }

kelp::sync::OnceLock<int> g_lock;

__attribute__((noinline)) int kelp_get() { return g_lock.get_or_init(compute); }
__attribute__((noinline)) int local_static_get() {
  static const int value = compute();
  return value;
}

void once_lock_get_kelp(benchmark::State& state) {
  (void)kelp_get();
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < READS; ++i) sum += kelp_get();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * READS);
}
BENCHMARK(once_lock_get_kelp)->Name("once_lock_get/kelp");

void once_lock_get_local_static(benchmark::State& state) {
  (void)local_static_get();
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < READS; ++i) sum += local_static_get();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * READS);
}
BENCHMARK(once_lock_get_local_static)->Name("once_lock_get/local_static");

void spawn_join_kelp(benchmark::State& state) {
  for (auto _ : state) {
    auto h = kelp::thread::spawn([] { return 1; });
    benchmark::DoNotOptimize(std::move(h).join().unwrap());
  }
}
BENCHMARK(spawn_join_kelp)->Name("spawn_join/kelp");

void spawn_join_std_thread(benchmark::State& state) {
  for (auto _ : state) {
    int r = 0;
    std::thread t([&r] { r = 1; });
    t.join();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(spawn_join_std_thread)->Name("spawn_join/std_thread");

}  // namespace

BENCHMARK_MAIN();
