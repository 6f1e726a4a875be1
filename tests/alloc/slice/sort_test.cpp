#include <kelp/slice/sort.hpp>
#include <kelp/vec/vec.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/panic_capture.hpp"
#include "support/soak.hpp"

namespace {

using kelp::slice::sorting::shared::StackScratch;
namespace shared = kelp::slice::sorting::shared;

enum class Pattern { Random, Sorted, Reversed, Saw, FewDistinct, AllEqual, RandomTail, Pipe };

const char* name_of(Pattern p) {
  switch (p) {
    case Pattern::Random: return "random";
    case Pattern::Sorted: return "sorted";
    case Pattern::Reversed: return "reversed";
    case Pattern::Saw: return "saw";
    case Pattern::FewDistinct: return "few distinct";
    case Pattern::AllEqual: return "all equal";
    case Pattern::RandomTail: return "sorted, random tail";
    case Pattern::Pipe: return "ascending then descending";
  }
  return "?";
}

constexpr Pattern PATTERNS[] = {Pattern::Random,      Pattern::Sorted,   Pattern::Reversed,   Pattern::Saw,
                                Pattern::FewDistinct, Pattern::AllEqual, Pattern::RandomTail, Pattern::Pipe};

std::vector<std::uint64_t> make(Pattern p, std::size_t n, std::mt19937_64& rng) {
  std::vector<std::uint64_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (p) {
      case Pattern::Random: v[i] = rng(); break;
      case Pattern::Sorted: v[i] = i; break;
      case Pattern::Reversed: v[i] = n - i; break;
      case Pattern::Saw: v[i] = i % (n / 7 + 1); break;
      case Pattern::FewDistinct: v[i] = rng() % 4; break;
      case Pattern::AllEqual: v[i] = 7; break;
      case Pattern::RandomTail: v[i] = i + 1 >= n - n / 10 ? rng() % (n + 1) : i; break;
      case Pattern::Pipe: v[i] = i < n / 2 ? i : n - i; break;
    }
  }
  return v;
}

// The lengths around every threshold of the sorts, then a few large ones.
std::vector<std::size_t> sizes() {
  std::vector<std::size_t> s = {0, 1, 2, 3, 7, 8, 15, 16, 17, 20, 31, 32, 33, 47, 48, 63, 64, 65, 100, 127, 128,
                                500, 1000, 4095, 4096, 4097, 10'000, 100'000};
  s.push_back(kelp_test::soaking() ? 10'000'000 : 1'000'000);
  return s;
}

TEST(SortTest, MatchesTheStandardSortsOnEveryPatternAndLength) {
  std::mt19937_64 rng(18);
  for (Pattern p : PATTERNS) {
    for (std::size_t n : sizes()) {
      // The largest length once per pattern is enough in the ordinary run.
      SCOPED_TRACE(std::string(name_of(p)) + ", length " + std::to_string(n));
      std::vector<std::uint64_t> input = make(p, n, rng);
      std::vector<std::uint64_t> expected = input;
      std::sort(expected.begin(), expected.end());

      std::vector<std::uint64_t> stable = input;
      kelp::slice::sort(stable);
      EXPECT_TRUE(stable == expected);

      std::vector<std::uint64_t> unstable = input;
      kelp::slice::sort_unstable(unstable);
      EXPECT_TRUE(unstable == expected);
    }
  }
}

// (key, original index), trivially copyable: the general small sort.
struct KeyIndex {
  std::uint32_t key;
  std::uint32_t index;
  friend bool operator==(const KeyIndex&, const KeyIndex&) = default;
};
static_assert(std::is_trivially_copyable_v<KeyIndex>);

