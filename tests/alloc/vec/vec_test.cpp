// Vec<T>: growth figures, element moves for non-trivial types, the errors,
// and a differential run against std::vector.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::Vec;
using kelp::raw_vec::TryReserveError;

// An element of exactly N bytes, used to see how the first capacity depends on element size.
template <std::size_t N>
struct Bytes {
  unsigned char b[N];
};

// Knows its own address: a bitwise move (realloc, memcpy) leaves `self`
// pointing at the old place. Counts the live objects.
struct Tracked {
  // Shared by all tests in the process. A test that expects an absolute count must reset it or
  // rely on earlier tests having destroyed everything they made.
  static inline int live = 0;
  Tracked* self;
  int value;

  explicit Tracked(int v) : self(this), value(v) { ++live; }
  Tracked(const Tracked& o) : self(this), value(o.check().value) { ++live; }
  // The source remains a live object until its own destructor runs, so a move adds one to the
  // count. The -1 marks it as moved from.
  Tracked(Tracked&& o) noexcept : self(this), value(o.check().value) {
    ++live;
    o.value = -1;
  }
  // Both objects already exist, so neither `live` nor `self` changes; copying `self` would make
  // the next check() abort.
  Tracked& operator=(const Tracked& o) {
    check();
    value = o.check().value;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    check();
    value = o.check().value;
    o.value = -1;
    return *this;
  }
  ~Tracked() {
    check();
    --live;
  }
  // Aborts instead of reporting a test failure, which also works inside the destructor and the
  // noexcept moves. Returning *this lets the constructors verify the source before reading its
  // value.
  const Tracked& check() const {
    if (self != this) std::abort();
    return *this;
  }
  friend bool operator==(const Tracked& a, const Tracked& b) { return a.value == b.value; }
};

template <class V>
std::size_t capacity_after_one_push() {
  Vec<V> v;
  v.push(V{});
  return v.capacity();
}

TEST(Vec, GrowthFigures) {
  // The first allocation depends on element size: 8 slots for one byte, 4 for 16 and for 1024
  // bytes, 1 for 2000.
  EXPECT_EQ(capacity_after_one_push<std::uint8_t>(), 8u);
  EXPECT_EQ(capacity_after_one_push<Bytes<16>>(), 4u);
  EXPECT_EQ(capacity_after_one_push<Bytes<1024>>(), 4u);
  EXPECT_EQ(capacity_after_one_push<Bytes<2000>>(), 1u);
  EXPECT_EQ(capacity_after_one_push<std::string>(), 4u);

  Vec<std::uint8_t> full;
  for (int i = 0; i < 8; ++i) full.push(static_cast<std::uint8_t>(i));
  EXPECT_EQ(full.capacity(), 8u);
  full.push(8);
  EXPECT_EQ(full.capacity(), 16u);

  Vec<std::uint8_t> r;
  r.reserve(100);
  EXPECT_EQ(r.capacity(), 100u);
  Vec<std::uint8_t> ten = Vec<std::uint8_t>::with_capacity(10);
  for (int i = 0; i < 10; ++i) ten.push(0);
  ten.reserve(1);
  // Only 11 slots are needed, but growth takes the larger of that and twice the old capacity, 20.
  EXPECT_EQ(ten.capacity(), 20u);
  ten.reserve_exact(15);
  // The exact form skips the doubling: length 10 plus 15 gives 25.
  EXPECT_EQ(ten.capacity(), 25u);

  // The engine chooses the same capacities for elements it cannot realloc.
  Vec<Tracked> t;
  t.emplace(1);
  EXPECT_EQ(t.capacity(), 4u);
  t.reserve(10);
  // Length 1 plus 10 gives 11, which beats doubling 4 to 8.
  EXPECT_EQ(t.capacity(), 11u);
  t.reserve_exact(20);
  EXPECT_EQ(t.capacity(), 21u);
}

