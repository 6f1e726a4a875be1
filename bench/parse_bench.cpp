// Text to numbers: f64 parsing of four canonical input sets against
// fast_float, std::from_chars and strtod, and integer parsing against
// std::from_chars.
//
// Each iteration parses the whole input array (1024 texts, built from a
// fixed seed). Names pair up as <row>/<impl>: `kelp` is
// kelp::str::parse<T>(std::string_view) and reads the Result; the peers are
// fast_float::from_chars, std::from_chars (whose float overload in
// libstdc++ 12 is its own correctly rounded parser) and strtod on the
// NUL-terminated text.
//
// Float input sets: `uniform` is uniform doubles in [0, 1) printed shortest,
// `integers` whole numbers below 2^32, `short` decimals of up to 6
// significant digits with a point ("123.45"), `long` random bit patterns
// printed with 17 significant digits and an exponent.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <kelp/str/parse.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

namespace {

using Texts = std::vector<std::string>;

std::string shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

Texts uniform_texts() {
  std::mt19937_64 rng(kelp_bench::SEED + 10);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  Texts t(kelp_bench::INPUTS);
  for (auto& s : t) s = shortest(d(rng));
  return t;
}

Texts integer_texts() {
  std::mt19937_64 rng(kelp_bench::SEED + 11);
  Texts t(kelp_bench::INPUTS);
  for (auto& s : t) s = std::to_string(rng() >> 32);
  return t;
}

Texts short_texts() {
  std::mt19937_64 rng(kelp_bench::SEED + 12);
  Texts t(kelp_bench::INPUTS);
  for (auto& s : t) {
    const int digits = 1 + static_cast<int>(rng() % 6);
    std::string d = std::to_string(kelp_bench::u64_with_digits(rng, digits));
    const std::size_t point = rng() % (d.size() + 1);
    s = d.substr(0, point) + "." + d.substr(point);
    if (s[0] == '.') s = "0" + s;
  }
  return t;
}

Texts long_texts() {
  std::mt19937_64 rng(kelp_bench::SEED + 13);
  Texts t(kelp_bench::INPUTS);
  char buf[64];
  for (auto& s : t) {
    double v;
    do {
      const std::uint64_t b = rng() & 0x7FFFFFFFFFFFFFFFu;
      std::memcpy(&v, &b, 8);
    } while (!(v == v) || v > 1.7e308 || v < 2.3e-308);
    std::snprintf(buf, sizeof buf, "%.17g", v);
    s = buf;
  }
  return t;
}

template <class T>
Texts int_texts() {
  std::mt19937_64 rng(kelp_bench::SEED + 14 + sizeof(T));
  Texts t(kelp_bench::INPUTS);
  constexpr int MAX_DIGITS = sizeof(T) == 8 ? (std::is_signed_v<T> ? 18 : 19) : 9;
  for (auto& s : t) {
    std::uint64_t m = kelp_bench::u64_with_digits(rng, 1 + static_cast<int>(rng() % MAX_DIGITS));
    s = (std::is_signed_v<T> && (rng() & 1) ? "-" : "") + std::to_string(m);
  }
  return t;
}

const Texts UNIFORM = uniform_texts();
const Texts INTEGERS = integer_texts();
const Texts SHORT = short_texts();
const Texts LONG = long_texts();
const Texts U64 = int_texts<std::uint64_t>();
const Texts I64 = int_texts<std::int64_t>();
const Texts U32 = int_texts<std::uint32_t>();

template <class F>
void run(benchmark::State& state, const Texts& texts, F parse) {
  for (auto _ : state) {
    for (const std::string& s : texts) {
      auto v = parse(s);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

// ---- f64 -------------------------------------------------------------------

void f64_kelp(benchmark::State& state, const Texts* t) {
  run(state, *t, [](const std::string& s) { return kelp::str::parse<double>(std::string_view(s)).value_or(0.0); });
}

#if KELP_BENCH_HAVE_FAST_FLOAT
void f64_fast_float(benchmark::State& state, const Texts* t) {
  run(state, *t, [](const std::string& s) {
    double v = 0;
    fast_float::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  });
}
#endif

void f64_from_chars(benchmark::State& state, const Texts* t) {
  run(state, *t, [](const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  });
}

void f64_strtod(benchmark::State& state, const Texts* t) {
  run(state, *t, [](const std::string& s) { return std::strtod(s.c_str(), nullptr); });
}

// ---- integers ----------------------------------------------------------------

template <class T>
void int_kelp(benchmark::State& state, const Texts* t) {
  run(state, *t, [](const std::string& s) { return kelp::str::parse<T>(std::string_view(s)).value_or(T{0}); });
}

template <class T>
void int_from_chars(benchmark::State& state, const Texts* t) {
  run(state, *t, [](const std::string& s) {
    T v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  });
}

void register_all() {
  struct FloatRow {
    const char* name;
    const Texts* texts;
  };
  const FloatRow rows[] = {{"parse_f64_uniform", &UNIFORM},
                           {"parse_f64_integers", &INTEGERS},
                           {"parse_f64_short", &SHORT},
                           {"parse_f64_long", &LONG}};
  for (const FloatRow& r : rows) {
    const std::string n = r.name;
    benchmark::RegisterBenchmark((n + "/kelp").c_str(), f64_kelp, r.texts);
#if KELP_BENCH_HAVE_FAST_FLOAT
    benchmark::RegisterBenchmark((n + "/fast_float").c_str(), f64_fast_float, r.texts);
#endif
    benchmark::RegisterBenchmark((n + "/from_chars").c_str(), f64_from_chars, r.texts);
    benchmark::RegisterBenchmark((n + "/strtod").c_str(), f64_strtod, r.texts);
  }
  benchmark::RegisterBenchmark("parse_u64/kelp", int_kelp<std::uint64_t>, &U64);
  benchmark::RegisterBenchmark("parse_u64/from_chars", int_from_chars<std::uint64_t>, &U64);
  benchmark::RegisterBenchmark("parse_i64/kelp", int_kelp<std::int64_t>, &I64);
  benchmark::RegisterBenchmark("parse_i64/from_chars", int_from_chars<std::int64_t>, &I64);
  benchmark::RegisterBenchmark("parse_u32/kelp", int_kelp<std::uint32_t>, &U32);
  benchmark::RegisterBenchmark("parse_u32/from_chars", int_from_chars<std::uint32_t>, &U32);
}

// `parse_bench --count <set> <impl> <rounds>` parses one f64 set `rounds`
// times outside the benchmark framework, for counting instructions:
//   valgrind --tool=callgrind --toggle-collect="*count_loop*"
//     build-bench/bench/parse_bench --count long kelp 20
// then divide the collected Ir by 1024 * rounds.
template <class F>
[[gnu::noinline]] double count_loop(const Texts& texts, int rounds, F parse) {
  double sum = 0;
  for (int i = 0; i < rounds; ++i) {
    for (const std::string& s : texts) {
      double v = parse(s);
      benchmark::DoNotOptimize(v);
      sum += v;
    }
  }
  return sum;
}

int count_main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string set = argv[2];
  const std::string impl = argv[3];
  const int rounds = std::atoi(argv[4]);
  const Texts* t = set == "uniform"    ? &UNIFORM
                   : set == "integers" ? &INTEGERS
                   : set == "short"    ? &SHORT
                   : set == "long"     ? &LONG
                                       : nullptr;
  if (t == nullptr) return 2;
  double sum = 0;
  if (impl == "kelp") {
    sum = count_loop(*t, rounds, [](const std::string& s) {
      return kelp::str::parse<double>(std::string_view(s)).value_or(0.0);
    });
#if KELP_BENCH_HAVE_FAST_FLOAT
  } else if (impl == "fast_float") {
    sum = count_loop(*t, rounds, [](const std::string& s) {
      double v = 0;
      fast_float::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    });
#endif
  } else {
    return 2;
  }
  std::printf("%.17g\n", sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) return count_main(argc, argv);
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