// The stable sort must give std::stable_sort's order for each way elements
// move: a trivially copyable struct, std::pair (bitwise, though not
// trivially copyable) and a type with its own move constructor (moved
// element by element).
template <class Pair>
void check_stability(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto by_key = [](const Pair& a, const Pair& b) { return a.key < b.key; };
  for (Pattern p : PATTERNS) {
    for (std::size_t n : sizes()) {
      if (n > 100'000) continue;
      SCOPED_TRACE(std::string(name_of(p)) + ", length " + std::to_string(n));
      std::vector<std::uint64_t> keys = make(p, n, rng);
      std::vector<Pair> input(n);
      // Few distinct keys so that equal keys are common.
      for (std::size_t i = 0; i < n; ++i) input[i] = {static_cast<std::uint32_t>(keys[i] % 16), static_cast<std::uint32_t>(i)};
      std::vector<Pair> expected = input;
      std::stable_sort(expected.begin(), expected.end(), by_key);
      std::vector<Pair> got = input;
      kelp::slice::sort_by(got, by_key);
      EXPECT_TRUE(got == expected);

      std::vector<Pair> by_key_fn = input;
      kelp::slice::sort_by_key(by_key_fn, [](const Pair& x) { return x.key; });
      EXPECT_TRUE(by_key_fn == expected);
    }
  }
}

struct PairKeyIndex : std::pair<std::uint32_t, std::uint32_t> {
  PairKeyIndex() = default;
  PairKeyIndex(std::uint32_t k, std::uint32_t i) : std::pair<std::uint32_t, std::uint32_t>(k, i), key(k) {}
  std::uint32_t key = 0;
};
static_assert(!std::is_trivially_copyable_v<PairKeyIndex> && shared::bitwise_v<PairKeyIndex>);

struct MovingKeyIndex {
  MovingKeyIndex() = default;
  MovingKeyIndex(std::uint32_t k, std::uint32_t i) : key(k), index(i) {}
  MovingKeyIndex(const MovingKeyIndex&) = default;
  MovingKeyIndex(MovingKeyIndex&& o) noexcept : key(o.key), index(o.index) {}
  MovingKeyIndex& operator=(const MovingKeyIndex&) = default;
  MovingKeyIndex& operator=(MovingKeyIndex&&) = default;
  friend bool operator==(const MovingKeyIndex&, const MovingKeyIndex&) = default;
  std::uint32_t key = 0;
  std::uint32_t index = 0;
};
static_assert(!shared::bitwise_v<MovingKeyIndex>);

// Which elements move as bytes: trivial copy and move constructors and
// destructor, whatever the assignments are.
static_assert(shared::bitwise_v<std::pair<std::uint64_t, std::uint64_t>>);
static_assert(!std::is_trivially_copyable_v<std::pair<std::uint64_t, std::uint64_t>>);
static_assert(shared::bitwise_v<std::pair<double, std::pair<int, char>>>);
static_assert(!shared::bitwise_v<std::pair<std::uint64_t, std::string>>);
static_assert(!shared::bitwise_v<std::string>);

TEST(SortTest, StableSortKeepsEqualKeysInOrder) {
  check_stability<KeyIndex>(7);
  check_stability<PairKeyIndex>(8);
  check_stability<MovingKeyIndex>(9);
}

// The sorts' own operator< of a pair of numbers (compared without a branch)
// must answer as std::pair's does, on every pair of a table of edge values:
// the extremes, signed zeros, infinities and NaN.
template <class A, class B>
void check_pair_less(std::vector<A> as, std::vector<B> bs) {
  std::vector<std::pair<A, B>> all;
  for (A a : as)
    for (B b : bs) all.emplace_back(a, b);
  kelp::slice::detail::OperatorLess<std::pair<A, B>> less;
  for (const auto& x : all)
    for (const auto& y : all) ASSERT_EQ(less(x, y), x < y) << +x.first << "," << +x.second << " < " << +y.first << "," << +y.second;
}

TEST(SortTest, PairOperatorLessAnswersAsStdPair) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  check_pair_less<double, int>({-inf, -1.5, -0.0, 0.0, 1.5, inf, nan}, {-1, 0, 1});
  check_pair_less<int, double>({-1, 0, 1}, {-inf, -0.0, 0.0, inf, nan});
  constexpr auto i64_min = std::numeric_limits<std::int64_t>::min();
  constexpr auto i64_max = std::numeric_limits<std::int64_t>::max();
  check_pair_less<std::int64_t, std::uint64_t>({i64_min, -1, 0, 1, i64_max}, {0, 1, ~std::uint64_t{0}});
  check_pair_less<std::int8_t, std::int16_t>({-128, -1, 0, 127}, {-32768, -1, 0, 32767});
  check_pair_less<bool, char>({false, true}, {'\0', 'a', static_cast<char>(-1)});
  check_pair_less<std::uint32_t, float>({0, 1, 0xffffffffu}, {-0.0f, 0.0f, 2.5f});
}

