/*
 * Checks how a view over bytes that may hold encoded surrogates is shown and cut. The helpers W
 * and S turn plain byte vectors into such views and formatted output into comparable strings. One
 * test covers rendering and conversion to text, the other the order and wording of the range
 * checks in slice.
 */
#include <gtest/gtest.h>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/wtf8/wtf8.hpp>
#include <kelp/wtf8/wtf8_buf.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

#include <string>
#include <vector>

#include "support/panic_capture.hpp"

namespace {

using kelp::wtf8::Wtf8;

Wtf8 W(const std::vector<std::uint8_t>& b) { return Wtf8::from_bytes_unchecked(b); }
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(Wtf8, Display) {
  // ED A0 80 encodes U+D800, a surrogate with no partner.
  const std::vector<std::uint8_t> lone = {'a', 0xED, 0xA0, 0x80, 'b'};
  // U+DFFF then U+D801: a trail before a lead forms no pair, so each gets its own U+FFFD.
  const std::vector<std::uint8_t> two = {0xED, 0xBF, 0xBF, 0xED, 0xA0, 0x81};
  const std::vector<std::uint8_t> plain = {'h', 0xC3, 0xA9, 0xED, 0x9F, 0xBF};  // U+D7FF is no surrogate
  EXPECT_EQ(S(kelp::format("{}", W(lone))), "a\uFFFDb");
  EXPECT_EQ(S(kelp::format("{}", W(two))), "\uFFFD\uFFFD");
  EXPECT_EQ(S(kelp::format("{}", W(plain))), "hé\uD7FF");
  // Padded only without surrogates.
  EXPECT_EQ(S(kelp::format("{:>5}", W(plain))), "  hé\uD7FF");
  EXPECT_EQ(S(kelp::format("{:>9}", W(lone))), "a\uFFFDb");
  EXPECT_EQ(S(kelp::format("{:>4}", Wtf8::from_str("ab"))), "  ab");
  EXPECT_TRUE(W(lone).as_str().is_none());
  EXPECT_TRUE(W(plain).as_str() == kelp::Some(kelp::Str("hé\uD7FF")));
}

TEST(Wtf8, SliceMessages) {
  const std::vector<std::uint8_t> bytes = {'a', 0xED, 0xA0, 0x80, 'b'};
  Wtf8 w = W(bytes);
  EXPECT_EQ(w.slice(1, 4).len(), 3u);
  KELP_EXPECT_PANIC_HERE((void)w.slice(6, 6), "start byte index 6 is out of bounds for string of length 5");
  KELP_EXPECT_PANIC_HERE((void)w.slice(0, 6), "end byte index 6 is out of bounds for string of length 5");
  KELP_EXPECT_PANIC_HERE((void)w.slice(3, 1), "byte range starts at 3 but ends at 1");
  // Index 3 is also inside the surrogate at bytes 1 to 3, so this fixes that the order check is
  // reported ahead of the boundary check.
  KELP_EXPECT_PANIC_HERE((void)w.slice(2, 4), "byte index 2 is not a code point boundary");
  KELP_EXPECT_PANIC_HERE((void)w.slice(0, 3), "byte index 3 is not a code point boundary");
}

}  // namespace
