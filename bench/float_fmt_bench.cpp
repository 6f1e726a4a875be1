// Float text: shortest f64 and f32, and the exact forms `{:.17}` and
// `{:.3e}`, by ours and by std::to_chars, snprintf and {fmt}.
//
// Each iteration converts the whole input array (1024 values). Inputs:
// `bits` rows take random bit patterns (every finite value equally likely
// by its bits, so every exponent occurs); `{:.17}` takes values of moderate
// magnitude (10^-5 to 10^10, random digits), where a fixed count of
// fraction digits is what a user would ask for. Names pair up as
// <row>/<impl>: `kelp` is kelp::format_to(sink, ...) into a fixed-buffer
// sink (template in the frame), `kelp_f` the same with the static `_f`
// literal; `to_chars`, `snprintf`, `fmt` (run-time format string) and
// `fmt_compile` (FMT_COMPILE) are the peers, each writing into a buffer.
//
// The shortest rows print what each peer prints by default for shortest
// output: ours `{:?}` (decimal, exponential below 1e-4 and from 1e16 on),
// to_chars without a format (the shorter of fixed and scientific), {fmt}
// `{}`. The `_exp` rows force the exponential form in both (`{:e}`,
// chars_format::scientific).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <kelp/fmt/format_args.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

using kelp_bench::BufSink;
using kelp_bench::each_value;

namespace {

template <class T>
std::vector<T> random_bits() {
  std::mt19937_64 rng(kelp_bench::SEED);
  std::vector<T> v;
  while (v.size() < kelp_bench::INPUTS) {
    T x;
    if constexpr (sizeof(T) == 8) {
      const std::uint64_t b = rng();
      std::memcpy(&x, &b, 8);
    } else {
      const std::uint32_t b = static_cast<std::uint32_t>(rng());
      std::memcpy(&x, &b, 4);
    }
    if (std::isfinite(x)) v.push_back(x);
  }
  return v;
}

std::vector<double> moderate() {
  std::mt19937_64 rng(kelp_bench::SEED + 1);
  std::uniform_real_distribution<double> e(-5, 10);
  std::vector<double> v;
  for (std::size_t i = 0; i < kelp_bench::INPUTS; ++i) v.push_back(std::pow(10.0, e(rng)));
  return v;
}

const std::vector<double> F64 = random_bits<double>();
const std::vector<float> F32 = random_bits<float>();
const std::vector<double> MODERATE = moderate();

template <class T>
const std::vector<T>& bits();
template <> const std::vector<double>& bits<double>() { return F64; }
template <> const std::vector<float>& bits<float>() { return F32; }

// ---- shortest ----------------------------------------------------------------

template <class T>
void shortest_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, bits<T>(), [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:?}", v);
    return sink.len();
  });
}

template <class T>
void shortest_kelp_f(benchmark::State& state) {
  using namespace kelp::literals;
  BufSink sink;
  each_value(state, bits<T>(), [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:?}"_f, v);
    return sink.len();
  });
}

template <class T>
void shortest_to_chars(benchmark::State& state) {
  char buf[64];
  each_value(state, bits<T>(), [&](T v) { return std::to_chars(buf, buf + sizeof buf, v).ptr; });
}

template <class T>
void shortest_exp_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, bits<T>(), [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:e}", v);
    return sink.len();
  });
}

template <class T>
void shortest_exp_to_chars(benchmark::State& state) {
  char buf[64];
  each_value(state, bits<T>(),
             [&](T v) { return std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr; });
}

#if KELP_BENCH_HAVE_FMT
template <class T>
void shortest_fmt(benchmark::State& state) {
  char buf[64];
  each_value(state, bits<T>(), [&](T v) { return fmt::format_to(buf, "{}", v); });
}

template <class T>
void shortest_fmt_compile(benchmark::State& state) {
  char buf[64];
  each_value(state, bits<T>(), [&](T v) { return fmt::format_to(buf, FMT_COMPILE("{}"), v); });
}
#endif

// ---- exact -------------------------------------------------------------------

void fixed17_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, MODERATE, [&](double v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:.17}", v);
    return sink.len();
  });
}

void fixed17_snprintf(benchmark::State& state) {
  char buf[64];
  each_value(state, MODERATE, [&](double v) { return std::snprintf(buf, sizeof buf, "%.17f", v); });
}

void exp3_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, F64, [&](double v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:.3e}", v);
    return sink.len();
  });
}

void exp3_snprintf(benchmark::State& state) {
  char buf[64];
  each_value(state, F64, [&](double v) { return std::snprintf(buf, sizeof buf, "%.3e", v); });
}

#if KELP_BENCH_HAVE_FMT
void fixed17_fmt(benchmark::State& state) {
  char buf[64];
  each_value(state, MODERATE, [&](double v) { return fmt::format_to(buf, "{:.17f}", v); });
}

void exp3_fmt(benchmark::State& state) {
  char buf[64];
  each_value(state, F64, [&](double v) { return fmt::format_to(buf, "{:.3e}", v); });
}
#endif

void register_all() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("BM_f64_shortest/kelp", shortest_kelp<double>);
  RegisterBenchmark("BM_f64_shortest/kelp_f", shortest_kelp_f<double>);
  RegisterBenchmark("BM_f64_shortest/to_chars", shortest_to_chars<double>);
  RegisterBenchmark("BM_f32_shortest/kelp", shortest_kelp<float>);
  RegisterBenchmark("BM_f32_shortest/kelp_f", shortest_kelp_f<float>);
  RegisterBenchmark("BM_f32_shortest/to_chars", shortest_to_chars<float>);
  RegisterBenchmark("BM_f64_shortest_exp/kelp", shortest_exp_kelp<double>);
  RegisterBenchmark("BM_f64_shortest_exp/to_chars", shortest_exp_to_chars<double>);
  RegisterBenchmark("BM_f32_shortest_exp/kelp", shortest_exp_kelp<float>);
  RegisterBenchmark("BM_f32_shortest_exp/to_chars", shortest_exp_to_chars<float>);
#if KELP_BENCH_HAVE_FMT
  RegisterBenchmark("BM_f64_shortest/fmt", shortest_fmt<double>);
  RegisterBenchmark("BM_f64_shortest/fmt_compile", shortest_fmt_compile<double>);
  RegisterBenchmark("BM_f32_shortest/fmt", shortest_fmt<float>);
  RegisterBenchmark("BM_f32_shortest/fmt_compile", shortest_fmt_compile<float>);
#endif
  RegisterBenchmark("BM_f64_fixed17/kelp", fixed17_kelp);
  RegisterBenchmark("BM_f64_fixed17/snprintf", fixed17_snprintf);
  RegisterBenchmark("BM_f64_exp3/kelp", exp3_kelp);
  RegisterBenchmark("BM_f64_exp3/snprintf", exp3_snprintf);
#if KELP_BENCH_HAVE_FMT
  RegisterBenchmark("BM_f64_fixed17/fmt", fixed17_fmt);
  RegisterBenchmark("BM_f64_exp3/fmt", exp3_fmt);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