TEST(Vec, NonTrivialElementsAreMovedNotCopiedBitwise) {
  Tracked::live = 0;
  {
    Vec<Tracked> v;
    for (int i = 0; i < 1000; ++i) v.emplace(i);
    EXPECT_EQ(Tracked::live, 1000);
    v.push(v[0]);  // aliasing push into a full vector (capacity 1024 not yet reached)
    // The length starts at 1001, so 23 pushes fill the 1024 slots and the one with i = 23 grows
    // while its argument still refers to the old block.
    for (int i = 0; i < 30; ++i) v.push(v[static_cast<std::size_t>(i)]);  // crosses a growth
    EXPECT_EQ(v.len(), 1031u);
    EXPECT_EQ(v[1000].value, 0);
    EXPECT_EQ(v[1030].value, 29);
    for (const Tracked& t : v) t.check();

    v.insert(0, Tracked(-5));
    v.insert(v.len(), Tracked(-6));
    EXPECT_EQ(v[0].value, -5);
    EXPECT_EQ(v[1].value, 0);
    EXPECT_EQ(v.remove(1).value, 0);
    EXPECT_EQ(v[1].value, 1);
    // This object lives outside v and stays in the live count until the block ends.
    Tracked last = v.remove(v.len() - 1);
    EXPECT_EQ(last.value, -6);
    v.truncate(10);
    v.shrink_to_fit();
    EXPECT_EQ(v.capacity(), 10u);
    for (const Tracked& t : v) t.check();

    Vec<Tracked> copy = v;
    EXPECT_EQ(copy.capacity(), 10u);
    EXPECT_TRUE(copy == v);
    Vec<Tracked> moved = std::move(copy);
    EXPECT_EQ(copy.len(), 0u);
    EXPECT_EQ(moved.len(), 10u);
    // The copy assignment refills the vector, then the move assignment must destroy v's old ten
    // elements. Ten survive in v, plus `last`.
    moved = v;
    v = std::move(moved);
    EXPECT_EQ(Tracked::live, 10 + 1 /* last */);
  }
  // A leaked element would leave the count above zero, one destroyed twice would leave it below.
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Vec, Strings) {
  // Short std::strings point into themselves, long ones to the heap.
  Vec<std::string> v;
  std::vector<std::string> want;
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 39, so strings stored in the object and strings on the heap both
    // occur.
    std::string s(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
    v.push(s);
    want.push_back(s);
  }
  v.insert(3, "inserted");
  want.insert(want.begin() + 3, "inserted");
  // want[7] has to be read before the erase below shifts the later elements down.
  EXPECT_EQ(v.remove(7), want[7]);
  want.erase(want.begin() + 7);
  ASSERT_EQ(v.len(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(v[i], want[i]);
  std::span<const std::string> view = v;
  EXPECT_EQ(view.size(), want.size());
}

TEST(Vec, MatchesStdVectorOnRandomOperations) {
  // The fixed seed gives the same sequence on each run, so a failing step can be reproduced.
  std::mt19937_64 rng(0x6b656c70);
  Vec<std::uint32_t> v;
  std::vector<std::uint32_t> want;
  for (int step = 0; step < 20000; ++step) {
    auto x = static_cast<std::uint32_t>(rng());
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2: v.push(x); want.push_back(x); break;
      case 3: {
        auto p = v.pop();
        // Stops the test on a mismatch, so want.back() below is reached only when want has an
        // element.
        ASSERT_EQ(p.is_some(), !want.empty());
        if (p.is_some()) {
          EXPECT_EQ(*p, want.back());
          want.pop_back();
        }
        break;
      }
      case 4: {
        // The + 1 lets the index equal the length, which inserts at the end, and keeps the modulus
        // above zero for an empty vector.
        std::size_t at = rng() % (want.size() + 1);
        v.insert(at, x);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), x);
        break;
      }
      case 5:
        if (!want.empty()) {
          std::size_t at = rng() % want.size();
          EXPECT_EQ(v.remove(at), want[at]);
          want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 6:
        // Fires on about one step in 400, so the vector has time to grow between truncations.
        if (rng() % 50 == 0) {
          std::size_t n = rng() % (want.size() + 1);
          v.truncate(n);
          want.resize(n);
        }
        break;
      case 7: {
        std::uint32_t items[3] = {x, x + 1, x + 2};
        v.extend_from_slice(items);
        want.insert(want.end(), items, items + 3);
        break;
      }
    }
    ASSERT_EQ(v.len(), want.size());
    ASSERT_GE(v.capacity(), v.len());
  }
  EXPECT_TRUE(std::equal(v.begin(), v.end(), want.begin(), want.end()));
}

