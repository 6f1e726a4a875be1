// The slice sorts and the B-tree map against the standard library's (and
// Abseil's B-tree map where it is installed).
//
// Sorts: random u64 and random strings of 1e3 and 1e6 elements; each
// iteration copies the same input into the buffer and sorts it, so both
// sides pay the same copy. Unstable rows compare with std::sort, stable
// rows with std::stable_sort.
//
// Map: inserting 1e3 / 1e6 random u64 keys into an empty map, looking each of
// them up in a full one, and iterating a full one; std::map and
// absl::btree_map do the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kelp/collections/btree/map.hpp>
#include <kelp/slice/sort.hpp>

#if KELP_BENCH_HAVE_ABSL
#include <absl/container/btree_map.h>
#endif

namespace {

constexpr std::uint64_t SEED = 0x6b656c70;

const std::vector<std::uint64_t>& random_u64(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint64_t>> cache;
  auto& v = cache[n];
  if (v.empty()) {
    std::mt19937_64 rng(SEED + n);
    v.resize(n);
    for (auto& x : v) x = rng();
  }
  return v;
}

// Strings of 4 to 24 letters: some in the small-string buffer, some not.
const std::vector<std::string>& random_strings(std::size_t n) {
  static std::map<std::size_t, std::vector<std::string>> cache;
  auto& v = cache[n];
  if (v.empty()) {
    std::mt19937_64 rng(SEED + 7 * n);
    v.resize(n);
    for (auto& s : v) {
      s.resize(4 + rng() % 21);
      for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    }
  }
  return v;
}

template <class T, class Sort>
void run_sort(benchmark::State& state, const std::vector<T>& input, Sort sort) {
  std::vector<T> buf = input;
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), buf.begin());
    sort(buf);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// ---- Sorts -----------------------------------------------------------------

struct KelpUnstable {
  template <class V>
  void operator()(V& v) const { kelp::slice::sort_unstable(v); }
};
struct StdSort {
  template <class V>
  void operator()(V& v) const { std::sort(v.begin(), v.end()); }
};
struct KelpStable {
  template <class V>
  void operator()(V& v) const { kelp::slice::sort(v); }
};
struct StdStableSort {
  template <class V>
  void operator()(V& v) const { std::stable_sort(v.begin(), v.end()); }
};

template <class Sort, std::size_t N>
void sort_u64(benchmark::State& state) {
  run_sort(state, random_u64(N), Sort{});
}
template <class Sort, std::size_t N>
void sort_string(benchmark::State& state) {
  run_sort(state, random_strings(N), Sort{});
}

BENCHMARK(sort_u64<KelpUnstable, 1000>)->Name("BM_sort_unstable_u64_1e3/kelp");
BENCHMARK(sort_u64<StdSort, 1000>)->Name("BM_sort_unstable_u64_1e3/std_sort");
BENCHMARK(sort_u64<KelpStable, 1000>)->Name("BM_sort_stable_u64_1e3/kelp");
BENCHMARK(sort_u64<StdStableSort, 1000>)->Name("BM_sort_stable_u64_1e3/std_stable_sort");
BENCHMARK(sort_u64<KelpUnstable, 1'000'000>)->Name("BM_sort_unstable_u64_1e6/kelp");
BENCHMARK(sort_u64<StdSort, 1'000'000>)->Name("BM_sort_unstable_u64_1e6/std_sort");
BENCHMARK(sort_u64<KelpStable, 1'000'000>)->Name("BM_sort_stable_u64_1e6/kelp");
BENCHMARK(sort_u64<StdStableSort, 1'000'000>)->Name("BM_sort_stable_u64_1e6/std_stable_sort");
BENCHMARK(sort_string<KelpUnstable, 1000>)->Name("BM_sort_unstable_string_1e3/kelp");
BENCHMARK(sort_string<StdSort, 1000>)->Name("BM_sort_unstable_string_1e3/std_sort");
BENCHMARK(sort_string<KelpStable, 1000>)->Name("BM_sort_stable_string_1e3/kelp");
BENCHMARK(sort_string<StdStableSort, 1000>)->Name("BM_sort_stable_string_1e3/std_stable_sort");
BENCHMARK(sort_string<KelpUnstable, 1'000'000>)->Name("BM_sort_unstable_string_1e6/kelp");
BENCHMARK(sort_string<StdSort, 1'000'000>)->Name("BM_sort_unstable_string_1e6/std_sort");
BENCHMARK(sort_string<KelpStable, 1'000'000>)->Name("BM_sort_stable_string_1e6/kelp");
BENCHMARK(sort_string<StdStableSort, 1'000'000>)->Name("BM_sort_stable_string_1e6/std_stable_sort");

