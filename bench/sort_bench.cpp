// The slice sorts and the B-tree map against the standard library's and the
// other peers a C++ user would pick: pdqsort (pdqsort-dev) and Boost.Sort's
// spinsort (libboost-dev), each behind __has_include so the program still
// builds without them, and Abseil's B-tree map where it is installed.
//
// Sorts: random u64, random (u64 key, u64 value) pairs and random strings of
// 1e3 and 1e6 elements; each iteration copies the same input into the buffer
// and sorts it, so every side pays the same copy. Unstable rows compare with
// std::sort and pdqsort, stable rows with std::stable_sort and spinsort.
//
// Map: 1e3, 1e5 and 1e7 random u64 keys. insert: into an empty map; find:
// each of them in a full one; iterate: one pass over a full one; erase: each
// of them, in the order of a second shuffle, from a full one (built outside
// the timed part). The insert rows also report bytes_per_entry: what malloc
// holds for the full map (mallinfo2's in-use bytes, arena and mmap, after the
// inserts minus before), over the number of keys. It counts every allocation
// of all three maps the same way, since each of them gets its memory from
// malloc (std::allocator through operator new, kelp's nodes through
// __kelp_alloc), including malloc's chunk header and its rounding.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <kelp/collections/btree/map.hpp>
#include <kelp/slice/sort.hpp>

#if KELP_BENCH_HAVE_ABSL
#include <absl/container/btree_map.h>
#endif
#if __has_include(<pdqsort.h>)
#include <pdqsort.h>
#define KELP_BENCH_HAVE_PDQSORT 1
#endif
#if __has_include(<boost/sort/spinsort/spinsort.hpp>)
#include <boost/sort/spinsort/spinsort.hpp>
#define KELP_BENCH_HAVE_SPINSORT 1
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

using Pair = std::pair<std::uint64_t, std::uint64_t>;

const std::vector<Pair>& random_pairs(std::size_t n) {
  static std::map<std::size_t, std::vector<Pair>> cache;
  auto& v = cache[n];
  if (v.empty()) {
    std::mt19937_64 rng(SEED + 3 * n);
    v.resize(n);
    for (auto& [k, x] : v) {
      k = rng();
      x = rng();
    }
  }
  return v;
}

