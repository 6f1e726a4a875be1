/*
 * Calls is_whitespace on each value from 0 to 0x10FFFF, surrogates included, and compares the hits
 * with a fixed ascending list, so one missing or one extra code point fails the test.
 */
#include <gtest/gtest.h>

#include <kelp/char_/whitespace.hpp>

#include <vector>

namespace {

// The White_Space code points of Unicode 17.0.0, found by scanning them all.
TEST(IsWhitespace, WholeCodeSpace) {
  std::vector<char32_t> found;
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (kelp::char_::is_whitespace(c)) found.push_back(c);
  const std::vector<char32_t> want = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  EXPECT_EQ(found, want);
}

}  // namespace
