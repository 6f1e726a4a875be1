// The unwrap message from a file that includes result.hpp and the error's
// type and nothing of fmt: the error's Debug form must be there all the same
// (built-in types and Option get theirs from result.hpp, class types declare
// theirs with the type), so every file compiles the same failure path. The
// error types here are used as a Result's error in no other file of this
// test, so no other copy of the template can stand in for this one at link
// time.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include <kelp/result/result.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/str.hpp>

#include "support/panic_capture.hpp"

namespace {

TEST(ResultUnwrapMessage, ShowsTheDebugFormOfABuiltInErrorOrAnOption) {
  kelp::Result<int, std::int16_t> n = kelp::Err(std::int16_t{-7});
  KELP_EXPECT_PANIC((void)n.unwrap(), "called `Result::unwrap()` on an `Err` value: -7");
  KELP_EXPECT_PANIC((void)std::move(n).expect("reading the count"), "reading the count: -7");

  kelp::Result<long, char32_t> c = kelp::Err(U'x');
  KELP_EXPECT_PANIC((void)c.value(), "called `Result::value()` on an `Err` value: 'x'");

  kelp::Result<int, kelp::Option<std::int8_t>> o = kelp::Err(kelp::Some(std::int8_t{-1}));
  KELP_EXPECT_PANIC((void)o.unwrap(), "called `Result::unwrap()` on an `Err` value: Some(-1)");

  kelp::Result<void, kelp::Str> s = kelp::Err(kelp::Str("no \"key\""));
  KELP_EXPECT_PANIC(s.unwrap(), "called `Result::unwrap()` on an `Err` value: \"no \\\"key\\\"\"");
}

TEST(ResultUnwrapMessage, ShowsTheDebugFormOfALibraryError) {
  const std::uint8_t bytes[] = {'a', 0xFF};
  auto r = kelp::str::from_utf8(bytes);
  ASSERT_TRUE(r.is_err());
  KELP_EXPECT_PANIC((void)r.unwrap(),
                    "called `Result::unwrap()` on an `Err` value: Utf8Error { valid_up_to: 1, error_len: Some(1) }");
}

}  // namespace
