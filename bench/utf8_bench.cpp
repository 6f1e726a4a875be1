// UTF-8 validation of 64 KiB buffers by kelp::str::from_utf8 and its peers:
// simdjson::validate_utf8, ICU's U8_NEXT code point loop (icu_u8next, the
// scalar peer: it validates and decodes, nothing more), ICU's u_strFromUTF8
// into a preallocated UTF-16 buffer (icu_to_utf16: it transcodes as well, so
// it does more work than a validator), and glibc memchr for a byte that does
// not occur, which reads the same bytes and bounds the bandwidth.
//
// Rows: utf8_ascii (printable ASCII), utf8_mixed (Latin, CJK and emoji text
// with ASCII between), utf8_error_near_end (mixed text with a stray 0xFF
// 100 bytes before the end), utf8_lossy (mixed text with an invalid byte or
// a cut sequence every 400 bytes or so, turned into text with U+FFFD by
// // String::from_utf8_lossy and by ICU's u_strFromUTF8WithSub into UTF-16).
// kelp_scalar and kelp_sse2 are the fixed paths that the dispatching kelp
// picks between. memchr_64k and memrchr_64k compare the exported byte
// searches with glibc's memchr and memrchr on the ASCII buffer (the byte
// is absent, so both read it all).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/string/string.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#if KELP_BENCH_HAVE_ICU
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#endif

namespace {

constexpr std::size_t SIZE = 64 * 1024;

std::vector<std::uint8_t> ascii_text() {
  std::mt19937_64 rng(kelp_bench::SEED);
  std::vector<std::uint8_t> v(SIZE);
  for (auto& b : v) b = static_cast<std::uint8_t>(0x20 + rng() % 0x5F);
  return v;
}

// Words of four scripts: ASCII, accented Latin, CJK and emoji, in runs.
std::vector<std::uint8_t> mixed_text() {
  static const char* words[] = {"the ",    "data ",   "naïve ",   "café ",      "Zürich ", "señor ",
                                "日本語の",  "文字列を", "検証する", "中文字符",    "🦀 ",      "👍🏽 ",
                                "ünïcödé ", "Ελληνικά ", "кириллица ", "emoji🎉 "};
  std::mt19937_64 rng(kelp_bench::SEED + 1);
  std::string s;
  while (s.size() < SIZE) s += words[rng() % std::size(words)];
  // Cut at a character boundary at or below SIZE.
  std::size_t n = SIZE;
  while ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::vector<std::uint8_t> v(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  return v;
}

std::vector<std::uint8_t> error_text() {
  auto v = mixed_text();
  std::size_t at = v.size() - 100;
  while ((v[at] & 0xC0) == 0x80) --at;
  v[at] = 0xFF;
  return v;
}

const std::vector<std::uint8_t>& input(int which) {
  static const std::vector<std::uint8_t> a = ascii_text(), m = mixed_text(), e = error_text();
  return which == 0 ? a : which == 1 ? m : e;
}

void report(benchmark::State& state, const std::vector<std::uint8_t>& v) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

template <int Which>
void BM_kelp(benchmark::State& state) {
  const auto& v = input(Which);
  for (auto _ : state) {
    auto r = kelp::str::from_utf8(std::span<const std::uint8_t>(v));
    benchmark::DoNotOptimize(r);
  }
  report(state, v);
}

template <int Which>
void BM_kelp_scalar(benchmark::State& state) {
  const auto& v = input(Which);
  for (auto _ : state) {
    auto r = kelp::str::detail::run_utf8_validation_scalar(v.data(), v.size());
    benchmark::DoNotOptimize(r);
  }
  report(state, v);
}

template <int Which>
void BM_kelp_sse2(benchmark::State& state) {
  const auto& v = input(Which);
  for (auto _ : state) {
    auto r = kelp::str::detail::run_utf8_validation_sse2(v.data(), v.size());
    benchmark::DoNotOptimize(r);
  }
  report(state, v);
}

template <int Which>
void BM_memchr(benchmark::State& state) {
  const auto& v = input(Which);
  for (auto _ : state) {
    const void* p = std::memchr(v.data(), 0x01, v.size());
    benchmark::DoNotOptimize(p);
  }
  report(state, v);
}

#if KELP_BENCH_HAVE_SIMDJSON
template <int Which>
void BM_simdjson(benchmark::State& state) {
  const auto& v = input(Which);
  for (auto _ : state) {
    bool ok = simdjson::validate_utf8(reinterpret_cast<const char*>(v.data()), v.size());
    benchmark::DoNotOptimize(ok);
  }
  report(state, v);
}
#endif

#if KELP_BENCH_HAVE_ICU
template <int Which>
void BM_icu(benchmark::State& state) {
  const auto& v = input(Which);
  std::vector<UChar> out(v.size() + 1);
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const char*>(v.data()),
                  static_cast<int32_t>(v.size()), &status);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(len);
    benchmark::ClobberMemory();
  }
  report(state, v);
}

