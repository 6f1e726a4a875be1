// Result: values, errors, propagation and the unwrap panics.
#include <gtest/gtest.h>

#include <kelp/fmt/num.hpp>  // the Debug form of the integer errors in the panic messages
#include <kelp/result/result.hpp>

#include <string>

#include "support/panic_capture.hpp"

namespace {

// It has no Debug form here, so the unwrap panic expected for it stops at `value`, with no `: 255`
// as the unsigned error gets.
struct Failure {
  int code;
};

kelp::Result<int, Failure> parse(int v) {
  if (v < 0) return kelp::Err(Failure{v});
  return v * 2;
}

kelp::Result<std::string, Failure> twice(int v) {
  // KELP_TRY binds n or returns parse's Failure from twice, although the two value types differ: 4
  // gives "8", while -3 leaves with code -3 before to_string runs.
  KELP_TRY(int n, parse(v));
  return std::to_string(n);
}

kelp::Result<void, Failure> check(int v) {
  // The string is dropped and only an error is passed on, so check(-1) carries code -1.
  KELP_TRY_VOID(twice(v));
  return {};
}

TEST(Result, ValuesErrorsAndPropagation) {
  auto ok = twice(4);
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value(), "8");
  auto err = twice(-3);
  ASSERT_TRUE(err.is_err());
  EXPECT_EQ(err.error().code, -3);
  EXPECT_TRUE(check(1).is_ok());
  EXPECT_EQ(check(-1).error().code, -1);
  EXPECT_EQ(parse(-1).unwrap_or(7), 7);
  static_assert(sizeof(kelp::Result<void, kelp::Str>) == 24);
}

TEST(Result, UnwrapPanics) {
  kelp::Result<int, unsigned> e = kelp::Err(255u);
  KELP_EXPECT_PANIC((void)e.unwrap(), "called `Result::unwrap()` on an `Err` value: 255");
  kelp::Result<int, Failure> f = kelp::Err(Failure{1});
  KELP_EXPECT_PANIC((void)f.unwrap(), "called `Result::unwrap()` on an `Err` value");
  // expect puts the caller's words in place of the "called ..." text and still appends the error.
  KELP_EXPECT_PANIC((void)std::move(e).expect("needed it"), "needed it: 255");
  kelp::Result<int, unsigned> v = 3;
  KELP_EXPECT_PANIC((void)std::move(v).unwrap_err(), "called `Result::unwrap_err()` on an `Ok` value");
}

}  // namespace