// The keys of random_u64(n) in another order.
const std::vector<std::uint64_t>& shuffled_u64(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint64_t>> cache;
  auto& v = cache[n];
  if (v.empty()) {
    v = random_u64(n);
    std::mt19937_64 rng(SEED + 11 * n);
    std::shuffle(v.begin(), v.end(), rng);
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

#if KELP_BENCH_HAVE_PDQSORT
struct Pdqsort {
  template <class V>
  void operator()(V& v) const { pdqsort(v.begin(), v.end()); }
};
#endif
#if KELP_BENCH_HAVE_SPINSORT
struct Spinsort {
  template <class V>
  void operator()(V& v) const { boost::sort::spinsort(v.begin(), v.end()); }
};
#endif

template <class Sort, std::size_t N>
void sort_u64(benchmark::State& state) {
  run_sort(state, random_u64(N), Sort{});
}
template <class Sort, std::size_t N>
void sort_pair(benchmark::State& state) {
  run_sort(state, random_pairs(N), Sort{});
}
template <class Sort, std::size_t N>
void sort_string(benchmark::State& state) {
  run_sort(state, random_strings(N), Sort{});
}

// One row per kind and size: ours, then the peers.
#define KELP_SORT_ROWS(fn, kind, n, tag)                                                   \
  BENCHMARK(fn<KelpUnstable, n>)->Name("BM_sort_unstable_" kind "_" tag "/kelp");          \
  BENCHMARK(fn<StdSort, n>)->Name("BM_sort_unstable_" kind "_" tag "/std_sort");           \
  KELP_PDQ_ROW(fn, kind, n, tag)                                                           \
  BENCHMARK(fn<KelpStable, n>)->Name("BM_sort_stable_" kind "_" tag "/kelp");              \
  BENCHMARK(fn<StdStableSort, n>)->Name("BM_sort_stable_" kind "_" tag "/std_stable_sort"); \
  KELP_SPIN_ROW(fn, kind, n, tag)
#if KELP_BENCH_HAVE_PDQSORT
#define KELP_PDQ_ROW(fn, kind, n, tag) \
  BENCHMARK(fn<Pdqsort, n>)->Name("BM_sort_unstable_" kind "_" tag "/pdqsort");
#else
#define KELP_PDQ_ROW(fn, kind, n, tag)
#endif
#if KELP_BENCH_HAVE_SPINSORT
#define KELP_SPIN_ROW(fn, kind, n, tag) \
  BENCHMARK(fn<Spinsort, n>)->Name("BM_sort_stable_" kind "_" tag "/spinsort");
#else
#define KELP_SPIN_ROW(fn, kind, n, tag)
#endif

KELP_SORT_ROWS(sort_u64, "u64", 1000, "1e3")
KELP_SORT_ROWS(sort_u64, "u64", 1'000'000, "1e6")
KELP_SORT_ROWS(sort_pair, "pair", 1000, "1e3")
KELP_SORT_ROWS(sort_pair, "pair", 1'000'000, "1e6")
KELP_SORT_ROWS(sort_string, "string", 1000, "1e3")
KELP_SORT_ROWS(sort_string, "string", 1'000'000, "1e6")

// ---- Ordered map -------------------------------------------------------------

struct KelpMap {
  kelp::BTreeMap<std::uint64_t, std::uint64_t> m;
  void insert(std::uint64_t k, std::uint64_t v) { m.insert_or_assign(k, v); }
  const std::uint64_t* find(std::uint64_t k) const { return m.get(k); }
  bool erase(std::uint64_t k) { return m.remove(k).is_some(); }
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
  bool erase(std::uint64_t k) { return m.erase(k) != 0; }
  template <class F>
  void each(F f) const {
    for (const auto& [k, v] : m) f(k, v);
  }
};

// What malloc holds for the program now, in bytes.
std::size_t heap_in_use() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

template <class Map, std::size_t N>
void map_insert(benchmark::State& state) {
  const auto& keys = random_u64(N);
  double bytes_per_entry = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    Map map;
    for (std::uint64_t k : keys) map.insert(k, k);
    benchmark::DoNotOptimize(&map);
    bytes_per_entry = static_cast<double>(heap_in_use() - before) / static_cast<double>(keys.size());
  }
  state.counters["bytes_per_entry"] = bytes_per_entry;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

// A full map of random_u64(N), built once and kept for the find and iterate
// rows: at 1e7 keys building it takes longer than the pass measured.
template <class Map, std::size_t N>
const Map& full_map() {
  static const Map map = [] {
    Map m;
    for (std::uint64_t k : random_u64(N)) m.insert(k, k);
    return m;
  }();
  return map;
}

template <class Map, std::size_t N>
void map_find(benchmark::State& state) {
  const auto& keys = random_u64(N);
  const Map& map = full_map<Map, N>();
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
  const Map& map = full_map<Map, N>();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    map.each([&](std::uint64_t k, std::uint64_t v) { sum += k ^ v; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

template <class Map, std::size_t N>
void map_erase(benchmark::State& state) {
  const auto& keys = random_u64(N);
  const auto& order = shuffled_u64(N);
  for (auto _ : state) {
    state.PauseTiming();
    {
      Map map;
      for (std::uint64_t k : keys) map.insert(k, k);
      state.ResumeTiming();
      std::size_t erased = 0;
      for (std::uint64_t k : order) erased += map.erase(k);
      benchmark::DoNotOptimize(erased);
      state.PauseTiming();
    }  // the empty map's destructor stays out of the timed part
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

using StdMap = StdLikeMap<std::map<std::uint64_t, std::uint64_t>>;
#if KELP_BENCH_HAVE_ABSL
using AbslMap = StdLikeMap<absl::btree_map<std::uint64_t, std::uint64_t>>;
#define KELP_ABSL_ROW(fn, op, n, tag) \
  KELP_MAP_ROW(fn, AbslMap, op, n, tag, "absl_btree_map")
#else
#define KELP_ABSL_ROW(fn, op, n, tag)
#endif

// At 1e7 keys one pass takes seconds: a single iteration per repetition,
// and three repetitions (the run's default of seven made sort_bench alone
// take over ten minutes).
#define KELP_MAP_ROW(fn, M, op, n, tag, impl)                        \
  BENCHMARK(fn<M, n>)->Name("BM_btree_" op "_" tag "/" impl)->Apply( \
      [](benchmark::internal::Benchmark* b) {                        \
        if ((n) >= 10'000'000) b->Iterations(1)->Repetitions(3);     \
      });
#define KELP_MAP_ROWS(fn, op, n, tag)               \
  KELP_MAP_ROW(fn, KelpMap, op, n, tag, "kelp")     \
  KELP_MAP_ROW(fn, StdMap, op, n, tag, "std_map")   \
  KELP_ABSL_ROW(fn, op, n, tag)
#define KELP_MAP_SIZES(fn, op)                 \
  KELP_MAP_ROWS(fn, op, 1000, "1e3")           \
  KELP_MAP_ROWS(fn, op, 100'000, "1e5")        \
  KELP_MAP_ROWS(fn, op, 10'000'000, "1e7")

KELP_MAP_SIZES(map_insert, "insert")
KELP_MAP_SIZES(map_find, "find")
KELP_MAP_SIZES(map_iterate, "iterate")
KELP_MAP_SIZES(map_erase, "erase")

}  // namespace

BENCHMARK_MAIN();
