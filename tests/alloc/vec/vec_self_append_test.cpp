// Appending to a Vec from its own elements while it grows: the realloc path
// (trivially copyable elements) and the move-into-a-fresh-block path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

namespace {

using kelp::Vec;

// Heap-allocated std::strings: a copy from a freed one reads freed memory.
std::string long_text(int i) { return "element number " + std::to_string(i) + " with a heap buffer of its own"; }

// Reserves exactly items.size() slots and fills them, so the next append has no spare room and
// must grow. The capacity check guards that precondition; the cases below depend on it.
template <class T>
Vec<T> full_of(const std::vector<T>& items) {
  Vec<T> v = Vec<T>::with_capacity(items.size());
  v.extend_from_slice(std::span<const T>(items.data(), items.size()));
  EXPECT_EQ(v.capacity(), v.len());
  return v;
}

// A length mismatch returns from this helper alone, before the loop could index past the shorter
// side; the calling test carries on.
template <class T>
void expect_same(const Vec<T>& v, const std::vector<T>& want) {
  ASSERT_EQ(v.len(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(v.data()[i], want[i]) << i;
}

TEST(VecSelfAppend, ExtendFromItsOwnSlice) {
  {
    std::vector<std::string> items;
    for (int i = 0; i < 5; ++i) items.push_back(long_text(i));
    Vec<std::string> v = full_of(items);
    // The source is v's own full storage, which the growth from 5 to 10 elements may replace
    // before the copy is done.
    v.extend_from_slice(v);
    std::vector<std::string> want = items;
    want.insert(want.end(), items.begin(), items.end());
    expect_same(v, want);
    // A part of itself from the middle.
    v.extend_from_slice(v.as_span().subspan(3, 4));
    // Copied out first because std::vector::insert does not accept a range that points into the
    // vector itself.
    const std::vector<std::string> part(want.begin() + 3, want.begin() + 7);
    want.insert(want.end(), part.begin(), part.end());
    expect_same(v, want);
  }
  {
    std::vector<std::uint64_t> items = {1, 2, 3, 4, 5, 6, 7};
    Vec<std::uint64_t> v = full_of(items);
    v.extend_from_slice(v);
    // The vector holds 14 elements here and positions 1 and 2 are 2 and 3, hence the last two
    // expected values.
    v.extend_from_slice(v.as_span().subspan(1, 2));
    expect_same(v, {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 2, 3});
  }
  {
    std::vector<std::uint8_t> items(100, 0);
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<std::uint8_t>(i);
    Vec<std::uint8_t> v = full_of(items);
    // Each round doubles the length: 100, 200, 400, 800, 1600. The pattern keeps its period of 100
    // throughout.
    for (int round = 0; round < 4; ++round) v.extend_from_slice(v);
    ASSERT_EQ(v.len(), 1600u);
    for (std::size_t i = 0; i < v.len(); ++i) ASSERT_EQ(v[i], i % 100) << i;
  }
}

TEST(VecSelfAppend, PushAndInsertOfItsOwnElementWhileGrowing) {
  std::vector<std::string> items;
  for (int i = 0; i < 4; ++i) items.push_back(long_text(i));
  std::vector<std::string> want = items;

  Vec<std::string> v = full_of(items);
  v.push(v[0]);  // full: the push grows
  want.push_back(want[0]);
  expect_same(v, want);

  Vec<std::string> w = full_of(items);
  // The moved-from w[1] has an unspecified value, so only the length and the new element are
  // checked.
  w.push(std::move(w[1]));
  ASSERT_EQ(w.len(), 5u);
  EXPECT_EQ(w[4], items[1]);

  Vec<std::string> e = full_of(items);
  e.emplace(e[2]);
  EXPECT_EQ(e[4], items[2]);

  Vec<std::string> ins = full_of(items);
  // The source lies behind the insertion point, so making room moves it as well; the value
  // expected is the one from before the shift.
  ins.insert(1, ins[3]);
  std::vector<std::string> want_ins = items;
  want_ins.insert(want_ins.begin() + 1, items[3]);
  expect_same(ins, want_ins);

  // The library's own String, which is not trivially copyable either.
  Vec<kelp::String> k;
  k.push(kelp::String::from("a kelp String long enough for the heap"));
  while (k.len() < k.capacity()) k.push(k[0]);
  // The loop above has filled k, so this push grows. The final 10 follows from a first capacity of
  // 4: 4 + 1, then doubled.
  k.push(k[0]);
  k.extend_from_slice(k);
  ASSERT_EQ(k.len(), 10u);
  for (const kelp::String& x : k) EXPECT_EQ(x.as_string_view(), "a kelp String long enough for the heap");

  Vec<std::uint32_t> n = full_of(std::vector<std::uint32_t>{9, 8, 7, 6});
  n.push(n[3]);
  // n is 9, 8, 7, 6, 6 at this point, so n[4] is the pushed 6.
  n.insert(0, n[4]);
  expect_same(n, {6, 9, 8, 7, 6, 6});
}

}  // namespace