template <int Which>
void BM_icu_u8next(benchmark::State& state) {
  const auto& v = input(Which);
  for (auto _ : state) {
    const std::uint8_t* s = v.data();
    int32_t i = 0, n = static_cast<int32_t>(v.size());
    bool ok = true;
    while (i < n) {
      UChar32 c;
      U8_NEXT(s, i, n, c);
      if (c < 0) {
        ok = false;
        break;
      }
    }
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(i);
  }
  report(state, v);
}
#endif

#define KELP_UTF8_ROW(row, which)                                                   \
  BENCHMARK(BM_kelp<which>)->Name("BM_" row "/kelp");                               \
  BENCHMARK(BM_kelp_scalar<which>)->Name("BM_" row "/kelp_scalar");                 \
  BENCHMARK(BM_kelp_sse2<which>)->Name("BM_" row "/kelp_sse2");                     \
  BENCHMARK(BM_memchr<which>)->Name("BM_" row "/memchr");                           \
  KELP_UTF8_SIMDJSON(row, which)                                                    \
  KELP_UTF8_ICU(row, which)

#if KELP_BENCH_HAVE_SIMDJSON
#define KELP_UTF8_SIMDJSON(row, which) BENCHMARK(BM_simdjson<which>)->Name("BM_" row "/simdjson");
#else
#define KELP_UTF8_SIMDJSON(row, which)
#endif
#if KELP_BENCH_HAVE_ICU
#define KELP_UTF8_ICU(row, which)                            \
  BENCHMARK(BM_icu<which>)->Name("BM_" row "/icu_to_utf16"); \
  BENCHMARK(BM_icu_u8next<which>)->Name("BM_" row "/icu_u8next");
#else
#define KELP_UTF8_ICU(row, which)
#endif

KELP_UTF8_ROW("utf8_ascii", 0)
KELP_UTF8_ROW("utf8_mixed", 1)
KELP_UTF8_ROW("utf8_error_near_end", 2)

void BM_memchr_kelp(benchmark::State& state) {
  const auto& v = input(0);
  for (auto _ : state) {
    auto r = kelp::slice::memchr::memchr(0x01, std::span<const std::uint8_t>(v));
    benchmark::DoNotOptimize(r);
  }
  report(state, v);
}
BENCHMARK(BM_memchr_kelp)->Name("BM_memchr_64k/kelp");

void BM_memchr_glibc(benchmark::State& state) {
  const auto& v = input(0);
  for (auto _ : state) {
    const void* p = std::memchr(v.data(), 0x01, v.size());
    benchmark::DoNotOptimize(p);
  }
  report(state, v);
}
BENCHMARK(BM_memchr_glibc)->Name("BM_memchr_64k/glibc");

void BM_memrchr_kelp(benchmark::State& state) {
  const auto& v = input(0);
  for (auto _ : state) {
    auto r = kelp::slice::memchr::memrchr(0x01, std::span<const std::uint8_t>(v));
    benchmark::DoNotOptimize(r);
  }
  report(state, v);
}
BENCHMARK(BM_memrchr_kelp)->Name("BM_memrchr_64k/kelp");

void BM_memrchr_glibc(benchmark::State& state) {
  const auto& v = input(0);
  for (auto _ : state) {
    const void* p = memrchr(v.data(), 0x01, v.size());
    benchmark::DoNotOptimize(p);
  }
  report(state, v);
}
BENCHMARK(BM_memrchr_glibc)->Name("BM_memrchr_64k/glibc");

}  // namespace

// Mixed text with scattered faults: a stray 0xFF or a sequence cut short.
const std::vector<std::uint8_t>& lossy_input() {
  static const std::vector<std::uint8_t> v = [] {
    auto t = mixed_text();
    std::mt19937_64 rng(kelp_bench::SEED + 2);
    for (std::size_t at = 200; at < t.size(); at += 300 + rng() % 200) {
      std::size_t i = at;
      while ((t[i] & 0xC0) == 0x80) --i;
      t[i] = (rng() & 1) ? 0xFF : 0xE2;  // 0xE2 before a non-continuation byte: a cut sequence
    }
    return t;
  }();
  return v;
}

void BM_lossy_kelp(benchmark::State& state) {
  const auto& v = lossy_input();
  for (auto _ : state) {
    auto s = kelp::String::from_utf8_lossy(std::span<const std::uint8_t>(v.data(), v.size()));
    benchmark::DoNotOptimize(s.len());
    benchmark::ClobberMemory();
  }
  report(state, v);
}
BENCHMARK(BM_lossy_kelp)->Name("BM_utf8_lossy/kelp");

#if KELP_BENCH_HAVE_ICU
void BM_lossy_icu(benchmark::State& state) {
  const auto& v = lossy_input();
  std::vector<UChar> out(v.size() + 1);
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0, subs = 0;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const char*>(v.data()),
                         static_cast<int32_t>(v.size()), 0xFFFD, &subs, &status);
    benchmark::DoNotOptimize(len);
    benchmark::DoNotOptimize(subs);
    benchmark::ClobberMemory();
  }
  report(state, v);
}
BENCHMARK(BM_lossy_icu)->Name("BM_utf8_lossy/icu_to_utf16");
#endif

BENCHMARK_MAIN();
