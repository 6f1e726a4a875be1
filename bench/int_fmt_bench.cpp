// Integer text: u64, i64 and u128 in decimal and u64 in lower-case
// hexadecimal, into a buffer and into a new string, by ours and by
// std::to_chars and {fmt}.
//
// Each iteration converts a whole input array (1024 values), so the reported
// time covers a mix of lengths. Two mixes: digit counts uniform over the
// type's range (`*_display`), and 1 to 7 digits (`*_display_small`), the
// sizes counters, lengths and sizes have. Names pair up as <row>/<impl>:
//   kelp            kelp::format_to(sink, "{}", v) into a fixed-buffer sink
//                   (template in the frame)
//   kelp_f          the same with the static "{}"_f literal
//   kelp_into       the digit helper kelp::num::format_into
//   to_chars        std::to_chars into a char buffer
//   fmt             fmt::format_to(char*, "{}", v) (template checked at
//                   compile time, parsed at run time)
//   fmt_compile     fmt::format_to(char*, FMT_COMPILE("{}"), v)
//   fmt_format_int  fmt::format_int(v) (its own buffer, then data()/size())
// The `*_to_string` rows make a new string: kelp::format("{}", v) (and "{}"_f)
// against fmt::to_string, fmt::format("{}"), fmt::format(FMT_COMPILE("{}"))
// and std::to_string.
//
// Built with GNU extensions, where libstdc++ has std::to_chars for 128-bit
// values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/num/fmt_int.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

using kelp::num::i128;
using kelp::num::u128;
using kelp_bench::BufSink;
using kelp_bench::each_value;

namespace {

const std::vector<std::uint64_t> U64 = kelp_bench::u64_inputs();
const std::vector<std::uint64_t> U64_SMALL = kelp_bench::u64_small_inputs();
const std::vector<std::int64_t> I64 = kelp_bench::i64_inputs();
const std::vector<std::int64_t> I64_SMALL = kelp_bench::i64_small_inputs();
const std::vector<u128> U128 = kelp_bench::u128_inputs();
const std::vector<std::uint64_t> HEX = kelp_bench::hex_inputs();

// ---- decimal into a buffer -------------------------------------------------

template <class T>
void decimal_kelp(benchmark::State& state, const std::vector<T>* values) {
  BufSink sink;
  each_value(state, *values, [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{}", v);
    return sink.len();
  });
}

template <class T>
void decimal_kelp_f(benchmark::State& state, const std::vector<T>* values) {
  using namespace kelp::literals;
  BufSink sink;
  each_value(state, *values, [&](T v) {
    sink.clear();
    (void)kelp::format_to(sink, "{}"_f, v);
    return sink.len();
  });
}

template <class T>
void decimal_kelp_into(benchmark::State& state, const std::vector<T>* values) {
  char buf[40];
  each_value(state, *values, [&](T v) { return kelp::num::format_into(v, buf); });
}

template <class T>
void decimal_to_chars(benchmark::State& state, const std::vector<T>* values) {
  char buf[40];
  each_value(state, *values, [&](T v) { return std::to_chars(buf, buf + sizeof buf, v).ptr; });
}

#if KELP_BENCH_HAVE_FMT
template <class T>
void decimal_fmt(benchmark::State& state, const std::vector<T>* values) {
  char buf[40];
  each_value(state, *values, [&](T v) { return fmt::format_to(buf, "{}", v); });
}

template <class T>
void decimal_fmt_compile(benchmark::State& state, const std::vector<T>* values) {
  char buf[40];
  each_value(state, *values, [&](T v) { return fmt::format_to(buf, FMT_COMPILE("{}"), v); });
}

template <class T>
void decimal_fmt_format_int(benchmark::State& state, const std::vector<T>* values) {
  each_value(state, *values, [&](T v) {
    fmt::format_int f(v);
    benchmark::DoNotOptimize(f.data());
    return f.size();
  });
}
#endif

// ---- decimal into a new string ---------------------------------------------

template <class T>
void to_string_kelp(benchmark::State& state, const std::vector<T>* values) {
  each_value(state, *values, [&](T v) {
    kelp::String s = kelp::format("{}", v);
    benchmark::DoNotOptimize(s.data());
    return s.len();
  });
}

template <class T>
void to_string_kelp_f(benchmark::State& state, const std::vector<T>* values) {
  using namespace kelp::literals;
  each_value(state, *values, [&](T v) {
    kelp::String s = kelp::format("{}"_f, v);
    benchmark::DoNotOptimize(s.data());
    return s.len();
  });
}

template <class T>
void to_string_std(benchmark::State& state, const std::vector<T>* values) {
  each_value(state, *values, [&](T v) {
    std::string s = std::to_string(v);
    benchmark::DoNotOptimize(s.data());
    return s.size();
  });
}

#if KELP_BENCH_HAVE_FMT
template <class T>
void to_string_fmt_to_string(benchmark::State& state, const std::vector<T>* values) {
  each_value(state, *values, [&](T v) {
    std::string s = fmt::to_string(v);
    benchmark::DoNotOptimize(s.data());
    return s.size();
  });
}

template <class T>
void to_string_fmt(benchmark::State& state, const std::vector<T>* values) {
  each_value(state, *values, [&](T v) {
    std::string s = fmt::format("{}", v);
    benchmark::DoNotOptimize(s.data());
    return s.size();
  });
}

template <class T>
void to_string_fmt_compile(benchmark::State& state, const std::vector<T>* values) {
  each_value(state, *values, [&](T v) {
    std::string s = fmt::format(FMT_COMPILE("{}"), v);
    benchmark::DoNotOptimize(s.data());
    return s.size();
  });
}
#endif

// ---- hexadecimal ------------------------------------------------------------

void hex_kelp(benchmark::State& state) {
  BufSink sink;
  each_value(state, HEX, [&](std::uint64_t v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:x}", v);
    return sink.len();
  });
}