// std::pair with the default comparison: the bitwise path with the
// branch-free operator<, against std::sort and std::stable_sort. Few
// distinct first halves, so that the second ones decide often.
TEST(SortTest, SortsPairsAgainstTheStandardSorts) {
  std::mt19937_64 rng(29);
  for (Pattern p : PATTERNS) {
    for (std::size_t n : sizes()) {
      // Past the square-root run threshold; the largest lengths are the
      // integer test's.
      if (n > 10'000) continue;
      SCOPED_TRACE(std::string(name_of(p)) + ", length " + std::to_string(n));
      std::vector<std::uint64_t> keys = make(p, n, rng);
      std::vector<std::pair<std::int64_t, std::uint64_t>> input(n);
      for (std::size_t i = 0; i < n; ++i)
        input[i] = {static_cast<std::int64_t>(keys[i] % 8) - 4, p == Pattern::Random ? rng() % 16 : keys[i]};
      auto expected = input;
      std::sort(expected.begin(), expected.end());
      auto stable = input;
      kelp::slice::sort(stable);
      EXPECT_TRUE(stable == expected);
      auto unstable = input;
      kelp::slice::sort_unstable(unstable);
      EXPECT_TRUE(unstable == expected);
      // A key that is a pair: the same comparison of the keys.
      auto by_key = input;
      kelp::slice::sort_unstable_by_key(by_key, [](const auto& x) { return std::pair(x.first, x.second); });
      EXPECT_TRUE(by_key == expected);
    }
  }
}

// Strings are not trivially copyable: they move by their constructors, and
// the small sorts take the insertion sort.
TEST(SortTest, SortsStringsAgainstTheStandardSorts) {
  std::mt19937_64 rng(3);
  for (std::size_t n : {0, 1, 5, 31, 33, 64, 65, 300, 5000, 50'000}) {
    SCOPED_TRACE(n);
    std::vector<std::string> input(n);
    // Long enough that some are on the heap, short enough that some are not.
    for (auto& s : input) s = std::string(rng() % 40, static_cast<char>('a' + rng() % 3));
    std::vector<std::string> expected = input;
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return a.size() < b.size();
    });
    std::vector<std::string> got = input;
    kelp::slice::sort_by_key(got, [](const std::string& s) { return s.size(); });
    EXPECT_TRUE(got == expected);

    std::vector<std::string> sorted = input;
    std::sort(sorted.begin(), sorted.end());
    got = input;
    kelp::slice::sort_unstable(got);
    EXPECT_TRUE(got == sorted);
    got = input;
    kelp::slice::sort(got);
    EXPECT_TRUE(got == sorted);
  }
}

