// The messages of the core panic entry points: the overflow family, the
// slice range failures, the no-unwind checks of compiled code.
#include <gtest/gtest.h>

#include <string>

#include <kelp/panic/panic.hpp>
#include <kelp/panicking.hpp>

namespace {

// The message a panic of `f` carries, caught with a silent hook.
template <class F>
std::string message_of(F f) {
  // The hook is process-wide state, so it is taken back right after the catch, before any of the
  // returns below.
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  auto r = kelp::panic::catch_unwind(f);
  (void)kelp::panic::take_hook();
  // The two bracketed texts stand for a missing panic and a payload that is not text, so either
  // shows up as a plain mismatch in the caller's comparison.
  if (r.is_ok()) return "<no panic>";
  kelp::Option<kelp::Str> s = r.error().as_str();
  return s.is_some() ? std::string(s->data(), s->len()) : "<not text>";
}

TEST(EntryPoints, OverflowFamily) {
  using Fn = void (*)(const kelp::panic::Location&);
  struct Case {
    Fn f;
    const char* message;
  };
#define KELP_TEST_CASE_(name, message) {[](const kelp::panic::Location& l) { kelp::panicking::panic_const_##name(l); }, message},
  // The list macro applies the case macro to each of its entries. The lambdas capture nothing,
  // which is what lets them convert to the plain function pointer in Case.
  const Case cases[] = {KELP_PANIC_CONST_LIST_(KELP_TEST_CASE_)};
#undef KELP_TEST_CASE_
  // Pins the length of the list, so adding or dropping an entry has to be matched here.
  EXPECT_EQ(sizeof cases / sizeof cases[0], 22u);
  EXPECT_STREQ(cases[0].message, "attempt to add with overflow");
  for (const Case& c : cases) EXPECT_EQ(message_of([&] { c.f(kelp::panic::Location::caller()); }), c.message);
}

TEST(EntryPoints, SliceIndexFail) {
  // The arguments are start, end and length. Here start 5 is past length 4 and also past end 3,
  // and the range error wins. With 3, 2, 4 both bounds fit and the reversed order is reported;
  // with 1, 9, 4 it is the end.
  EXPECT_EQ(message_of([] { kelp::slice::index::slice_index_fail(5, 3, 4); }),
            "range start index 5 out of range for slice of length 4");
  EXPECT_EQ(message_of([] { kelp::slice::index::slice_index_fail(3, 2, 4); }), "slice index starts at 3 but ends at 2");
  EXPECT_EQ(message_of([] { kelp::slice::index::slice_index_fail(1, 9, 4); }),
            "range end index 9 out of range for slice of length 4");
  // The index is passed first and the length second, while the message names them the other way
  // round.
  EXPECT_EQ(message_of([] { kelp::panicking::panic_bounds_check(7, 3); }),
            "index out of bounds: the len is 3 but the index is 7");
  EXPECT_EQ(message_of([] { kelp::panicking::const_panic_fmt(kelp::fmt::Arguments::from_str("const text")); }),
            "const text");
}

TEST(EntryPointsDeath, ChecksOfCompiledCodeDoNotUnwind) {
  // The death test runs the call in a child process and matches its error output. The group with
  // the newline lets further lines stand between the message and the abort notice.
  EXPECT_DEATH(kelp::panicking::panic_null_pointer_dereference(),
               "null pointer dereference occurred\n(.|\n)*thread caused non-unwinding panic. aborting.");
  EXPECT_DEATH(kelp::panicking::panic_invalid_enum_construction(0x2a),
               "trying to construct an enum from an invalid value 0x2a\n(.|\n)*non-unwinding");
  EXPECT_DEATH(kelp::panicking::panic_misaligned_pointer_dereference(8, 0x1003),
               "misaligned pointer dereference: address must be a multiple of 0x8 but is 0x1003\n(.|\n)*non-unwinding");
  EXPECT_DEATH(kelp::panicking::panic_cannot_unwind(),
               "panicked at library/core/src/panicking.cpp:[0-9]+:[0-9]+:\npanic in a function that cannot unwind");
}

}  // namespace
