// The version header against project(VERSION) of the build, which the test
// build passes in as KELP_PROJECT_VERSION_*.
#include <kelp/version.hpp>

#include <gtest/gtest.h>

#include <string_view>

// The macros work in the preprocessor, where users test them.
#if !(KELP_VERSION == KELP_VERSION_MAJOR * 10000 + KELP_VERSION_MINOR * 100 + KELP_VERSION_PATCH)
#error "KELP_VERSION does not combine its parts"
#endif

namespace {

TEST(Version, MatchesTheProjectVersion) {
  EXPECT_EQ(KELP_VERSION_MAJOR, KELP_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(KELP_VERSION_MINOR, KELP_PROJECT_VERSION_MINOR);
  EXPECT_EQ(KELP_VERSION_PATCH, KELP_PROJECT_VERSION_PATCH);
  EXPECT_EQ(std::string_view(KELP_VERSION_STRING), std::string_view(KELP_PROJECT_VERSION));
  // Minor and patch get two decimal digits each in KELP_VERSION; a third
  // would stop the single number from ordering versions.
  static_assert(KELP_VERSION_MINOR < 100 && KELP_VERSION_PATCH < 100);
}

}  // namespace