TEST(SortTest, RangesPointersAndVec) {
  std::uint64_t a[5] = {5, 3, 4, 1, 2};
  kelp::slice::sort(a);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[4], 5u);
  kelp::slice::sort_unstable_by(a, [](std::uint64_t x, std::uint64_t y) { return x > y; });
  EXPECT_EQ(a[0], 5u);
  kelp::slice::sort_unstable(a, 3);  // the first three only
  EXPECT_EQ((std::array<std::uint64_t, 5>{3, 4, 5, 2, 1}), std::to_array(a));

  std::array<int, 4> arr{4, -1, 3, 0};
  kelp::slice::sort(std::span<int>(arr));
  EXPECT_EQ((std::array<int, 4>{-1, 0, 3, 4}), arr);

  kelp::Vec<int> v{9, 8, 7, 1};
  v.sort();
  EXPECT_EQ(v[0], 1);
  v.sort_unstable_by([](int x, int y) { return x > y; });
  EXPECT_EQ(v[0], 9);
  v.sort_by_key([](int x) { return x % 2; });  // evens first, in order
  EXPECT_EQ(v[0], 8);
  EXPECT_EQ(v[1], 9);
  v.sort_unstable_by_key([](int x) { return -x; });
  EXPECT_EQ(v[3], 1);
  v.sort_by([](int x, int y) { return x < y; });
  EXPECT_EQ(v[3], 9);
  v.sort_unstable();
  EXPECT_EQ(v[0], 1);
}

TEST(SortTest, LargeElementsUseTheInsertionSmallSort) {
  struct Big {
    std::uint64_t key;
    std::uint64_t pad[15];
  };
  std::mt19937_64 rng(5);
  for (std::size_t n : {2, 20, 33, 1000}) {
    std::vector<Big> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = Big{rng() % 50, {i}};
    std::vector<Big> expected = v;
    auto less = [](const Big& a, const Big& b) { return a.key < b.key; };
    std::stable_sort(expected.begin(), expected.end(), less);
    kelp::slice::sort_by(v, less);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(v[i].key, expected[i].key);
      EXPECT_EQ(v[i].pad[0], expected[i].pad[0]);
    }
    kelp::slice::sort_unstable_by(v, [](const Big& a, const Big& b) { return a.pad[0] < b.pad[0]; });
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(v[i].pad[0], i);
  }
}

