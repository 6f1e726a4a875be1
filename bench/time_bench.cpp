// Clock reading and the Duration Debug text, ours and the peers.
//
// Rows (<row>/<impl>):
//   instant_now        kelp::time::Instant::now() against
//                      std::chrono::steady_clock::now(); both read
//                      CLOCK_MONOTONIC, ours through the system-call table.
//   system_time_now    kelp::time::SystemTime::now() against
//                      std::chrono::system_clock::now().
//   duration_debug     "{:?}" of a Duration (e.g. "1.5s", "250.125µs") against
//                      fmt_same_text: the same text by {fmt} in its fastest
//                      form (FMT_COMPILE "{}" of the whole part, the
//                      fraction without its trailing zeros zero-padded to its
//                      width, then the unit; checked equal to ours at start),
//                      and fmt_chrono: {fmt}'s "{}" of the same
//                      std::chrono::nanoseconds ("1500000000ns"), its
//                      ready-made duration text.
//   duration_debug_p3  "{:.3?}" (e.g. "1.500s") against {fmt}'s "{:.3f}{}" of
//                      the value in the same unit as a double plus the
//                      suffix: the same text by float formatting.
// The duration rows render 1024 values of every unit (s, ms, µs, ns) per
// iteration into a fixed buffer and report the time of one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include <kelp/fmt/format_args.hpp>
#include <kelp/time/duration.hpp>
#include <kelp/time/instant.hpp>
#include <kelp/time/system_time.hpp>
#include <kelp/time/chrono.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_FMT
#include <fmt/chrono.h>
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

using kelp::time::Duration;
using kelp_bench::BufSink;
using kelp_bench::each_value;

namespace {

std::vector<Duration> durations() {
  std::mt19937_64 rng(kelp_bench::SEED + 11);
  std::vector<Duration> v(kelp_bench::INPUTS);
  for (auto& d : v) {
    switch (rng() % 4) {
      case 0: d = Duration::new_(1 + rng() % 100'000, static_cast<std::uint32_t>(rng() % 1'000'000'000)); break;
      case 1: d = Duration::from_nanos(1'000'000 + rng() % 999'000'000); break;
      case 2: d = Duration::from_nanos(1'000 + rng() % 999'000); break;
      default: d = Duration::from_nanos(rng() % 1'000); break;
    }
  }
  return v;
}

const std::vector<Duration> DURATIONS = durations();

void instant_now_kelp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelp::time::Instant::now());
}
void instant_now_steady_clock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
void system_time_now_kelp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelp::time::SystemTime::now());
}
void system_time_now_system_clock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::system_clock::now());
}

void duration_debug_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, DURATIONS, [&](Duration d) {
    sink.clear();
    (void)kelp::format_to(sink, "{:?}", d);
    return sink.len();
  });
}
void duration_debug_p3_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, DURATIONS, [&](Duration d) {
    sink.clear();
    (void)kelp::format_to(sink, "{:.3?}", d);
    return sink.len();
  });
}

#if KELP_BENCH_HAVE_FMT
void duration_debug_fmt_chrono(benchmark::State& state) {
  char buf[64];
  each_value(state, DURATIONS, [&](Duration d) { return fmt::format_to(buf, "{}", kelp::time::to_chrono(d)); });
}
// The Debug text of `d` by {fmt}: the whole part in the largest unit that is
// at least 1 (s, ms, µs, ns), then '.' and the fraction without trailing
// zeros when it is not 0, then the unit.
char* fmt_same_text(char* out, Duration d) {
  const std::uint64_t secs = d.as_secs();
  const std::uint32_t n = d.subsec_nanos();
  std::uint64_t whole;
  std::uint32_t frac;
  int digits;
  const char* unit;
  std::size_t unit_len;
  if (secs > 0) {
    whole = secs, frac = n, digits = 9, unit = "s", unit_len = 1;
  } else if (n >= 1'000'000) {
    whole = n / 1'000'000, frac = n % 1'000'000, digits = 6, unit = "ms", unit_len = 2;
  } else if (n >= 1'000) {
    whole = n / 1'000, frac = n % 1'000, digits = 3, unit = "\u00b5s", unit_len = 3;
  } else {
    whole = n, frac = 0, digits = 0, unit = "ns", unit_len = 2;
  }
  out = fmt::format_to(out, FMT_COMPILE("{}"), whole);
  if (frac != 0) {
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    *out++ = '.';
    fmt::format_int f(frac);
    const auto len = static_cast<int>(f.size());
    std::memset(out, '0', static_cast<std::size_t>(digits - len));
    out += digits - len;
    std::memcpy(out, f.data(), f.size());
    out += f.size();
  }
  std::memcpy(out, unit, unit_len);
  return out + unit_len;
}

// Both sides must write the same text for the row to mean anything.
const bool SAME_TEXT_CHECKED = [] {
  for (const Duration& d : DURATIONS) {
    BufSink sink;
    (void)kelp::format_to(sink, "{:?}", d);
    char buf[64];
    char* end = fmt_same_text(buf, d);
    if (static_cast<std::size_t>(end - buf) != sink.len() || std::memcmp(buf, sink.data(), sink.len()) != 0) {
      std::fprintf(stderr, "duration_debug: texts differ: %.*s vs %.*s\n", static_cast<int>(sink.len()), sink.data(),
                   static_cast<int>(end - buf), buf);
      std::abort();
    }
  }
  return true;
}();

void duration_debug_fmt_same_text(benchmark::State& state) {
  char buf[64];
  each_value(state, DURATIONS, [&](Duration d) { return fmt_same_text(buf, d); });
}

void duration_debug_p3_fmt_float(benchmark::State& state) {
  char buf[64];
  each_value(state, DURATIONS, [&](Duration d) {
    const std::uint32_t n = d.subsec_nanos();
    if (d.as_secs() > 0) return fmt::format_to(buf, "{:.3f}{}", d.as_secs_f64(), "s");
    if (n >= 1'000'000) return fmt::format_to(buf, "{:.3f}{}", n / 1e6, "ms");
    if (n >= 1'000) return fmt::format_to(buf, "{:.3f}{}", n / 1e3, "µs");
    return fmt::format_to(buf, "{:.3f}{}", static_cast<double>(n), "ns");
  });
}
#endif

}  // namespace

BENCHMARK(instant_now_kelp)->Name("BM_instant_now/kelp");
BENCHMARK(instant_now_steady_clock)->Name("BM_instant_now/steady_clock");
BENCHMARK(system_time_now_kelp)->Name("BM_system_time_now/kelp");
BENCHMARK(system_time_now_system_clock)->Name("BM_system_time_now/system_clock");
BENCHMARK(duration_debug_kelp)->Name("BM_duration_debug/kelp");
BENCHMARK(duration_debug_p3_kelp)->Name("BM_duration_debug_p3/kelp");
#if KELP_BENCH_HAVE_FMT
BENCHMARK(duration_debug_fmt_same_text)->Name("BM_duration_debug/fmt_same_text");
BENCHMARK(duration_debug_fmt_chrono)->Name("BM_duration_debug/fmt_chrono");
BENCHMARK(duration_debug_p3_fmt_float)->Name("BM_duration_debug_p3/fmt_float");
#endif

BENCHMARK_MAIN();
