// Paths by components: kelp::Path against std::filesystem::path (libstdc++)
// on 10,000 generated paths (fixed seed) of 1 to 8 parts, with doubled
// separators, "." parts and trailing separators mixed in.
//
// Rows (one item = one path). A kelp::Path is a view that parses as it is
// walked, so the kelp side is the same for a path built just now and for a
// stored one; fs::path parses on construction into a stored list of parts.
//   components               build then walk: a path held as a string is
//                            made into an fs::path (which parses and stores
//                            the parts) and iterated.
//   components_prebuilt      the walk of a stored path: the fs::path objects
//                            are made beforehand, so only their list of
//                            parts is stepped through.
//   components_back          build then walk from the back (kelp next_back,
//                            fs --end).
//   components_back_prebuilt the walk from the back of a stored fs::path.
//   file_name, parent        the query on a stored path (fs::path returns a
//                            new path; Path a view).
//   eq_respelled             equality of a stored path with a stored
//                            respelling of it (a//b against a/b), by
//                            components on both sides.
//   eq_respelled_built       the same with both fs::paths made from their
//                            strings first.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <kelp/path/path.hpp>

#include "bench_support.hpp"

namespace {

constexpr std::size_t PATHS = 10000;

std::vector<std::string> make_paths() {
  static const char* names[] = {"usr", "lib", "x86_64-linux-gnu", "src", "kelp", "a", "include", "..",
                                "main.cpp", "notes.tar.gz", ".config", "build-release", "très-long_nom"};
  std::mt19937_64 rng(kelp_bench::SEED + 62);
  std::vector<std::string> v(PATHS);
  for (auto& s : v) {
    if (rng() % 2) s = "/";
    for (std::size_t n = 1 + rng() % 8; n > 0; --n) {
      s += names[rng() % std::size(names)];
      if (n > 1) s += rng() % 8 == 0 ? "//" : rng() % 8 == 0 ? "/./" : "/";
    }
    if (rng() % 8 == 0) s += "/";
  }
  return v;
}

const std::vector<std::string>& paths() {
  static const std::vector<std::string> v = make_paths();
  return v;
}

const std::vector<std::filesystem::path>& fs_paths() {
  static const std::vector<std::filesystem::path> v(paths().begin(), paths().end());
  return v;
}

std::vector<std::string> make_respelled() {
  std::vector<std::string> v;
  for (const auto& s : paths()) {
    std::string t;
    for (char c : s) t += c == '/' ? "//" : std::string(1, c);
    v.push_back(t);
  }
  return v;
}

const std::vector<std::string>& respelled() {
  static const std::vector<std::string> v = make_respelled();
  return v;
}

void items(benchmark::State& state) { state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * PATHS)); }

void components_kelp(benchmark::State& state) {
  const auto& v = paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : v)
      for (kelp::path::Component c : kelp::Path(s).components()) total += c.as_os_str().len();
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void components_std(benchmark::State& state) {
  const auto& v = paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : v) {
      const std::filesystem::path p(s);
      for (const auto& c : p) total += c.native().size();
    }
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void components_prebuilt_std(benchmark::State& state) {
  const auto& v = fs_paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& p : v)
      for (const auto& c : p) total += c.native().size();
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void components_back_kelp(benchmark::State& state) {
  const auto& v = paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : v)
      for (kelp::path::Component c : kelp::Path(s).components().rev()) total += c.as_os_str().len();
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void components_back_std(benchmark::State& state) {
  const auto& v = paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : v) {
      const std::filesystem::path p(s);
      for (auto it = p.end(); it != p.begin();) total += (--it)->native().size();
    }
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void components_back_prebuilt_std(benchmark::State& state) {
  const auto& v = fs_paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& p : v)
      for (auto it = p.end(); it != p.begin();) total += (--it)->native().size();
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void file_name_kelp(benchmark::State& state) {
  const auto& v = paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : v) {
      auto n = kelp::Path(s).file_name();
      total += n.is_some() ? n->len() : 0;
    }
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void file_name_std(benchmark::State& state) {
  const auto& v = fs_paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& p : v) total += p.filename().native().size();
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void parent_kelp(benchmark::State& state) {
  const auto& v = paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& s : v) {
      auto n = kelp::Path(s).parent();
      total += n.is_some() ? n->len() : 0;
    }
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void parent_std(benchmark::State& state) {
  const auto& v = fs_paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& p : v) total += p.parent_path().native().size();
    benchmark::DoNotOptimize(total);
  }
  items(state);
}

void eq_respelled_kelp(benchmark::State& state) {
  const auto& a = paths();
  const auto& b = respelled();
  for (auto _ : state) {
    std::size_t equal = 0;
    for (std::size_t i = 0; i < PATHS; ++i) equal += kelp::Path(a[i]) == kelp::Path(b[i]);
    benchmark::DoNotOptimize(equal);
  }
  items(state);
}

void eq_respelled_std(benchmark::State& state) {
  const auto& a = fs_paths();
  static const std::vector<std::filesystem::path> b(respelled().begin(), respelled().end());
  for (auto _ : state) {
    std::size_t equal = 0;
    for (std::size_t i = 0; i < PATHS; ++i) equal += a[i] == b[i];
    benchmark::DoNotOptimize(equal);
  }
  items(state);
}

void eq_respelled_built_std(benchmark::State& state) {
  const auto& a = paths();
  const auto& b = respelled();
  for (auto _ : state) {
    std::size_t equal = 0;
    for (std::size_t i = 0; i < PATHS; ++i) equal += std::filesystem::path(a[i]) == std::filesystem::path(b[i]);
    benchmark::DoNotOptimize(equal);
  }
  items(state);
}

}  // namespace

BENCHMARK(components_kelp)->Name("BM_components/kelp");
BENCHMARK(components_std)->Name("BM_components/std_filesystem");
BENCHMARK(components_kelp)->Name("BM_components_prebuilt/kelp");
BENCHMARK(components_prebuilt_std)->Name("BM_components_prebuilt/std_filesystem");
BENCHMARK(components_back_kelp)->Name("BM_components_back/kelp");
BENCHMARK(components_back_std)->Name("BM_components_back/std_filesystem");
BENCHMARK(components_back_kelp)->Name("BM_components_back_prebuilt/kelp");
BENCHMARK(components_back_prebuilt_std)->Name("BM_components_back_prebuilt/std_filesystem");
BENCHMARK(file_name_kelp)->Name("BM_file_name/kelp");
BENCHMARK(file_name_std)->Name("BM_file_name/std_filesystem");
BENCHMARK(parent_kelp)->Name("BM_parent/kelp");
BENCHMARK(parent_std)->Name("BM_parent/std_filesystem");
BENCHMARK(eq_respelled_kelp)->Name("BM_eq_respelled/kelp");
BENCHMARK(eq_respelled_std)->Name("BM_eq_respelled/std_filesystem");
BENCHMARK(eq_respelled_kelp)->Name("BM_eq_respelled_built/kelp");
BENCHMARK(eq_respelled_built_std)->Name("BM_eq_respelled_built/std_filesystem");

BENCHMARK_MAIN();