TEST(SortTest, DescendingWithEqualNeighboursIsNotOneStrictRun) {
  std::vector<std::pair<int, int>> v = {{3, 0}, {2, 1}, {2, 2}, {1, 3}};
  kelp::slice::sort_by(v, [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(v, (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {2, 2}, {3, 0}}));
}

TEST(SortTest, ManyEqualElementsSortInLinearComparisons) {
  std::vector<std::uint64_t> v(100'000, 1);
  v[500] = 0;  // not one run
  std::size_t comparisons = 0;
  auto less = [&](std::uint64_t a, std::uint64_t b) {
    ++comparisons;
    return a < b;
  };
  kelp::slice::sort_unstable_by(v, less);
  EXPECT_EQ(v[0], 0u);
  EXPECT_LT(comparisons, 10 * v.size());
  comparisons = 0;
  v[500] = 0;
  std::rotate(v.begin(), v.begin() + 7, v.end());
  kelp::slice::sort_by(v, less);
  EXPECT_EQ(v[0], 0u);
  EXPECT_LT(comparisons, 10 * v.size());
}

TEST(SortTest, HeapsortSortsWhatTheQuicksortHandsIt) {
  std::mt19937_64 rng(11);
  for (std::size_t n : {0, 1, 2, 3, 10, 100, 1001}) {
    std::vector<std::uint64_t> v(n);
    for (auto& x : v) x = rng() % 100;
    std::vector<std::uint64_t> expected = v;
    std::sort(expected.begin(), expected.end());
    auto less = [](std::uint64_t a, std::uint64_t b) { return a < b; };
    kelp::slice::sorting::unstable::heapsort(v.data(), n, less);
    EXPECT_TRUE(v == expected) << n;
  }
}

// With no recursion budget left the stable quicksort hands the range to
// the eager drift sort and the unstable one to heapsort.
TEST(SortTest, QuicksortsFallBackWhenTheirLimitRunsOut) {
  std::mt19937_64 rng(19);
  namespace sorting = kelp::slice::sorting;
  for (std::size_t n : {33, 100, 4097}) {
    for (std::size_t limit : {0, 1, 2}) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> v(n);
      for (std::size_t i = 0; i < n; ++i) v[i] = {static_cast<std::uint32_t>(rng() % 20), static_cast<std::uint32_t>(i)};
      auto expected = v;
      auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
      std::stable_sort(expected.begin(), expected.end(), less);
      auto unstable = v;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> scratch(n + 48);
      sorting::stable::quicksort::quicksort(v.data(), n, scratch.data(), scratch.size(), limit,
                                            sorting::stable::quicksort::NONE, less);
      EXPECT_TRUE(v == expected) << n << " " << limit;
      sorting::unstable::quicksort(unstable.data(), n, static_cast<const std::pair<std::uint32_t, std::uint32_t>*>(nullptr),
                                   limit, less);
      EXPECT_TRUE(std::is_sorted(unstable.begin(), unstable.end(), less)) << n << " " << limit;
    }
  }
}

TEST(SortTest, SmallSortNetworksAreStable) {
  // Every length of the small sort, every arrangement of few keys.
  std::mt19937_64 rng(13);
  for (std::size_t n = 2; n <= 32; ++n) {
    for (int round = 0; round < 200; ++round) {
      std::vector<KeyIndex> v(n);
      for (std::size_t i = 0; i < n; ++i) v[i] = {static_cast<std::uint32_t>(rng() % 3), static_cast<std::uint32_t>(i)};
      auto expected = v;
      auto less = [](const KeyIndex& a, const KeyIndex& b) { return a.key < b.key; };
      std::stable_sort(expected.begin(), expected.end(), less);
      StackScratch<KeyIndex, 48> scratch;
      shared::small_sort(v.data(), n, scratch.get(), less);
      ASSERT_TRUE(v == expected) << n;
    }
  }
}

// ---- Panic safety ------------------------------------------------------------

// Each live element registers itself; the registry must hold every id once.
struct Registry {
  std::vector<int> live_per_id;
  long live = 0;
};
Registry* g_registry = nullptr;

class Counted {
 public:
  explicit Counted(int id, std::uint32_t key) : id_(id), key_(key), payload_(std::string(24, 'x')) { add(); }
  Counted(const Counted& o) : id_(o.id_), key_(o.key_), payload_(o.payload_) { add(); }
  Counted(Counted&& o) noexcept : id_(o.id_), key_(o.key_), payload_(std::move(o.payload_)) {
    add();
    o.remove();
    o.id_ = -1;
  }
  Counted& operator=(Counted&& o) noexcept {
    if (this != &o) {
      remove();
      id_ = o.id_;
      key_ = o.key_;
      payload_ = std::move(o.payload_);
      o.remove();
      o.id_ = -1;
      add();
    }
    return *this;
  }
  Counted& operator=(const Counted&) = delete;
  ~Counted() { remove(); }

  int id() const { return id_; }
  std::uint32_t key() const { return key_; }

 private:
  void add() {
    if (id_ >= 0) {
      ++g_registry->live_per_id[static_cast<std::size_t>(id_)];
      ++g_registry->live;
    }
  }
  void remove() {
    if (id_ >= 0) {
      --g_registry->live_per_id[static_cast<std::size_t>(id_)];
      --g_registry->live;
    }
  }
  int id_;
  std::uint32_t key_;
  std::string payload_;  // a heap block for ASan to watch
};

struct ComparisonThrew {};

template <class Sort>
void check_throwing_comparison(std::size_t n, std::uint32_t distinct, Sort sort_fn) {
  std::mt19937_64 rng(n * 31 + distinct);
  // Throw at a handful of points through the sort.
  for (std::size_t throw_at : {std::size_t{0}, std::size_t{1}, n / 3, n, 2 * n, 5 * n}) {
    Registry reg;
    reg.live_per_id.assign(n, 0);
    g_registry = &reg;
    {
      std::vector<Counted> v;
      v.reserve(n);
      for (std::size_t i = 0; i < n; ++i) v.emplace_back(static_cast<int>(i), static_cast<std::uint32_t>(rng() % distinct));
      std::size_t calls = 0;
      bool threw = false;
      try {
        sort_fn(v, [&](const Counted& a, const Counted& b) {
          if (calls++ == throw_at) throw ComparisonThrew{};
          return a.key() < b.key();
        });
      } catch (const ComparisonThrew&) {
        threw = true;
      }
      SCOPED_TRACE(testing::Message() << "length " << n << ", throw at " << throw_at << (threw ? "" : " (no throw)"));
      ASSERT_EQ(reg.live, static_cast<long>(n));
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(reg.live_per_id[i], 1) << "id " << i;
      std::vector<bool> seen(n, false);
      for (const Counted& c : v) {
        ASSERT_GE(c.id(), 0);
        ASSERT_FALSE(seen[static_cast<std::size_t>(c.id())]);
        seen[static_cast<std::size_t>(c.id())] = true;
      }
    }
    EXPECT_EQ(reg.live, 0);
    g_registry = nullptr;
  }
}

TEST(SortTest, ThrowingComparisonLeavesEveryElementOnce) {
  for (std::size_t n : {2, 5, 20, 32, 33, 64, 65, 200, 1000, 5000}) {
    for (std::uint32_t distinct : {2u, 1000u}) {
      check_throwing_comparison(n, distinct, [](std::vector<Counted>& v, auto less) { kelp::slice::sort_by(v, less); });
      check_throwing_comparison(n, distinct,
                                [](std::vector<Counted>& v, auto less) { kelp::slice::sort_unstable_by(v, less); });
    }
  }
}

// The same for the elements that move as bytes and take the general small
// sort on bitwise copies (a plain integer, and std::pair, which is bitwise
// without being trivially copyable): a throw must leave the slice holding
// every id exactly once.
template <class T, class Id, class Key>
void check_throw_keeps_permutation(Id id_of, Key key_of) {
  std::mt19937_64 rng(17);
  for (std::size_t n : {2, 9, 16, 31, 32, 33, 65, 500, 5000}) {
    for (std::size_t throw_at : {std::size_t{0}, n / 2, n, 3 * n, 8 * n}) {
      for (int which = 0; which < 2; ++which) {
        std::vector<std::uint32_t> ids(n);
        for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::uint32_t>(i);
        std::shuffle(ids.begin(), ids.end(), rng);
        std::vector<T> v;
        for (std::uint32_t id : ids) v.push_back(T{id, id / 3});
        std::size_t calls = 0;
        auto less = [&](const T& a, const T& b) {
          if (calls++ == throw_at) throw ComparisonThrew{};
          return key_of(a) < key_of(b);
        };
        try {
          if (which == 0) kelp::slice::sort_by(v, less);
          else kelp::slice::sort_unstable_by(v, less);
        } catch (const ComparisonThrew&) {
        }
        std::vector<std::uint32_t> got;
        for (const T& x : v) got.push_back(id_of(x));
        std::sort(got.begin(), got.end());
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], i) << "length " << n << ", throw at " << throw_at;
      }
    }
  }
}

