// The panic entry points of the core layer. All diverge; each takes the
// location of its caller. Library code reaches them through short helpers
// and the assertion macros below, which capture the location themselves.
//
//   std::size_t index = 1, len = 4;
//   KELP_ASSERT(index < len);
//   if (len == 0) kelp::panicking::panic("capacity overflow");
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/panic/panic_info.hpp>
#include <kelp/str/str.hpp>

namespace kelp::panicking {

using panic::Location;

// A panic with a formatted message; unwinding allowed.
[[noreturn]] KELP_API void panic_fmt(fmt::Arguments args, const Location& loc = Location::caller());
// A panic with a static message.
[[noreturn]] KELP_API void panic(Str message, const Location& loc = Location::caller());
// A panic that may not unwind; reports a fixed location inside the library.
[[noreturn]] KELP_API void panic_nounwind(Str message);
[[noreturn]] KELP_API void panic_nounwind_nobacktrace(Str message);
[[noreturn]] KELP_API void panic_nounwind_fmt(fmt::Arguments args, bool suppress_backtrace,
                                             const Location& loc = Location::caller());
[[noreturn]] KELP_API void panic_cannot_unwind();
[[noreturn]] KELP_API void panic_in_cleanup();
// "index out of bounds: the len is {} but the index is {}".
[[noreturn]] KELP_API void panic_bounds_check(std::size_t index, std::size_t len,
                                             const Location& loc = Location::caller());

// The comparison a failed two-sided assertion made.
enum class AssertKind : std::uint8_t { Eq, Ne };
// "assertion `left == right` failed\n  left: {:?}\n right: {:?}" (`!=` for
// Ne), both values rendered by their Debug functions. KELP_ASSERT_EQ and
// KELP_ASSERT_NE reach it.
[[noreturn]] KELP_API void assert_failed(AssertKind kind, const void* left, fmt::RenderFn left_debug,
                                        const void* right, fmt::RenderFn right_debug,
                                        const Location& loc = Location::caller());

}  // namespace kelp::panicking

// Panics with "assertion failed: <expression>" when `cond` is false.
#define KELP_ASSERT(cond)                                                      \
  ((cond) ? static_cast<void>(0) : ::kelp::panicking::panic("assertion failed: " #cond))

// Panics with assert_failed unless `left == right` (`left != right`). Both
// operands need fmt::Debug; the expansion uses <kelp/fmt/builders.hpp>.
#define KELP_ASSERT_EQ(left, right) KELP_ASSERT_CMP_(Eq, ==, left, right)
#define KELP_ASSERT_NE(left, right) KELP_ASSERT_CMP_(Ne, !=, left, right)
#define KELP_ASSERT_CMP_(kind, op, left, right)                                                       \
  do {                                                                                                \
    const auto& kelp_assert_l_ = (left);                                                              \
    const auto& kelp_assert_r_ = (right);                                                             \
    if (!(kelp_assert_l_ op kelp_assert_r_))                                                          \
      ::kelp::panicking::assert_failed(                                                               \
          ::kelp::panicking::AssertKind::kind, &kelp_assert_l_,                                       \
          ::kelp::fmt::detail::debug_fn_of<std::remove_cvref_t<decltype(kelp_assert_l_)>>(), &kelp_assert_r_, \
          ::kelp::fmt::detail::debug_fn_of<std::remove_cvref_t<decltype(kelp_assert_r_)>>());         \
  } while (0)

#include <kelp/detail/epilogue.hpp>
