/*
 * Tests BTreeMap from four sides: the exact node layout after splits and removals, the public
 * interface, agreement with std::map over random operations, and the lifetime of entries when
 * iteration stops early or a comparison throws. The layout tests read nodes through keys_of() and
 * child(), and many tests end in expect_valid(), which asks the map to check its own structure.
 * The lifetime tests share g_tally, which must point at a live Tally for as long as a Counted
 * exists. Random engines have fixed seeds, so that a failing run can be repeated.
 */
#include <kelp/collections/btree/map.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/string/string.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/panic_capture.hpp"
#include "support/soak.hpp"

namespace {

using kelp::BTreeMap;
namespace btree = kelp::collections::btree;

// A failed ASSERT returns from this helper only; the calling test carries on after it.
template <class M>
void expect_valid(const M& m) {
  const char* fault = "";
  ASSERT_TRUE(btree::map::validate(m, &fault)) << fault;
}

// Only the first len key slots hold keys, so the copy stops there.
template <class K, class V>
std::vector<K> keys_of(const btree::node::LeafNode<K, V>* n) {
  return std::vector<K>(n->keys(), n->keys() + n->len);
}
// The cast is unchecked: n must be an internal node, so the tree needs a height of at least 1, and
// i may be at most n's len.
template <class K, class V>
const btree::node::LeafNode<K, V>* child(const btree::node::LeafNode<K, V>* n, std::size_t i) {
  return static_cast<const btree::node::InternalNode<K, V>*>(n)->edges[i];
}

// ---- The node layout of the split and rebalancing rules -----------------------

TEST(BTreeMapTest, AscendingInsertionSplitsAtTheLastIndex) {
  // A leaf holds 11 keys, so the twelfth forces a split. Key 7, at index 6, moves up; the left
  // leaf keeps six keys, and the right one gets 12 on top of its four.
  BTreeMap<int, int> m;
  for (int k = 1; k <= 11; ++k) EXPECT_TRUE(m.insert(k, k * 10).is_none());
  EXPECT_EQ(m.height(), 0u);
  EXPECT_EQ(keys_of(m.root_node()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  m.insert_or_assign(12, 120);
  ASSERT_EQ(m.height(), 1u);
  EXPECT_EQ(keys_of(m.root_node()), std::vector<int>{7});
  EXPECT_EQ(keys_of(child(m.root_node(), 0)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(keys_of(child(m.root_node(), 1)), (std::vector<int>{8, 9, 10, 11, 12}));
  expect_valid(m);
}

// The mirror case: the full leaf holds 2 to 12 when 1 arrives at index 0. Index 4, key 6, moves
// up, which leaves four keys on the left for 1 to join and six on the right.
TEST(BTreeMapTest, DescendingInsertionSplitsAtTheFirstIndex) {
  BTreeMap<int, int> m;
  for (int k = 12; k >= 1; --k) m.insert_or_assign(k, k);
  ASSERT_EQ(m.height(), 1u);
  EXPECT_EQ(keys_of(m.root_node()), std::vector<int>{6});
  EXPECT_EQ(keys_of(child(m.root_node(), 0)), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(keys_of(child(m.root_node(), 1)), (std::vector<int>{7, 8, 9, 10, 11, 12}));
  expect_valid(m);
}

TEST(BTreeMapTest, SplitTableForEveryInsertionIndex) {
  // A full leaf of the even keys 0..20; the new key lands at index i.
  struct Case {
    int key;
    int middle;
  };
  // The key that moves up depends on where the new one lands: index 4 (key 8) for landings 0 to 4,
  // index 5 (key 10) for 5 and 6, index 6 (key 12) beyond. Both halves then end with at least five
  // keys. Key 9, for example, lands at 5: 10 moves up, the left half has 0 to 8 and 9, the right
  // half 12 to 20.
  constexpr Case cases[] = {{-1, 8}, {3, 8}, {7, 8}, {9, 10}, {11, 10}, {13, 12}, {15, 12}, {19, 12}, {21, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    BTreeMap<int, int> m;
    for (int k = 0; k <= 20; k += 2) m.insert_or_assign(k, k);
    m.insert_or_assign(c.key, c.key);
    ASSERT_EQ(m.height(), 1u);
    EXPECT_EQ(keys_of(m.root_node()), std::vector<int>{c.middle});
    expect_valid(m);
  }
}

TEST(BTreeMapTest, RemovalStealsFromAFullerSiblingAndOtherwiseMerges) {
  BTreeMap<int, int> m;
  for (int k = 1; k <= 12; ++k) m.insert_or_assign(k, k);
  m.insert_or_assign(0, 0);  // left leaf 0..6 (seven), right leaf 8..12 (five)
  // The right leaf falls to four keys. A merge would need 7 + 1 + 4 = 12 places, one too many, so
  // 6 moves up into the root and 7 comes down.
  EXPECT_EQ(m.remove(12).unwrap(), 12);
  // One entry moved across the parent.
  EXPECT_EQ(keys_of(m.root_node()), std::vector<int>{6});
  EXPECT_EQ(keys_of(child(m.root_node(), 0)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(keys_of(child(m.root_node(), 1)), (std::vector<int>{7, 8, 9, 10, 11}));
  expect_valid(m);
  // 6 + 1 + 4 = 11 fit: the leaves merge and the tree loses its level.
  EXPECT_EQ(m.remove(11).unwrap(), 11);
  EXPECT_EQ(m.height(), 0u);
  EXPECT_EQ(keys_of(m.root_node()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  expect_valid(m);
}

// With a height of at least 1 the root's first key sits in an internal node, so its removal needs
// an entry from below to fill the gap. The checks cover the returned value, the structure and the
// count, not which neighbour moved up.
TEST(BTreeMapTest, RemovingAnInternalKeyTakesItsPredecessor) {
  BTreeMap<int, int> m;
  for (int k = 1; k <= 200; ++k) m.insert_or_assign(k, -k);
  ASSERT_GE(m.height(), 1u);
  // Copied out of the node, because the removal changes what the node holds.
  const int root_key = m.root_node()->keys()[0];
  EXPECT_EQ(m.remove(root_key).unwrap(), -root_key);
  EXPECT_FALSE(m.contains_key(root_key));
  expect_valid(m);
  EXPECT_EQ(m.len(), 199u);
}

TEST(BTreeMapTest, InsertingAnExistingKeyKeepsTheStoredKey) {
  // Keys compare by `order` only; `tag` tells the objects apart.
  struct Key {
    int order;
    int tag;
    bool operator<(const Key& o) const { return order < o.order; }
  };
  BTreeMap<Key, std::string> m;
  EXPECT_TRUE(m.insert({1, 100}, "first").is_none());
  // The second key is equivalent to the stored one, so just the value changes: the old value comes
  // back and tag 100 stays in the map.
  kelp::Option<std::string> old = m.insert({1, 200}, "second");
  ASSERT_TRUE(old.is_some());
  EXPECT_EQ(*old, "first");
  EXPECT_EQ(m.len(), 1u);
  EXPECT_EQ(m.begin().key().tag, 100);
  // The tag plays no part in the lookup, so 0 finds the entry as well.
  EXPECT_EQ(*m.get(Key{1, 0}), "second");
}

// ---- The interface -------------------------------------------------------------

TEST(BTreeMapTest, IterationRangesAndBounds) {
  BTreeMap<int, int> m;
  std::vector<int> keys(500);
  for (int i = 0; i < 500; ++i) keys[static_cast<std::size_t>(i)] = i * 2;
  // Shuffled, so that splits happen throughout the tree and not just at one edge.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
  for (int k : keys) m.insert_or_assign(k, k + 1);

  int expect = 0;
  for (auto [k, v] : m) {
    EXPECT_EQ(k, expect);
    EXPECT_EQ(v, expect + 1);
    expect += 2;
  }
  // Steps of 2 from 0 end at 1000 after exactly 500 entries, so this also checks the count.
  EXPECT_EQ(expect, 1000);
  expect = 998;
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    EXPECT_EQ((*it).first, expect);
    expect -= 2;
  }
  EXPECT_EQ(std::distance(m.begin(), m.end()), 500);

  std::vector<int> got;
  // The end is excluded, so 20 is missing here; the inclusive range below has it, and starts at 10
  // because 9 is not in the map.
  for (auto [k, v] : m.range(10, 20)) got.push_back(k);
  EXPECT_EQ(got, (std::vector<int>{10, 12, 14, 16, 18}));
  got.clear();
  for (auto [k, v] : m.range_inclusive(9, 20)) got.push_back(k);
  EXPECT_EQ(got, (std::vector<int>{10, 12, 14, 16, 18, 20}));
  EXPECT_TRUE(m.range(1001, 2000).is_empty());
  // Equal bounds are a valid empty range; a start above the end panics, as a later test shows.
  EXPECT_TRUE(m.range(5, 5).is_empty());

  // lower_bound() gives the first key not below its argument and upper_bound() the first one above
  // it, so they differ only when the key is present, as for 8.
  EXPECT_EQ(m.lower_bound(7).key(), 8);
  EXPECT_EQ(m.lower_bound(8).key(), 8);
  EXPECT_EQ(m.upper_bound(8).key(), 10);
  EXPECT_TRUE(m.lower_bound(999) == m.end());
  EXPECT_TRUE(m.find(7) == m.end());
  EXPECT_EQ(m.find(8).value(), 9);
  EXPECT_EQ((*std::prev(m.end())).first, 998);

  // Writable through the iterator; readable through the const one.
  for (auto [k, v] : m) v = -k;
  const auto& cm = m;
  EXPECT_EQ(cm.begin().value(), 0);
  EXPECT_EQ(*cm.get(998), -998);
  auto it = std::find_if(cm.begin(), cm.end(), [](auto kv) { return kv.second < -500; });
  // Values are now -k: key 500 holds -500, which is not below -500, so 502 is the first match.
  EXPECT_EQ(it.key(), 502);
}

TEST(BTreeMapTest, EntryPopAndErase) {
  BTreeMap<std::string, int> m;
  m.entry("b").or_insert(2);
  m.entry("a").or_insert_with([] { return 1; });
  // "b" exists, so the change runs, 2 + 10 = 12, and or_insert(0) leaves that alone.
  m.entry("b").and_modify([](int& v) { v += 10; }).or_insert(0);
  // The default int is 0, and the increment writes through the returned reference, which gives 1.
  ++m.entry("c").or_default();
  auto e = m.entry("d");
  ASSERT_TRUE(e.is_vacant());
  EXPECT_EQ(e.key(), "d");
  auto occ = e.vacant().insert_entry(4);
  EXPECT_EQ(occ.key(), "d");
  // Writes into the map through the entry, as the lookup on the next line confirms.
  occ.into_mut() = 40;
  EXPECT_EQ(*m.get("d"), 40);
  auto e2 = m.entry("a");
  ASSERT_TRUE(e2.is_occupied());
  // insert() on an occupied entry returns the value it replaced; remove() then returns 100, which
  // proves that the replacement was stored.
  EXPECT_EQ(e2.occupied().insert(100), 1);
  EXPECT_EQ(e2.occupied().remove(), 100);
  EXPECT_EQ(kelp::format("{:?}", m).as_string_view(), R"({"b": 12, "c": 1, "d": 40})");

  auto first = m.pop_first();
  ASSERT_TRUE(first.is_some());
  // "a" was removed through its entry, so "b" is now the smallest key.
  EXPECT_EQ(first->first, "b");
  auto last = m.pop_last();
  EXPECT_EQ(last->second, 40);
  EXPECT_EQ(m.len(), 1u);

  BTreeMap<int, int> n;
  for (int i = 0; i < 300; ++i) n.insert_or_assign(i, i);
  // Erase every even key while walking.
  for (auto it = n.begin(); it != n.end();) {
    // Erasing may rearrange nodes, so the walk goes on from the iterator that erase() returns,
    // which stands at the next entry. Advancing it again would skip a key.
    if (it.key() % 2 == 0) it = n.erase(it);
    else ++it;
  }
  EXPECT_EQ(n.len(), 150u);
  int expect = 1;
  for (auto [k, v] : n) {
    EXPECT_EQ(k, expect);
    expect += 2;
  }
  expect_valid(n);
  EXPECT_TRUE(n.remove_entry(1).is_some());
  EXPECT_TRUE(n.remove(1).is_none());
}

TEST(BTreeMapTest, DebugAndStringOrder) {
  BTreeMap<std::string, int> env;
  // Inserted in reverse, so that sorted output comes from the map. "A" sorts before "AB" because a
  // prefix is smaller.
  env.insert_or_assign("B", 3);
  env.insert_or_assign("AB", 2);
  env.insert_or_assign("A", 1);
  EXPECT_EQ(kelp::format("{:?}", env).as_string_view(), R"({"A": 1, "AB": 2, "B": 3})");
  EXPECT_EQ(kelp::format("{:?}", BTreeMap<int, int>()).as_string_view(), "{}");
  EXPECT_EQ(kelp::format("{:#?}", env).as_string_view(), "{\n    \"A\": 1,\n    \"AB\": 2,\n    \"B\": 3,\n}");
  // A range prints as a list of pairs, not as a map, and leaves out its end "B".
  EXPECT_EQ(kelp::format("{:?}", env.range("A", "B")).as_string_view(), R"([("A", 1), ("AB", 2)])");
  // Lookups with another key type through the default order.
  EXPECT_EQ(*env.get(std::string_view("AB")), 2);
}

TEST(BTreeMapTest, CopyMoveAndCustomOrder) {
  struct Greater {
    bool operator()(int a, int b) const { return a > b; }
  };
  BTreeMap<int, std::string, Greater> m;
  for (int i = 0; i < 100; ++i) m.insert_or_assign(i, std::to_string(i));
  // The order is reversed, so iteration begins at the largest key.
  EXPECT_EQ(m.begin().key(), 99);
  BTreeMap<int, std::string, Greater> copy = m;
  expect_valid(copy);
  EXPECT_EQ(copy.len(), 100u);
  EXPECT_EQ(*copy.get(42), "42");
  BTreeMap<int, std::string, Greater> moved = std::move(copy);
  // This map promises more than a valid moved-from state: the source is empty and can still be
  // iterated.
  EXPECT_EQ(copy.len(), 0u);
  EXPECT_TRUE(copy.begin() == copy.end());
  EXPECT_EQ(moved.len(), 100u);
  // Assigns over a map that already holds entries; the clear() and insertion that follow check
  // that an emptied map can be filled again.
  moved = m;
  EXPECT_EQ(moved.len(), 100u);
  moved.clear();
  EXPECT_TRUE(moved.is_empty());
  moved.insert_or_assign(1, "x");
  EXPECT_EQ(moved.len(), 1u);
}

TEST(BTreeMap, MisuseOfRangesAndEntriesPanics) {
  BTreeMap<int, int> m;
  m.insert_or_assign(1, 1);
  KELP_EXPECT_PANIC(static_cast<void>(m.range(5, 2)), "range start is greater than range end in BTreeMap");
  KELP_EXPECT_PANIC(static_cast<void>(m.entry(7).occupied()), "called `Entry::occupied()` on a vacant entry");
  KELP_EXPECT_PANIC(static_cast<void>(m.entry(1).vacant()), "called `Entry::vacant()` on an occupied entry");
  // The map is as it was.
  EXPECT_EQ(m.len(), 1u);
}

// ---- Differential test against std::map ---------------------------------------

template <class K, class V, class Gen>
void run_against_std_map(std::uint64_t steps, std::uint64_t key_range, Gen make_value, std::uint32_t seed) {
  // Each step draws a key and an operation, applies it to both maps and compares the results at
  // once; contents and structure are compared in batches. A failed ASSERT ends the run at the
  // first difference.
  BTreeMap<K, V> ours;
  std::map<K, V> theirs;
  std::mt19937_64 rng(seed);
  // String keys sort as text, so "10" comes before "9". Both maps use that order, which is why the
  // code below compares keys as K and not as numbers.
  auto key_of = [&](std::uint64_t x) {
    if constexpr (std::is_same_v<K, std::string>) return std::to_string(x);
    else return static_cast<K>(x);
  };
  const std::uint64_t batch = 1000;
  for (std::uint64_t step = 0; step < steps; ++step) {
    const K k = key_of(rng() % key_range);
    // Four draws in ten try to add an entry and four try to take one away. Adding fails on keys
    // already present, while popping and erasing by bound nearly always hit, so the size settles
    // near a third of key_range: about 100 entries for 300 keys.
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2: {
        V v = make_value(rng());
        auto old = ours.insert(k, v);
        auto [it, inserted] = theirs.insert_or_assign(k, v);
        (void)it;
        // insert() returns no old value exactly when the key was new, which std::map reports as
        // inserted.
        ASSERT_EQ(old.is_none(), inserted);
        break;
      }
      case 3:
      case 4: {
        auto got = ours.remove(k);
        auto it = theirs.find(k);
        ASSERT_EQ(got.is_some(), it != theirs.end());
        if (it != theirs.end()) {
          // Compared before the erase below, which ends the life of it->second.
          ASSERT_TRUE(*got == it->second);
          theirs.erase(it);
        }
        break;
      }
      case 5: {
        const V* got = ours.get(k);
        auto it = theirs.find(k);
        ASSERT_EQ(got != nullptr, it != theirs.end());
        if (got != nullptr) {
          ASSERT_TRUE(*got == it->second);
        }
        break;
      }
      case 6: {
        V v = make_value(rng());
        ours.entry(k).or_insert(v);
        // Like or_insert(), try_emplace() leaves an existing value alone. A wrong value would show
        // in the next full comparison.
        theirs.try_emplace(k, v);
        break;
      }
      case 7: {
        // A range of a few keys must match, in both directions.
        const K hi = key_of(rng() % key_range);
        // A reversed range would panic, so it is skipped; equal bounds go through and give an
        // empty range.
        if (hi < k) break;
        auto r = ours.range(k, hi);
        auto a = r.begin();
        auto b = theirs.lower_bound(k);
        auto b_end = theirs.lower_bound(hi);
        for (int n = 0; n < 20 && b != b_end; ++n, ++a, ++b) {
          ASSERT_TRUE(a != r.end());
          ASSERT_TRUE(a.key() == b->first);
        }
        auto ub = ours.upper_bound(k);
        auto tb = theirs.upper_bound(k);
        ASSERT_EQ(ub == ours.end(), tb == theirs.end());
        // Stepping back from the upper bound gives the largest key not above k, and covers a
        // decrement from end(). A begin() iterator has nothing before it, hence the guard.
        if (tb != theirs.begin() && ub != ours.begin()) {
          --ub;
          --tb;
          ASSERT_TRUE(ub.key() == tb->first);
        }
        break;
      }
      case 8: {
        if (rng() % 2) {
          auto got = ours.pop_first();
          ASSERT_EQ(got.is_some(), !theirs.empty());
          if (got.is_some()) {
            ASSERT_TRUE(got->first == theirs.begin()->first);
            theirs.erase(theirs.begin());
          }
        } else {
          auto got = ours.pop_last();
          ASSERT_EQ(got.is_some(), !theirs.empty());
          if (got.is_some()) {
            ASSERT_TRUE(got->first == std::prev(theirs.end())->first);
            theirs.erase(std::prev(theirs.end()));
          }
        }
        break;
      }
      case 9: {
        auto it = ours.lower_bound(k);
        auto tit = theirs.lower_bound(k);
        ASSERT_EQ(it == ours.end(), tit == theirs.end());
        if (tit != theirs.end()) {
          // The returned iterators must agree as well: both stand at the erased entry's successor,
          // or both at the end.
          auto next = ours.erase(it);
          auto tnext = theirs.erase(tit);
          ASSERT_EQ(next == ours.end(), tnext == theirs.end());
          if (tnext != theirs.end()) {
            ASSERT_TRUE(next.key() == tnext->first);
          }
        }
        break;
      }
    }
    ASSERT_EQ(ours.len(), theirs.size());
    // A full walk costs time in proportion to the size, so it runs once per batch and after the
    // last step, whatever the step count.
    if ((step + 1) % batch == 0 || step + 1 == steps) {
      expect_valid(ours);
      auto a = ours.begin();
      for (const auto& [tk, tv] : theirs) {
        ASSERT_TRUE(a != ours.end());
        ASSERT_TRUE(a.key() == tk);
        ASSERT_TRUE(a.value() == tv);
        ++a;
      }
      ASSERT_TRUE(a == ours.end());
      if (rng() % 50 == 0) {
        // Now and then start again from a copy, or from nothing.
        BTreeMap<K, V> copy = ours;
        // Replaces a map that is normally not empty, so its old nodes are released and the copy's
        // are taken over. At one batch in 50, a run of 200,000 steps does this about four times.
        ours = std::move(copy);
        expect_valid(ours);
      }
    }
  }
}

TEST(BTreeMapTest, MatchesStdMapOnRandomOperations) {
  const std::uint64_t steps = kelp_test::iterations(200'000, 20'000'000);
  // A small key range keeps the map near its fill limits; a large one grows it.
  run_against_std_map<std::uint32_t, std::uint64_t>(steps, 300, [](std::uint64_t x) { return x; }, 1);
  run_against_std_map<std::uint64_t, std::uint64_t>(steps, 100'000, [](std::uint64_t x) { return x; }, 2);
}

TEST(BTreeMapTest, MatchesStdMapWithStringKeysAndValues) {
  const std::uint64_t steps = kelp_test::iterations(50'000, 5'000'000);
  // Lengths run from 0 to 39, so the values include strings kept inline as well as strings on the
  // heap.
  run_against_std_map<std::string, std::string>(
      steps, 2000, [](std::uint64_t x) { return std::string(x % 40, static_cast<char>('a' + x % 26)); }, 3);
}

// ---- Exception safety and destruction --------------------------------------------

struct Tally {
  // Counts every Counted object that exists, moved-from ones included.
  long live = 0;
  // Values in the order of their destruction; moved-from objects leave no record.
  std::vector<int> dropped;
};
// Global because destructors take no argument. Each test sets it before making a Counted and
// clears it at the end, so that it does not point at a dead local.
Tally* g_tally = nullptr;

// A value that reports its own creation and destruction. The 30-character string is too long for
// the usual inline buffer, so a leaked or twice-destroyed entry also involves real heap memory. A
// v_ of -1 marks a moved-from object, so tests must use values of 0 and above.
class Counted {
 public:
  explicit Counted(int v) : v_(v), heap_(std::string(30, 'z')) { ++g_tally->live; }
  Counted(const Counted& o) : v_(o.v_), heap_(o.heap_) { ++g_tally->live; }
  Counted(Counted&& o) noexcept : v_(o.v_), heap_(std::move(o.heap_)) {
    // The source still exists and will be destroyed later, so a move adds an object to the count.
    ++g_tally->live;
    o.v_ = -1;
  }
  // No object is created or destroyed, so live stays as it is; the overwritten value is not
  // recorded as dropped.
  Counted& operator=(Counted&& o) noexcept {
    v_ = o.v_;
    heap_ = std::move(o.heap_);
    o.v_ = -1;
    return *this;
  }
  ~Counted() {
    --g_tally->live;
    if (v_ >= 0) g_tally->dropped.push_back(v_);
  }
  int v() const { return v_; }
  bool operator<(const Counted& o) const { return v_ < o.v_; }

 private:
  int v_;
  std::string heap_;
};

TEST(BTreeMapTest, DropsEveryEntryOnceInKeyOrder) {
  Tally tally;
  g_tally = &tally;
  {
    BTreeMap<Counted, Counted> m;
    std::vector<int> keys(1000);
    for (int i = 0; i < 1000; ++i) keys[static_cast<std::size_t>(i)] = i;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(4));
    for (int k : keys) m.insert_or_assign(Counted(k), Counted(k + 100000));
    for (int k = 0; k < 1000; k += 3) static_cast<void>(m.remove(Counted(k)));
    // One key and one value per entry, with the temporaries already gone. Removing the 334
    // multiples of 3 leaves 666 entries and 1332 objects.
    EXPECT_EQ(tally.live, 2 * static_cast<long>(m.len()));
    // Forgets the removals, so that the list below comes from the map's destructor alone.
    tally.dropped.clear();
  }
  EXPECT_EQ(tally.live, 0);
  // Key, value, key, value, ... in key order.
  std::vector<int> expected;
  for (int k = 0; k < 1000; ++k) {
    if (k % 3 == 0) continue;
    expected.push_back(k);
    expected.push_back(k + 100000);
  }
  EXPECT_EQ(tally.dropped, expected);
  g_tally = nullptr;
}

TEST(BTreeMapTest, ConsumingIterationTakesEntriesInOrderAndDropsTheRest) {
  Tally tally;
  g_tally = &tally;
  // 11 entries fill a single leaf and 12 force the first split; the larger sizes give deeper
  // trees.
  for (int n : {0, 1, 11, 12, 200, 3000}) {
    for (int stop : {0, 1, n / 2, n}) {
      // Skips taking one entry from an empty map.
      if (stop > n) continue;
      SCOPED_TRACE(testing::Message() << n << " entries, " << stop << " taken");
      {
        BTreeMap<Counted, Counted> m;
        for (int k = n - 1; k >= 0; --k) m.insert_or_assign(Counted(k), Counted(k + 5000));
        auto it = std::move(m).into_iter();
        EXPECT_TRUE(m.is_empty());
        EXPECT_EQ(it.len(), static_cast<std::size_t>(n));
        for (int k = 0; k < stop; ++k) {
          auto e = it.next();
          ASSERT_TRUE(e.is_some());
          EXPECT_EQ(e->first.v(), k);
          EXPECT_EQ(e->second.v(), k + 5000);
        }
        if (stop == n) {
          // An exhausted iterator must keep answering none, hence the second call.
          EXPECT_TRUE(it.next().is_none());
          EXPECT_TRUE(it.next().is_none());
        }
        // Each taken pair died at the end of its loop pass, so just the rest is alive: 12 entries
        // with 6 taken leave 12 objects.
        EXPECT_EQ(tally.live, 2L * (n - stop));
      }
      // The iterator was destroyed part way and must have dropped the entries not taken, along
      // with the nodes.
      EXPECT_EQ(tally.live, 0);
    }
  }
  g_tally = nullptr;
}

struct ComparisonThrew {};

TEST(BTreeMapTest, ThrowingComparisonLeavesTheMapAsItWas) {
  Tally tally;
  g_tally = &tally;
  {
    long budget = -1;  // comparisons left before one throws; -1 never
    // Captures budget by reference, so the map's comparator sees each change the loop makes. A
    // budget of 3 lets three comparisons through and throws at the fourth.
    auto less = [&budget](const Counted& a, const Counted& b) {
      if (budget == 0) throw ComparisonThrew{};
      if (budget > 0) --budget;
      return a.v() < b.v();
    };
    BTreeMap<Counted, Counted, decltype(less)> m(less);
    std::map<int, int> model;
    std::mt19937 rng(9);
    for (int step = 0; step < 4000; ++step) {
      const int k = static_cast<int>(rng() % 500);
      // Budgets of 0 to 11 make some operations fail at various depths of the search and let
      // others finish.
      budget = static_cast<long>(rng() % 12);
      try {
        switch (rng() % 4) {
          case 0:
            m.insert_or_assign(Counted(k), Counted(k));
            // The model changes only after the map call has returned. If that call throws, the
            // model keeps its old state, and the checks below demand the same of the map.
            model[k] = k;
            break;
          case 1:
            if (m.remove(Counted(k)).is_some()) model.erase(k);
            break;
          case 2:
            m.entry(Counted(k)).or_insert(Counted(k));
            model.emplace(k, k);
            break;
          case 3: {
            auto r = m.range(Counted(k), Counted(k + 20));
            for (auto [key, value] : r) ASSERT_EQ(key.v(), value.v());
            break;
          }
        }
      } catch (const ComparisonThrew&) {
      }
      // Turns throwing off before the checks, the removal of entries at the end of the scope and
      // the next step.
      budget = -1;
      ASSERT_EQ(m.len(), model.size());
      if (step % 100 == 0) {
        expect_valid(m);
        auto it = m.begin();
        for (const auto& [mk, mv] : model) {
          ASSERT_EQ(it.key().v(), mk);
          ++it;
        }
      }
    }
    // Keys and values built for an operation that threw must be gone too; a leaked one would make
    // live too large.
    EXPECT_EQ(tally.live, 2 * static_cast<long>(m.len()));
  }
  EXPECT_EQ(tally.live, 0);
  g_tally = nullptr;
}

}  // namespace
