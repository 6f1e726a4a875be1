/*
 * Formats a right-aligned string and an integer through kelp::format.
 */
#include <gtest/gtest.h>
#include <kelp/kelp.hpp>

TEST(Smoke, Basic) {
  EXPECT_EQ(kelp::format("{:>8}|{}|", "ab", 42).as_string_view(), "      ab|42|");
}
