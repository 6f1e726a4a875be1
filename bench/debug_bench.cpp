// Debug rendering, ours and {fmt}'s.
//
// Rows (<row>/<impl>):
//   debug_str_1k   "{:?}" of a 1 KiB text (mostly ASCII, some Latin-1 letters,
//                  a line feed, quote or tab every ~100 bytes) against
//                  {fmt}'s "{:?}" of the same std::string_view. {fmt} escapes
//                  by a smaller rule (no grapheme-extender test), so the
//                  texts differ only where the input has such characters:
//                  this one has none.
//   debug_struct4  "{:?}" of a four-field structure described with
//                  debug_struct ("Record { id: 17, delta: -5, name: \"x\",
//                  ok: true }") against {fmt} writing the same text with one
//                  format_to of a hand-written template.
// `fmt` is fmt::format_to(char*) with the template parsed at run time,
// `fmt_compile` the same with FMT_COMPILE.
// Every row renders into a fixed buffer and reports the time of one value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

namespace {

// Renders into a 4 KiB buffer, through write_str only.
using BigSink = kelp_bench::BasicBufSink<4096, false>;

std::string text_1k() {
  std::mt19937_64 rng(kelp_bench::SEED + 40);
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "café", "naïve", "résumé"};
  const char* escapes[] = {"\n", "\"", "\t", "\\"};
  std::string s;
  while (s.size() < 1024 - 16) {
    s += words[rng() % std::size(words)];
    s += rng() % 16 == 0 ? escapes[rng() % std::size(escapes)] : " ";
  }
  while (s.size() < 1024) s += 'x';
  return s;
}

const std::string TEXT = text_1k();

struct Record {
  std::uint32_t id;
  std::int32_t delta;
  kelp::Str name;
  bool ok;
};

std::vector<Record> records() {
  std::mt19937_64 rng(kelp_bench::SEED + 41);
  const kelp::Str names[] = {"x", "alpha", "beta gamma", "quote\"d"};
  std::vector<Record> v(kelp_bench::INPUTS);
  for (auto& r : v) {
    r.id = static_cast<std::uint32_t>(rng() % 100000);
    r.delta = static_cast<std::int32_t>(rng() % 2001) - 1000;
    r.name = names[rng() % std::size(names)];
    r.ok = rng() & 1;
  }
  return v;
}

const std::vector<Record> RECORDS = records();

}  // namespace

template <> struct kelp::fmt::Debug<Record> {
  static Result fmt(const Record& r, Formatter& f) {
    return f.debug_struct("Record").field("id", r.id).field("delta", r.delta).field("name", r.name).field("ok", r.ok).finish();
  }
};

namespace {

void debug_str_1k_kelp(benchmark::State& state) {
  BigSink sink;
  kelp::Str text = kelp::Str::from_utf8_unchecked(TEXT.data(), TEXT.size());
  for (auto _ : state) {
    sink.clear();
    (void)kelp::format_to(sink, "{:?}", text);
    benchmark::DoNotOptimize(sink.len());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TEXT.size()));
}

void debug_struct4_kelp(benchmark::State& state) {
  BigSink sink;
  for (auto _ : state) {
    for (const Record& r : RECORDS) {
      sink.clear();
      (void)kelp::format_to(sink, "{:?}", r);
      benchmark::DoNotOptimize(sink.len());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS.size()));
}

#if KELP_BENCH_HAVE_FMT
void debug_str_1k_fmt(benchmark::State& state) {
  char buf[4096];
  std::string_view text = TEXT;
  for (auto _ : state) {
    char* end = fmt::format_to(buf, "{:?}", text);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TEXT.size()));
}

void debug_struct4_fmt(benchmark::State& state) {
  char buf[256];
  for (auto _ : state) {
    for (const Record& r : RECORDS) {
      char* end = fmt::format_to(buf, "Record {{ id: {}, delta: {}, name: {:?}, ok: {} }}", r.id, r.delta,
                                 std::string_view(r.name), r.ok);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS.size()));
}

void debug_str_1k_fmt_compile(benchmark::State& state) {
  char buf[4096];
  std::string_view text = TEXT;
  for (auto _ : state) {
    char* end = fmt::format_to(buf, FMT_COMPILE("{:?}"), text);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TEXT.size()));
}

void debug_struct4_fmt_compile(benchmark::State& state) {
  char buf[256];
  for (auto _ : state) {
    for (const Record& r : RECORDS) {
      char* end = fmt::format_to(buf, FMT_COMPILE("Record {{ id: {}, delta: {}, name: {:?}, ok: {} }}"), r.id, r.delta,
                                 std::string_view(r.name), r.ok);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS.size()));
}
#endif

}  // namespace

BENCHMARK(debug_str_1k_kelp)->Name("BM_debug_str_1k/kelp");
BENCHMARK(debug_struct4_kelp)->Name("BM_debug_struct4/kelp");
#if KELP_BENCH_HAVE_FMT
BENCHMARK(debug_str_1k_fmt)->Name("BM_debug_str_1k/fmt");
BENCHMARK(debug_struct4_fmt)->Name("BM_debug_struct4/fmt");
BENCHMARK(debug_str_1k_fmt_compile)->Name("BM_debug_str_1k/fmt_compile");
BENCHMARK(debug_struct4_fmt_compile)->Name("BM_debug_struct4/fmt_compile");
#endif

BENCHMARK_MAIN();
