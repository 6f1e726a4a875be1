// kelp/str/str.hpp on its own is enough for the queries that return an
// Option (get, find): this file includes nothing else of the library, so it
// stops compiling if the header leaves Option incomplete again.
#include <gtest/gtest.h>

#include <kelp/str/str.hpp>

namespace {

TEST(StrHeaderAlone, GetAndFindReturnACompleteOption) {
  constexpr kelp::Str s = "héllo";
  static_assert(s.get(0, 1).is_some());
  EXPECT_EQ(s.get(0, 3).unwrap(), kelp::Str("hé"));
  EXPECT_TRUE(s.get(0, 2).is_none());  // inside 'é'
  EXPECT_TRUE(s.get(4, 9).is_none());
  EXPECT_EQ(s.find("llo").unwrap(), 3u);
  EXPECT_EQ(s.find(U'o').expect("an o"), 5u);
  EXPECT_TRUE(s.find(U'z').is_none());
}

}  // namespace
