// String growth, the buffer engine's rule, and String as a sink.
#include <gtest/gtest.h>

#include <kelp/string/errors.hpp>
#include <kelp/string/string.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::String;
using kelp::raw_vec::RawVecInner;
using kelp::raw_vec::TryReserveError;

TEST(String, GrowthFollowsTheEngineRule) {
  String s;
  EXPECT_EQ(s.capacity(), 0u);
  s.push(U'a');
  EXPECT_EQ(s.capacity(), 8u);
  // Seven more bytes fill the 8 exactly, so nothing grows until the ninth byte doubles the
  // capacity to 16.
  s.push_str("bcdefgh");
  EXPECT_EQ(s.capacity(), 8u);
  s.push(U'i');
  EXPECT_EQ(s.capacity(), 16u);

  String r;
  r.reserve(100);
  EXPECT_EQ(r.capacity(), 100u);
  String e;
  e.push_str("0123456789");
  EXPECT_EQ(e.capacity(), 10u);  // required beats doubling 0 and the minimum
  // 11 bytes are needed, and doubling 10 to 20 wins. The exact call after it gives 10 + 25 = 35,
  // not the 40 of doubling.
  e.reserve(1);
  EXPECT_EQ(e.capacity(), 20u);
  e.reserve_exact(25);
  EXPECT_EQ(e.capacity(), 35u);
}

TEST(String, MinimumCapacitiesByElementSize) {
  struct Case {
    std::size_t elem, align, want;
  };
  const Case cases[] = {{1, 1, 8}, {16, 8, 4}, {1024, 8, 4}, {2000, 8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elem);
    RawVecInner v(c.align);
    // Before any allocation the pointer is just the alignment used as an address: non-null and
    // aligned, but not to be read or written.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.ptr()), c.align);
    v.grow_one(c.elem, c.align);
    EXPECT_EQ(v.capacity(c.elem), c.want);
    // The element size and alignment are passed in again on each call and must match those used to
    // grow.
    v.deallocate(c.elem, c.align);
    EXPECT_EQ(v.capacity(c.elem), 0u);
  }
}

TEST(String, CapacityOverflow) {
  RawVecInner v(8);
  TryReserveError err{};
  // With a 64-bit size_t this is 2^60 elements of 8 bytes, 2^63 in all, one byte more than the
  // largest signed size.
  EXPECT_FALSE(v.grow_amortized(0, (~std::size_t{0} >> 1) / 8 + 1, 8, 8, err));
  EXPECT_EQ(err.kind, TryReserveError::Kind::CapacityOverflow);
  // Here the length plus one wraps to 0, so the element count overflows before any size is
  // computed.
  EXPECT_FALSE(v.grow_amortized(~std::size_t{0}, 1, 1, 1, err));
  EXPECT_EQ(err.kind, TryReserveError::Kind::CapacityOverflow);
  EXPECT_EQ(v.capacity(8), 0u);
  String s;
  KELP_EXPECT_PANIC(s.reserve((~std::size_t{0} >> 1) + 1), "capacity overflow");
}

TEST(String, AllocationFailureAborts) {
  RawVecInner v(1);
  TryReserveError err{};
  // Within the layout rule but far beyond any memory.
  EXPECT_FALSE(v.grow_exact(0, std::size_t{1} << 62, 1, 1, err));
  EXPECT_EQ(err.kind, TryReserveError::Kind::AllocError);
  EXPECT_EQ(err.layout.size, std::size_t{1} << 62);
  String s;
  // The reserving form without a result ends the process on allocator failure, so it runs as a
  // death test in a child process.
  EXPECT_DEATH(s.reserve_exact(std::size_t{1} << 62), "memory allocation of 4611686018427387904 bytes failed");
}

TEST(String, CopyMoveAndViews) {
  String a = String::from("héllo");
  String b = a;
  String c = std::move(a);
  EXPECT_EQ(a.len(), 0u);
  EXPECT_EQ(b, c);
  EXPECT_EQ(c.as_string_view(), "héllo");
  b = String::from("x");
  EXPECT_EQ(b.as_str(), kelp::Str("x"));
  // Copy assignment over a String that already holds other text.
  c = b;
  EXPECT_EQ(c, b);
  EXPECT_EQ(String::from("").capacity(), 0u);
}

TEST(String, AsSink) {
  String s = String::from("n=");
  EXPECT_TRUE(kelp::format_to(s, "{}{}", 4, U'✓').is_ok());
  EXPECT_EQ(s.as_string_view(), "n=4✓");
  kelp::string::StringWriter w(s);
  EXPECT_TRUE(w.write_char(U'🦀').is_ok());
  EXPECT_EQ(s.as_string_view(), "n=4✓🦀");
}

}  // namespace
