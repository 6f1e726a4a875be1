// Panics against C++ exceptions, and the question every lock guard asks.
//
// Rows (<row>/<impl>):
//   unwind_10_frames  a panic with a static message raised 10 frames below
//                     kelp::panic::catch_unwind, each frame with a
//                     destructor, and caught (hook replaced by an empty
//                     one), against throw of an int through the same frames
//                     caught by catch (int). kelp raises with KELP_PANIC,
//                     kelp_core_entry with kelp::panicking::panic, the entry
//                     point of the core layer (one frame more to unwind).
//                     The callable's last act is the call, so it leaves no
//                     frame of its own.
//   unwind_10_frames_value
//                     the same with a callable that returns a value after
//                     the call (kelp::catch_unwind's thunk stores it, so its
//                     frame stays), against a try block that does the same.
//   panicking         kelp::panicking::panicking() with no panic in
//                     progress against std::uncaught_exceptions(). 1024
//                     calls per iteration, the time of one reported.
#include <benchmark/benchmark.h>

#include <exception>

#include <kelp/panic/panic.hpp>
#include <kelp/panicking/panic_count.hpp>

#include "panic_frames.hpp"

namespace {

using panic_frames::Raise;

template <Raise How>
void unwind_10_frames_kelp(benchmark::State& state) {
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  for (auto _ : state) benchmark::DoNotOptimize(panic_frames::kelp_round_trip<How>());
  (void)kelp::panic::take_hook();
}
BENCHMARK(unwind_10_frames_kelp<Raise::Macro>)->Name("unwind_10_frames/kelp");
BENCHMARK(unwind_10_frames_kelp<Raise::CoreEntry>)->Name("unwind_10_frames/kelp_core_entry");

void unwind_10_frames_cxx(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(panic_frames::cxx_round_trip());
}
BENCHMARK(unwind_10_frames_cxx)->Name("unwind_10_frames/cxx_exception");

void unwind_10_frames_value_kelp(benchmark::State& state) {
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  for (auto _ : state) benchmark::DoNotOptimize(panic_frames::kelp_value_round_trip());
  (void)kelp::panic::take_hook();
}
BENCHMARK(unwind_10_frames_value_kelp)->Name("unwind_10_frames_value/kelp");

void unwind_10_frames_value_cxx(benchmark::State& state) {
  for (auto _ : state) {
    int value;
    const bool caught = panic_frames::cxx_value_round_trip(value);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(caught);
  }
}
BENCHMARK(unwind_10_frames_value_cxx)->Name("unwind_10_frames_value/cxx_exception");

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