TEST(Vec, TryReserveErrors) {
  Vec<std::uint64_t> v{1, 2, 3};
  EXPECT_EQ(v.capacity(), 3u);
  // With 64-bit sizes this asks for 2^61 - 1 more elements. The count of 2^61 + 2 still fits, but
  // its size in bytes does not.
  auto overflow = v.try_reserve(~std::size_t{0} / 8);
  ASSERT_TRUE(overflow.is_err());
  EXPECT_EQ(overflow.error().kind, TryReserveError::Kind::CapacityOverflow);
  EXPECT_EQ(kelp::format("{}", overflow.error()).as_string_view(),
            "memory allocation failed because the computed capacity exceeded the collection's maximum");
  // Here the element count itself overflows when the length 3 is added.
  EXPECT_TRUE(v.try_reserve_exact(~std::size_t{0}).is_err());

  // Within the layout rule but far beyond any memory.
  auto refused = v.try_reserve_exact((std::size_t{1} << 62) / 8);
  ASSERT_TRUE(refused.is_err());
  EXPECT_EQ(refused.error().kind, TryReserveError::Kind::AllocError);
  // The layout covers the whole new block, not just the addition: (2^62 / 8 + 3) * 8 = 2^62 + 24
  // bytes.
  EXPECT_EQ(refused.error().layout, (kelp::alloc::Layout{(std::size_t{1} << 62) + 24, 8}));
  EXPECT_EQ(kelp::format("{}", refused.error()).as_string_view(),
            "memory allocation failed because the memory allocator returned an error");
  EXPECT_EQ(kelp::format("{:?}", refused.error()).as_string_view(),
            "TryReserveError { kind: AllocError { layout: Layout { size: 4611686018427387928, align: 8 (1 << 3) }, "
            "non_exhaustive: () } }");
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_TRUE((v == Vec<std::uint64_t>{1, 2, 3}));

  Tracked::live = 0;
  {
    Vec<Tracked> t;
    t.emplace(7);
    EXPECT_TRUE(t.try_reserve((std::size_t{1} << 62) / sizeof(Tracked)).is_err());
    EXPECT_TRUE(t.try_reserve(~std::size_t{0}).is_err());
    EXPECT_EQ(t.len(), 1u);
    EXPECT_EQ(t[0].check().value, 7);
    EXPECT_TRUE(t.try_reserve(100).is_ok());
    EXPECT_EQ(t.capacity(), 101u);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Each panic leaves the vector as it was.
TEST(Vec, Panics) {
  Vec<std::uint64_t> v{1, 2, 3};
  // 2^60 + 2 elements take 2^63 + 16 bytes, which fits in size_t but exceeds the largest signed
  // size.
  KELP_EXPECT_PANIC(v.reserve(~std::size_t{0} / 16), "capacity overflow");
  KELP_EXPECT_PANIC(v.reserve(~std::size_t{0}), "capacity overflow");
  KELP_EXPECT_PANIC((void)v[3], "index out of bounds: the len is 3 but the index is 3");
  // Inserting at the length is allowed, so 4 is the first index refused; remove already refuses 3.
  KELP_EXPECT_PANIC(v.insert(4, 0), "insertion index (is 4) should be <= len (is 3)");
  KELP_EXPECT_PANIC((void)v.remove(3), "removal index (is 3) should be < len (is 3)");
  ASSERT_EQ(v.len(), 3u);
  EXPECT_EQ(v[0], 1u);
  EXPECT_EQ(v[2], 3u);
  {
    Vec<Tracked> t;
    t.push(Tracked(7));
    KELP_EXPECT_PANIC(t.reserve(~std::size_t{0} / 8), "capacity overflow");
    ASSERT_EQ(t.len(), 1u);
    EXPECT_EQ(t[0].check().value, 7);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// A failed allocation is not a panic: it aborts.
TEST(VecDeathTest, AllocationFailureAborts) {
  Vec<Tracked> t;
  // The byte count assumes a 16-byte Tracked: 2^58 * 16 = 2^62. The statement runs in a child
  // process, so the parent's t stays empty.
  EXPECT_DEATH(t.reserve_exact(std::size_t{1} << 58), "memory allocation of 4611686018427387904 bytes failed");
}

}  // namespace
