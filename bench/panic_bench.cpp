// Panics against C++ exceptions, and the question every lock guard asks.
//
// Rows (<row>/<impl>):
//   unwind_10_frames  a panic with a static message raised 10 frames below
//                     kelp::panic::catch_unwind, each frame with a
//                     destructor, and caught (hook replaced by an empty
//                     one), against throw of an int through the same frames
//                     caught by catch (int).
//   panicking         kelp::panicking::panicking() with no panic in
//                     progress against std::uncaught_exceptions(). 1024
//                     calls per iteration, the time of one reported.
#include <benchmark/benchmark.h>

#include <exception>

#include <kelp/panic/panic.hpp>
#include <kelp/panicking/panic_count.hpp>

namespace {

int sink = 0;

struct Guard {
  int* p;
  ~Guard() { benchmark::DoNotOptimize(*p += 1); }
};

template <bool Panic>
__attribute__((noinline)) void descend(int depth) {
  Guard g{&sink};
  if (depth <= 0) {
    if constexpr (Panic)
      kelp::panicking::panic("unwind");
    else
      throw 1;
  }
  if (depth > 0) descend<Panic>(depth - 1);
  benchmark::ClobberMemory();
}

void unwind_10_frames_kelp(benchmark::State& state) {
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  for (auto _ : state) {
    auto r = kelp::panic::catch_unwind([] { descend<true>(9); });
    benchmark::DoNotOptimize(r.is_err());
  }
  (void)kelp::panic::take_hook();
}
BENCHMARK(unwind_10_frames_kelp)->Name("unwind_10_frames/kelp");

void unwind_10_frames_cxx(benchmark::State& state) {
  for (auto _ : state) {
    bool caught = false;
    try {
      descend<false>(9);
    } catch (int) {
      caught = true;
    }
    benchmark::DoNotOptimize(caught);
  }
}
BENCHMARK(unwind_10_frames_cxx)->Name("unwind_10_frames/cxx_exception");

constexpr int CALLS = 1024;

void panicking_kelp(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    for (int i = 0; i < CALLS; ++i) {
      n += kelp::panicking::panicking() ? 1 : 0;
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * CALLS);
}
BENCHMARK(panicking_kelp)->Name("panicking/kelp");

void panicking_uncaught(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    for (int i = 0; i < CALLS; ++i) {
      n += std::uncaught_exceptions();
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * CALLS);
}
BENCHMARK(panicking_uncaught)->Name("panicking/std_uncaught_exceptions");

}  // namespace

BENCHMARK_MAIN();
