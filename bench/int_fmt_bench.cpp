// Integer text: u64, i64 and u128 in decimal and u64 in lower-case
// hexadecimal, into a buffer, by ours and by std::to_chars and {fmt}.
//
// Each iteration converts the whole input array (1024 values, digit counts
// uniform over the type's range), so the reported time covers a realistic mix
// of lengths. Names pair up as <row>/<impl>: `kelp` is
// kelp::format_to(sink, "{}", v) into a fixed-buffer sink (template in the
// frame), `kelp_f` the same with the static "{}"_f literal, `kelp_into` the
// digit helper kelp::num::format_into; the rest are peers.
//
// Built with GNU extensions, where libstdc++ has std::to_chars for 128-bit
// values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>

#include "bench_support.hpp"

#if __has_include(<kelp/num/fmt_int.hpp>)
#include <kelp/num/fmt_int.hpp>
#define KELP_BENCH_HAVE_FORMAT_INTO 1
#else
#define KELP_BENCH_HAVE_FORMAT_INTO 0
#endif

#if KELP_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif

using kelp::num::i128;
using kelp::num::u128;
using kelp_bench::BufSink;

namespace {

const std::vector<std::uint64_t> U64 = kelp_bench::u64_inputs();
const std::vector<std::int64_t> I64 = kelp_bench::i64_inputs();
const std::vector<u128> U128 = kelp_bench::u128_inputs();
const std::vector<std::uint64_t> HEX = kelp_bench::hex_inputs();

template <class T>
const std::vector<T>& inputs();
template <> const std::vector<std::uint64_t>& inputs<std::uint64_t>() { return U64; }
template <> const std::vector<std::int64_t>& inputs<std::int64_t>() { return I64; }
template <> const std::vector<u128>& inputs<u128>() { return U128; }

// Runs `convert(value)` over every input once per iteration; `convert`
// returns something that depends on the text written (its length or end), so
// nothing is dropped, and memory is clobbered after each value, equally for
// every implementation.
template <class T, class F>
void run(benchmark::State& state, const std::vector<T>& values, F convert) {
  for (auto _ : state) {
    for (const T& v : values) {
      auto r = convert(v);
      benchmark::DoNotOptimize(r);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// ---- decimal ---------------------------------------------------------------

template <class T>
void decimal_kelp(benchmark::State& state) {
  BufSink sink;
  run(state, inputs<T>(), [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{}", v);
    return sink.len();
  });
}

template <class T>
void decimal_kelp_f(benchmark::State& state) {
  using namespace kelp::literals;
  BufSink sink;
  run(state, inputs<T>(), [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{}"_f, v);
    return sink.len();
  });
}

#if KELP_BENCH_HAVE_FORMAT_INTO
template <class T>
void decimal_kelp_into(benchmark::State& state) {
  char buf[40];
  run(state, inputs<T>(), [&](T v) { return kelp::num::format_into(v, buf); });
}
#endif

template <class T>
void decimal_to_chars(benchmark::State& state) {
  char buf[40];
  run(state, inputs<T>(), [&](T v) { return std::to_chars(buf, buf + sizeof buf, v).ptr; });
}

#if KELP_BENCH_HAVE_FMT
template <class T>
void decimal_fmt(benchmark::State& state) {
  char buf[40];
  run(state, inputs<T>(), [&](T v) { return fmt::format_to(buf, "{}", v); });
}

template <class T>
void decimal_fmt_format_int(benchmark::State& state) {
  run(state, inputs<T>(), [&](T v) {
    fmt::format_int f(v);
    benchmark::DoNotOptimize(f.data());
    return f.size();
  });
}
#endif

// ---- hexadecimal ------------------------------------------------------------

// Registered only once integers render `{:x}`.
template <class T>
constexpr bool HAS_LOWER_HEX = kelp::fmt::detail::Supports<T, kelp::fmt::Kind::LowerHex>;

template <class T>
void hex_kelp(benchmark::State& state) {
  if constexpr (HAS_LOWER_HEX<T>) {
    BufSink sink;
    run(state, HEX, [&](T v) {
      sink.clear();
      (void)kelp::format_to(sink, "{:x}", v);
      return sink.len();
    });
  }
}

template <class T>
void hex_kelp_f(benchmark::State& state) {
  if constexpr (HAS_LOWER_HEX<T>) {
    using namespace kelp::literals;
    BufSink sink;
    run(state, HEX, [&](T v) {
      sink.clear();
      (void)kelp::format_to(sink, "{:x}"_f, v);
      return sink.len();
    });
  }
}

void hex_to_chars(benchmark::State& state) {
  char buf[40];
  run(state, HEX, [&](std::uint64_t v) { return std::to_chars(buf, buf + sizeof buf, v, 16).ptr; });
}

#if KELP_BENCH_HAVE_FMT
void hex_fmt(benchmark::State& state) {
  char buf[40];
  run(state, HEX, [&](std::uint64_t v) { return fmt::format_to(buf, "{:x}", v); });
}
#endif

void register_all() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("BM_u64_display/kelp", decimal_kelp<std::uint64_t>);
  RegisterBenchmark("BM_i64_display/kelp", decimal_kelp<std::int64_t>);
  RegisterBenchmark("BM_u128_display/kelp", decimal_kelp<u128>);
  RegisterBenchmark("BM_u64_display/kelp_f", decimal_kelp_f<std::uint64_t>);
  RegisterBenchmark("BM_i64_display/kelp_f", decimal_kelp_f<std::int64_t>);
  RegisterBenchmark("BM_u128_display/kelp_f", decimal_kelp_f<u128>);
#if KELP_BENCH_HAVE_FORMAT_INTO
  RegisterBenchmark("BM_u64_display/kelp_into", decimal_kelp_into<std::uint64_t>);
  RegisterBenchmark("BM_i64_display/kelp_into", decimal_kelp_into<std::int64_t>);
  RegisterBenchmark("BM_u128_display/kelp_into", decimal_kelp_into<u128>);
#endif
  RegisterBenchmark("BM_u64_display/to_chars", decimal_to_chars<std::uint64_t>);
  RegisterBenchmark("BM_i64_display/to_chars", decimal_to_chars<std::int64_t>);
  RegisterBenchmark("BM_u128_display/to_chars", decimal_to_chars<u128>);
#if KELP_BENCH_HAVE_FMT
  RegisterBenchmark("BM_u64_display/fmt_format_int", decimal_fmt_format_int<std::uint64_t>);
  RegisterBenchmark("BM_i64_display/fmt_format_int", decimal_fmt_format_int<std::int64_t>);
  RegisterBenchmark("BM_u64_display/fmt", decimal_fmt<std::uint64_t>);
  RegisterBenchmark("BM_i64_display/fmt", decimal_fmt<std::int64_t>);
  RegisterBenchmark("BM_u128_display/fmt", decimal_fmt<u128>);
#endif

  if constexpr (HAS_LOWER_HEX<std::uint64_t>) {
    RegisterBenchmark("BM_u64_lower_hex/kelp", hex_kelp<std::uint64_t>);
    RegisterBenchmark("BM_u64_lower_hex/kelp_f", hex_kelp_f<std::uint64_t>);
  }
  RegisterBenchmark("BM_u64_lower_hex/to_chars", hex_to_chars);
#if KELP_BENCH_HAVE_FMT
  RegisterBenchmark("BM_u64_lower_hex/fmt", hex_fmt);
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