struct Plain {
  Plain(std::uint32_t id, std::uint32_t) : value(id) {}
  std::uint32_t value;
};

TEST(SortTest, ThrowingComparisonOnBitwiseElementsKeepsAPermutation) {
  check_throw_keeps_permutation<Plain>([](const Plain& x) { return x.value; },
                                       [](const Plain& x) { return x.value / 3; });
  using IdKey = std::pair<std::uint32_t, std::uint32_t>;
  check_throw_keeps_permutation<IdKey>([](const IdKey& x) { return x.first; },
                                       [](const IdKey& x) { return x.second; });
}

// ---- Comparisons that are not a total order ----------------------------------

// Answers by a hash of the pair: no order at all.
bool chaos(std::uint64_t a, std::uint64_t b) { return ((a * 0x9E3779B97F4A7C15ull) ^ (b * 31)) % 3 == 0; }

// Some of these inputs make the cursors miss; the first one panics.
void small_sort_chaos() {
  for (std::uint64_t start = 0; start < 64; ++start) {
    for (std::size_t n = 2; n <= 32; ++n) {
      std::uint64_t v[32] = {};
      for (std::size_t i = 0; i < n; ++i) v[i] = start + i;
      StackScratch<std::uint64_t, 48> scratch;
      shared::small_sort(v, n, scratch.get(), chaos);
    }
  }
}