void hex_kelp_f(benchmark::State& state) {
  using namespace kelp::literals;
  BufSink sink;
  each_value(state, HEX, [&](std::uint64_t v) {
    sink.clear();
    (void)kelp::format_to(sink, "{:x}"_f, v);
    return sink.len();
  });
}

void hex_to_chars(benchmark::State& state) {
  char buf[40];
  each_value(state, HEX, [&](std::uint64_t v) { return std::to_chars(buf, buf + sizeof buf, v, 16).ptr; });
}

#if KELP_BENCH_HAVE_FMT
void hex_fmt(benchmark::State& state) {
  char buf[40];
  each_value(state, HEX, [&](std::uint64_t v) { return fmt::format_to(buf, "{:x}", v); });
}

void hex_fmt_compile(benchmark::State& state) {
  char buf[40];
  each_value(state, HEX, [&](std::uint64_t v) { return fmt::format_to(buf, FMT_COMPILE("{:x}"), v); });
}
#endif

// One row of decimal conversions into a buffer over `values`.
template <class T>
void register_decimal(const char* row, const std::vector<T>* values) {
  using benchmark::RegisterBenchmark;
  const std::string r = row;
  RegisterBenchmark((r + "/kelp").c_str(), decimal_kelp<T>, values);
  RegisterBenchmark((r + "/kelp_f").c_str(), decimal_kelp_f<T>, values);
  RegisterBenchmark((r + "/kelp_into").c_str(), decimal_kelp_into<T>, values);
  RegisterBenchmark((r + "/to_chars").c_str(), decimal_to_chars<T>, values);
#if KELP_BENCH_HAVE_FMT
  // fmt::format_int has no 128-bit constructor.
  if constexpr (sizeof(T) <= 8) RegisterBenchmark((r + "/fmt_format_int").c_str(), decimal_fmt_format_int<T>, values);
  RegisterBenchmark((r + "/fmt").c_str(), decimal_fmt<T>, values);
  RegisterBenchmark((r + "/fmt_compile").c_str(), decimal_fmt_compile<T>, values);
#endif
}

// One row of conversions into a new string over `values`.
template <class T>
void register_to_string(const char* row, const std::vector<T>* values) {
  using benchmark::RegisterBenchmark;
  const std::string r = row;
  RegisterBenchmark((r + "/kelp").c_str(), to_string_kelp<T>, values);
  RegisterBenchmark((r + "/kelp_f").c_str(), to_string_kelp_f<T>, values);
#if KELP_BENCH_HAVE_FMT
  RegisterBenchmark((r + "/fmt_to_string").c_str(), to_string_fmt_to_string<T>, values);
  RegisterBenchmark((r + "/fmt").c_str(), to_string_fmt<T>, values);
  RegisterBenchmark((r + "/fmt_compile").c_str(), to_string_fmt_compile<T>, values);
#endif
  RegisterBenchmark((r + "/std_to_string").c_str(), to_string_std<T>, values);
}

void register_all() {
  using benchmark::RegisterBenchmark;
  register_decimal("BM_u64_display", &U64);
  register_decimal("BM_u64_display_small", &U64_SMALL);
  register_decimal("BM_i64_display", &I64);
  register_decimal("BM_i64_display_small", &I64_SMALL);
  register_decimal("BM_u128_display", &U128);
  register_to_string("BM_u64_to_string", &U64);
  register_to_string("BM_u64_to_string_small", &U64_SMALL);

  RegisterBenchmark("BM_u64_lower_hex/kelp", hex_kelp);
  RegisterBenchmark("BM_u64_lower_hex/kelp_f", hex_kelp_f);
  RegisterBenchmark("BM_u64_lower_hex/to_chars", hex_to_chars);
#if KELP_BENCH_HAVE_FMT
  RegisterBenchmark("BM_u64_lower_hex/fmt", hex_fmt);
  RegisterBenchmark("BM_u64_lower_hex/fmt_compile", hex_fmt_compile);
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
