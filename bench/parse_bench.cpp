// Text to numbers: f64 parsing of four canonical input sets against
// fast_float, std::from_chars and strtod, and integer parsing against
// std::from_chars.
//
// Each iteration parses the whole input array (1024 texts unless
// KELP_BENCH_PARSE_TEXTS says otherwise for the f64 sets, built from a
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

#include <algorithm>
#include <charconv>
#include <chrono>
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

Texts uniform_texts(std::size_t n = kelp_bench::INPUTS) {
  std::mt19937_64 rng(kelp_bench::SEED + 10);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  Texts t(n);
  for (auto& s : t) s = shortest(d(rng));
  return t;
}

Texts integer_texts(std::size_t n = kelp_bench::INPUTS) {
  std::mt19937_64 rng(kelp_bench::SEED + 11);
  Texts t(n);
  for (auto& s : t) s = std::to_string(rng() >> 32);
  return t;
}

Texts short_texts(std::size_t n = kelp_bench::INPUTS) {
  std::mt19937_64 rng(kelp_bench::SEED + 12);
  Texts t(n);
  for (auto& s : t) {
    const int digits = 1 + static_cast<int>(rng() % 6);
    std::string d = std::to_string(kelp_bench::u64_with_digits(rng, digits));
    const std::size_t point = rng() % (d.size() + 1);
    s = d.substr(0, point) + "." + d.substr(point);
    if (s[0] == '.') s.insert(0, 1, '0');
  }
  return t;
}

Texts long_texts(std::size_t n = kelp_bench::INPUTS) {
  std::mt19937_64 rng(kelp_bench::SEED + 13);
  Texts t(n);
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

// KELP_BENCH_PARSE_TEXTS=<n> draws the four f64 sets with n texts instead
// of 1024 (see --interleave below for why a larger set times differently).
std::size_t float_texts() {
  const char* n = std::getenv("KELP_BENCH_PARSE_TEXTS");
  const long v = n != nullptr ? std::atol(n) : 0;
  return v > 0 ? static_cast<std::size_t>(v) : kelp_bench::INPUTS;
}

const Texts UNIFORM = uniform_texts(float_texts());
const Texts INTEGERS = integer_texts(float_texts());
const Texts SHORT = short_texts(float_texts());
const Texts LONG = long_texts(float_texts());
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

// `parse_bench --interleave <set> <rounds> [passes] [texts]` times kelp and
// fast_float on one f64 set in alternating blocks (the order flips every
// round), `passes` passes over the set per block, and prints each side's
// fastest and median ns per text, the per-round ratios' median, quartiles
// and extremes, and their median over the quietest tenth of the rounds. Pin
// it (`taskset -c N`): the two sides then share one core, one frequency and
// one neighbour load, so only their ratio is compared. `texts` (default
// 1024, the set the benchmarks use) draws a larger set from the same
// generator: replaying 1024 texts lets the branch predictor learn their
// outcomes when the core is otherwise quiet, and 16384 or more it cannot.
#if KELP_BENCH_HAVE_FAST_FLOAT
template <class F>
[[gnu::noinline]] double timed_block(const Texts& texts, int passes, F parse) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; ++i) {
    for (const std::string& s : texts) {
      double v = parse(s);
      benchmark::DoNotOptimize(v);
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / (static_cast<double>(passes) * texts.size());
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

int interleave_main(int argc, char** argv) {
  if (argc < 4 || argc > 6) return 2;
  const std::string set = argv[2];
  const int rounds = std::atoi(argv[3]);
  const int passes = argc >= 5 ? std::atoi(argv[4]) : 20;
  const long n_texts = argc == 6 ? std::atol(argv[5]) : static_cast<long>(kelp_bench::INPUTS);
  if (rounds < 1 || passes < 1 || n_texts < 1) return 2;
  const auto n = static_cast<std::size_t>(n_texts);
  Texts texts = set == "uniform"    ? uniform_texts(n)
                : set == "integers" ? integer_texts(n)
                : set == "short"    ? short_texts(n)
                : set == "long"     ? long_texts(n)
                                    : Texts();
  if (texts.empty()) return 2;
  const Texts* t = &texts;
  const auto kelp_side = [](const std::string& s) {
    return kelp::str::parse<double>(std::string_view(s)).value_or(0.0);
  };
  const auto ff_side = [](const std::string& s) {
    double v = 0;
    fast_float::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  };
  std::vector<double> ours, peer, ratio;
  for (int w = 0; w < 3; ++w) {
    timed_block(*t, passes, kelp_side);
    timed_block(*t, passes, ff_side);
  }
  for (int r = 0; r < rounds; ++r) {
    double a, b;
    if (r & 1) {
      b = timed_block(*t, passes, ff_side);
      a = timed_block(*t, passes, kelp_side);
    } else {
      a = timed_block(*t, passes, kelp_side);
      b = timed_block(*t, passes, ff_side);
    }
    ours.push_back(a);
    peer.push_back(b);
    ratio.push_back(a / b);
  }
  // The ratio in the quietest tenth of the rounds (least time for both).
  std::vector<std::size_t> order(ratio.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return ours[x] + peer[x] < ours[y] + peer[y]; });
  std::vector<double> quiet;
  for (std::size_t i = 0; i < std::max<std::size_t>(1, order.size() / 10); ++i) quiet.push_back(ratio[order[i]]);
  const double ours_min = quantile(ours, 0), peer_min = quantile(peer, 0);
  const double ours_med = quantile(ours, 0.5), peer_med = quantile(peer, 0.5);
  std::printf("%-8s kelp min %6.2f med %6.2f | fast_float min %6.2f med %6.2f | min/min %.3f med/med %.3f | "
              "ratio min %.3f q1 %.3f med %.3f q3 %.3f max %.3f | quiet tenth med %.3f\n",
              set.c_str(), ours_min, ours_med, peer_min, peer_med, ours_min / peer_min, ours_med / peer_med,
              quantile(ratio, 0), quantile(ratio, 0.25), quantile(ratio, 0.5), quantile(ratio, 0.75),
              quantile(ratio, 1), quantile(quiet, 0.5));
  return 0;
}
#endif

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
#if KELP_BENCH_HAVE_FAST_FLOAT
  if (argc > 1 && std::strcmp(argv[1], "--interleave") == 0) return interleave_main(argc, argv);
#endif
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