// The same with std::pair, which reaches the merge as bytes too.
void small_sort_chaos_pairs() {
  auto chaos_pairs = [](const std::pair<std::uint64_t, std::uint64_t>& a,
                        const std::pair<std::uint64_t, std::uint64_t>& b) { return chaos(a.first, b.first); };
  for (std::uint64_t start = 0; start < 64; ++start) {
    for (std::size_t n = 2; n <= 32; ++n) {
      std::pair<std::uint64_t, std::uint64_t> v[32] = {};
      for (std::size_t i = 0; i < n; ++i) v[i] = {start + i, i};
      StackScratch<std::pair<std::uint64_t, std::uint64_t>, 48> scratch;
      shared::small_sort(v, n, scratch.get(), chaos_pairs);
    }
  }
}

void sort_chaos(std::vector<std::uint64_t>& v, bool stable) {
  v.resize(1000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
  if (stable) kelp::slice::sort_by(v, chaos);
  else kelp::slice::sort_unstable_by(v, chaos);
}

constexpr const char* kNotATotalOrder = "user-provided comparison function does not correctly implement a total order";

TEST(SortTest, SmallSortNoticesItsMergeCursorsMiss) {
  KELP_EXPECT_PANIC(small_sort_chaos(), kNotATotalOrder);
  KELP_EXPECT_PANIC(small_sort_chaos_pairs(), kNotATotalOrder);
}

// A comparison that always (never) answers less-than: the cursors of the
// small sort's merge still meet, so the sorts end; every element stays.
TEST(SortTest, ConstantComparisonsEndWithEveryElement) {
  for (bool answer : {true, false}) {
    for (std::size_t n : {2, 7, 20, 21, 32, 33, 100, 5000}) {
      std::vector<std::uint64_t> a(n);
      for (std::size_t i = 0; i < n; ++i) a[i] = (i * 7919) % n;
      std::vector<std::uint64_t> b = a;
      std::vector<std::uint64_t> expected = a;
      std::sort(expected.begin(), expected.end());
      auto constant = [answer](std::uint64_t, std::uint64_t) { return answer; };
      kelp::slice::sort_by(a, constant);
      kelp::slice::sort_unstable_by(b, constant);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_TRUE(a == expected) << n;
      EXPECT_TRUE(b == expected) << n;
    }
  }
}

// The sorts must panic (the small sort sees its merge cursors miss) rather
// than read or write outside the slice.
// The panic leaves every element in the slice.
TEST(SortTest, SortsNoticeAnInconsistentComparison) {
  for (bool stable : {false, true}) {
    SCOPED_TRACE(stable ? "stable" : "unstable");
    std::vector<std::uint64_t> v;
    KELP_EXPECT_PANIC(sort_chaos(v, stable), kNotATotalOrder);
    std::sort(v.begin(), v.end());
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], i);
  }
}

// Any comparison: the sorts end (or panic) and keep every element, also
// for element types that are not trivially copyable.
TEST(SortTest, InconsistentComparisonOnStringsKeepsEveryElement) {
  std::mt19937_64 rng(23);
  for (std::size_t n : {10, 40, 100, 3000}) {
    std::vector<std::string> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::to_string(i) + std::string(20, 'y');
    std::mt19937 coin(static_cast<unsigned>(n));
    auto random_answer = [&](const std::string&, const std::string&) { return (coin() & 1) != 0; };
    std::vector<std::string> a = v;
    kelp::slice::sort_by(a, random_answer);
    std::vector<std::string> b = v;
    kelp::slice::sort_unstable_by(b, random_answer);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> expected = v;
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(a == expected) << n;
    EXPECT_TRUE(b == expected) << n;
  }
}

}  // namespace
