// Option and Result as std::optional / std::expected users reach for them:
// the checked value() (a panic at the caller's line with the error's Debug
// form), value_unchecked(), *, ->, bool, value_or, and the combinators map,
// and_then and or_else over values, void and move-only types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/fmt/num.hpp>  // the Debug form of the integer errors in the panic messages
#include <kelp/result/result.hpp>

#include "support/panic_capture.hpp"

namespace {

// Exercises access to Result and Option values first, then the chaining of further steps on them.
// half() is the shared fallible step: it halves even numbers and returns odd ones as a Failure
// carrying the input, so the code tells which step of a chain failed. Callables that must not run
// either count their calls or report a test failure, and static assertions pin the resulting
// types.
struct Failure {
  int code;
};
// Without a Debug form: the panic carries the message alone.
kelp::Result<int, Failure> half(int v) {
  // Comparing with 0 and not 1 also catches negative odd numbers, whose remainder is -1.
  if (v % 2 != 0) return kelp::Err(Failure{v});
  return v / 2;
}

TEST(ResultValue, AnErrorPanicsAtTheCallerWithTheDebugForm) {
  kelp::Result<std::string, unsigned> e = kelp::Err(255u);
  const auto& ce = e;
  const std::string msg = "called `Result::value()` on an `Err` value: 255";
  // The three calls go through an lvalue, a const lvalue and an rvalue; the rvalue comes last, so
  // nothing reads e after the move.
  KELP_EXPECT_PANIC_HERE((void)e.value(), msg);
  KELP_EXPECT_PANIC_HERE((void)ce.value(), msg);
  KELP_EXPECT_PANIC_HERE((void)std::move(e).value(), msg);
  KELP_EXPECT_PANIC_HERE((void)half(3).value(), "called `Result::value()` on an `Err` value");
  kelp::Result<void, unsigned> v = kelp::Err(7u);
  KELP_EXPECT_PANIC_HERE(v.value(), "called `Result::value()` on an `Err` value: 7");
}

TEST(ResultValue, CheckedAndUncheckedAccessToAValue) {
  kelp::Result<std::string, unsigned> r = std::string("text");
  EXPECT_EQ(r.value(), "text");
  EXPECT_EQ(r.value_unchecked(), "text");
  EXPECT_EQ(*r, "text");
  EXPECT_EQ(r->size(), 4u);
  EXPECT_TRUE(static_cast<bool>(r));
  r.value() += "!";
  *r += "?";
  // Both appends show up here, so value() and the dereference give access to the stored string and
  // not to a copy.
  EXPECT_EQ(std::as_const(r).value(), "text!?");
  std::string moved = std::move(r).value();
  EXPECT_EQ(moved, "text!?");

  kelp::Result<void, unsigned> ok;
  ok.value();
  *ok;
  EXPECT_TRUE(static_cast<bool>(ok));
  EXPECT_FALSE(static_cast<bool>(kelp::Result<void, unsigned>(kelp::Err(1u))));
  EXPECT_FALSE(static_cast<bool>(half(1)));
  if (auto h = half(8)) EXPECT_EQ(*h, 4);
  else ADD_FAILURE();
}

TEST(ResultValue, ValueOrConvertsTheFallbackAndMovesFromAnRvalue) {
  kelp::Result<std::string, int> err = kelp::Err(1);
  EXPECT_EQ(err.value_or("fallback"), "fallback");
  kelp::Result<std::string, int> ok = std::string(40, 'x');
  EXPECT_EQ(ok.value_or("fallback"), std::string(40, 'x'));
  EXPECT_EQ(ok->size(), 40u);  // a copy from an lvalue
  EXPECT_EQ(std::move(ok).value_or("fallback"), std::string(40, 'x'));
  EXPECT_EQ(half(3).value_or(-1), -1);
  EXPECT_EQ(half(6).value_or(-1), 3);
}

TEST(ResultCombinators, MapTransformsTheValueAndKeepsTheError) {
  EXPECT_EQ(half(8).map([](int v) { return std::to_string(v); }).value(), "4");
  // half(5) is an error, so the callable must be skipped: the value type becomes std::string while
  // the Failure with code 5 passes through.
  auto e = half(5).map([](int) -> std::string {
    ADD_FAILURE() << "called on an error";
    return {};
  });
  static_assert(std::is_same_v<decltype(e), kelp::Result<std::string, Failure>>);
  EXPECT_EQ(e.error().code, 5);

  // A void result gives Result<void, E>.
  int seen = 0;
  auto v = half(8).map([&](int x) { seen = x; });
  static_assert(std::is_same_v<decltype(v), kelp::Result<void, Failure>>);
  EXPECT_TRUE(v.is_ok());
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(half(1).map([&](int x) { seen = x; }).error().code, 1);

  // A pointer to member works as with std::invoke; a reference result is
  // held by value.
  kelp::Result<std::string, int> s = std::string("abc");
  auto n = s.map(&std::string::size);
  EXPECT_EQ(*n, 3u);
  // The callable returns a reference to the string inside s, yet the result holds its own string,
  // so the push_back leaves s at "abc".
  auto copy = s.map([](std::string& t) -> std::string& { return t; });
  static_assert(std::is_same_v<decltype(copy), kelp::Result<std::string, int>>);
  copy->push_back('d');
  EXPECT_EQ(*s, "abc");
}

TEST(ResultCombinators, AnRvalueMovesItsValueOrErrorOn) {
  using P = std::unique_ptr<int>;
  kelp::Result<P, std::string> ok = std::make_unique<int>(5);
  auto doubled = std::move(ok).map([](P p) { return *p * 2; });
  EXPECT_EQ(*doubled, 10);
  // The move empties the pointer but not the result, which still counts as a success, so the
  // dereference is valid and finds null.
  EXPECT_EQ(*ok, nullptr);  // moved into the callable

  // Forty characters exceed the inline buffer of the common standard libraries, so the move hands
  // over heap storage and leaves the source empty, which is checked below.
  kelp::Result<P, std::string> err = kelp::Err(std::string(40, 'e'));
  auto still = std::move(err).map([](P p) { return *p; });
  EXPECT_EQ(still.error(), std::string(40, 'e'));
  EXPECT_TRUE(err.error().empty());  // moved, not copied

  kelp::Result<P, std::string> other = std::make_unique<int>(1);
  auto chained = std::move(other).and_then([](P p) -> kelp::Result<P, std::string> {
    *p += 1;
    return p;
  });
  // The first star reaches the unique_ptr in the result, the second the int, which the callable
  // raised from 1 to 2.
  EXPECT_EQ(**chained, 2);
}

TEST(ResultCombinators, AndThenChainsFallibleSteps) {
  // For 12 the steps give 6 and then 3. For 6 the first gives 3, which the second rejects with
  // code 3, and for 7 the first already fails, so the second never runs.
  auto quarter = [](int v) { return half(v).and_then(half); };
  EXPECT_EQ(quarter(12).value(), 3);
  EXPECT_EQ(quarter(6).error().code, 3);  // the second step failed
  EXPECT_EQ(quarter(7).error().code, 7);  // the first step failed
  auto to_text = half(4).and_then([](int v) -> kelp::Result<std::string, Failure> { return std::to_string(v); });
  EXPECT_EQ(*to_text, "2");

  kelp::Result<void, Failure> done;
  int calls = 0;
  // A void success has no value to hand over, so the callable takes no arguments.
  auto next = done.and_then([&]() -> kelp::Result<int, Failure> { return ++calls; });
  EXPECT_EQ(*next, 1);
  kelp::Result<void, Failure> failed = kelp::Err(Failure{9});
  EXPECT_EQ(failed.and_then([&]() -> kelp::Result<int, Failure> { return ++calls; }).error().code, 9);
  EXPECT_EQ(failed.map([&] { return ++calls; }).error().code, 9);
  EXPECT_EQ(done.map([&] { return ++calls; }).value(), 2);
  // The two successful chains raised the counter to 1 and then 2; the two on the failed result
  // must not have touched it.
  EXPECT_EQ(calls, 2);
}

TEST(ResultCombinators, OrElseRecoversAndMayChangeTheErrorType) {
  // The handler returns a whole result, so it can recover or fail again: code 5 becomes the value
  // -5, while 101 is above 100 and stays an error.
  auto recover = [](Failure f) -> kelp::Result<int, Failure> {
    if (f.code > 100) return kelp::Err(f);
    return -f.code;
  };
  EXPECT_EQ(half(8).or_else(recover).value(), 4);
  EXPECT_EQ(half(5).or_else(recover).value(), -5);
  kelp::Result<int, Failure> big = kelp::Err(Failure{101});
  EXPECT_EQ(big.or_else(recover).error().code, 101);

  auto described = half(3).or_else([](Failure f) -> kelp::Result<int, std::string> {
    return kelp::Err("odd: " + std::to_string(f.code));
  });
  EXPECT_EQ(described.error(), "odd: 3");

  kelp::Result<void, Failure> failed = kelp::Err(Failure{2});
  auto text = failed.or_else([](const Failure& f) -> kelp::Result<void, std::string> {
    return kelp::Err(std::to_string(f.code));
  });
  EXPECT_EQ(text.error(), "2");
  // The error type changes from Failure to int even though the handler is not called, so a success
  // has to be carried over into the new result type.
  auto untouched = kelp::Result<void, Failure>().or_else([](Failure) -> kelp::Result<void, int> {
    ADD_FAILURE() << "called on success";
    return {};
  });
  EXPECT_TRUE(untouched.is_ok());
}

TEST(ResultCombinators, WorkInConstantExpressions) {
  // map turns 20 into 21, and and_then passes that 21 on as the error, so a successful start ends
  // as a failure.
  constexpr auto r = kelp::Result<int, int>(20).map([](int v) { return v + 1; }).and_then(
      [](int v) -> kelp::Result<int, int> { return kelp::Err(v); });
  static_assert(r.is_err() && r.error() == 21);
  // The error 2 is recovered as the value 2 * 3 = 6, while the error type changes from int to
  // char.
  static_assert(kelp::Result<int, int>(kelp::Err(2)).or_else([](int e) -> kelp::Result<int, char> {
    return e * 3;
  }).value() == 6);
}

TEST(OptionValue, AbsencePanicsAtTheCaller) {
  kelp::Option<std::string> none;
  const auto& cnone = none;
  const std::string msg = "called `Option::value()` on a `None` value";
  KELP_EXPECT_PANIC_HERE((void)none.value(), msg);
  KELP_EXPECT_PANIC_HERE((void)cnone.value(), msg);
  KELP_EXPECT_PANIC_HERE((void)std::move(none).value(), msg);

  kelp::Option<std::string> some = std::string("v");
  some.value() += "w";
  EXPECT_EQ(some.value_unchecked(), "vw");
  EXPECT_EQ(std::move(some).value(), "vw");
}

TEST(OptionCombinators, ValueOrMapAndThenOrElse) {
  kelp::Option<std::string> none;
  kelp::Option<std::string> some = std::string("abc");
  EXPECT_EQ(none.value_or("x"), "x");
  EXPECT_EQ(some.value_or("x"), "abc");

  auto len = some.map(&std::string::size);
  static_assert(std::is_same_v<decltype(len), kelp::Option<std::size_t>>);
  EXPECT_EQ(*len, 3u);
  EXPECT_TRUE(none.map(&std::string::size).is_none());

  // None can come from two places: an empty string makes this callable return it, while an absent
  // string means the callable is not run.
  auto first = [](const std::string& s) -> kelp::Option<char> {
    if (s.empty()) return kelp::None;
    return s[0];
  };
  EXPECT_EQ(some.and_then(first).value(), 'a');
  EXPECT_TRUE(kelp::Option<std::string>(std::string()).and_then(first).is_none());
  EXPECT_TRUE(none.and_then(first).is_none());

  int calls = 0;
  // The fallback takes no argument, since absence carries no error. The count of 1 below shows
  // that it ran for none and was skipped for some.
  auto fill = [&]() -> kelp::Option<std::string> {
    ++calls;
    return std::string("filled");
  };
  EXPECT_EQ(none.or_else(fill).value(), "filled");
  EXPECT_EQ(some.or_else(fill).value(), "abc");
  EXPECT_EQ(calls, 1);

  // From an rvalue the value moves into the callable.
  kelp::Option<std::unique_ptr<int>> p = std::make_unique<int>(4);
  EXPECT_EQ(std::move(p).map([](std::unique_ptr<int> q) { return *q + 1; }).value(), 5);
  // As with Result, p still holds a value after the move, namely a null pointer, so it can be
  // dereferenced.
  EXPECT_EQ(*p, nullptr);

  // The fallback 0 differs from the expected 6, so the check fails if the mapped value is lost.
  static_assert(kelp::Option<int>(3).map([](int v) { return v * 2; }).value_or(0) == 6);
  static_assert(kelp::Option<int>().or_else([] { return kelp::Option<int>(9); }).value() == 9);
}

}  // namespace