// ---- Ordered map -------------------------------------------------------------

struct KelpMap {
  kelp::BTreeMap<std::uint64_t, std::uint64_t> m;
  void insert(std::uint64_t k, std::uint64_t v) { m.insert_or_assign(k, v); }
  const std::uint64_t* find(std::uint64_t k) const { return m.get(k); }
  template <class F>
  void each(F f) const {
    for (auto [k, v] : m) f(k, v);
  }
};

template <class M>
struct StdLikeMap {
  M m;
  void insert(std::uint64_t k, std::uint64_t v) { m.insert_or_assign(k, v); }
  const std::uint64_t* find(std::uint64_t k) const {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
  }
  template <class F>
  void each(F f) const {
    for (const auto& [k, v] : m) f(k, v);
  }
};

template <class Map, std::size_t N>
void map_insert(benchmark::State& state) {
  const auto& keys = random_u64(N);
  for (auto _ : state) {
    Map map;
    for (std::uint64_t k : keys) map.insert(k, k);
    benchmark::DoNotOptimize(&map);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

template <class Map, std::size_t N>
void map_lookup(benchmark::State& state) {
  const auto& keys = random_u64(N);
  Map map;
  for (std::uint64_t k : keys) map.insert(k, k);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint64_t k : keys) sum += *map.find(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

template <class Map, std::size_t N>
void map_iterate(benchmark::State& state) {
  const auto& keys = random_u64(N);
  Map map;
  for (std::uint64_t k : keys) map.insert(k, k);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    map.each([&](std::uint64_t k, std::uint64_t v) { sum += k ^ v; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

using StdMap = StdLikeMap<std::map<std::uint64_t, std::uint64_t>>;
#if KELP_BENCH_HAVE_ABSL
using AbslMap = StdLikeMap<absl::btree_map<std::uint64_t, std::uint64_t>>;
#endif

BENCHMARK(map_insert<KelpMap, 1000>)->Name("BM_btree_insert_1e3/kelp");
BENCHMARK(map_insert<StdMap, 1000>)->Name("BM_btree_insert_1e3/std_map");
#if KELP_BENCH_HAVE_ABSL
BENCHMARK(map_insert<AbslMap, 1000>)->Name("BM_btree_insert_1e3/absl_btree_map");
#endif
BENCHMARK(map_insert<KelpMap, 1'000'000>)->Name("BM_btree_insert_1e6/kelp");
BENCHMARK(map_insert<StdMap, 1'000'000>)->Name("BM_btree_insert_1e6/std_map");
#if KELP_BENCH_HAVE_ABSL
BENCHMARK(map_insert<AbslMap, 1'000'000>)->Name("BM_btree_insert_1e6/absl_btree_map");
#endif
BENCHMARK(map_lookup<KelpMap, 1000>)->Name("BM_btree_lookup_1e3/kelp");
BENCHMARK(map_lookup<StdMap, 1000>)->Name("BM_btree_lookup_1e3/std_map");
#if KELP_BENCH_HAVE_ABSL
BENCHMARK(map_lookup<AbslMap, 1000>)->Name("BM_btree_lookup_1e3/absl_btree_map");
#endif
BENCHMARK(map_lookup<KelpMap, 1'000'000>)->Name("BM_btree_lookup_1e6/kelp");
BENCHMARK(map_lookup<StdMap, 1'000'000>)->Name("BM_btree_lookup_1e6/std_map");
#if KELP_BENCH_HAVE_ABSL
BENCHMARK(map_lookup<AbslMap, 1'000'000>)->Name("BM_btree_lookup_1e6/absl_btree_map");
#endif
BENCHMARK(map_iterate<KelpMap, 1000>)->Name("BM_btree_iterate_1e3/kelp");
BENCHMARK(map_iterate<StdMap, 1000>)->Name("BM_btree_iterate_1e3/std_map");
#if KELP_BENCH_HAVE_ABSL
BENCHMARK(map_iterate<AbslMap, 1000>)->Name("BM_btree_iterate_1e3/absl_btree_map");
#endif
BENCHMARK(map_iterate<KelpMap, 1'000'000>)->Name("BM_btree_iterate_1e6/kelp");
BENCHMARK(map_iterate<StdMap, 1'000'000>)->Name("BM_btree_iterate_1e6/std_map");
#if KELP_BENCH_HAVE_ABSL
BENCHMARK(map_iterate<AbslMap, 1'000'000>)->Name("BM_btree_iterate_1e6/absl_btree_map");
#endif

}  // namespace

BENCHMARK_MAIN();
