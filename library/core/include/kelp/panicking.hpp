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

// The static string of `args` written through "{}"; a fixed location.
[[noreturn]] KELP_API void const_panic_fmt(fmt::Arguments args);
// The checks compiled code makes; none of them unwinds.
// "null pointer dereference occurred".
[[noreturn]] KELP_API void panic_null_pointer_dereference(const Location& loc = Location::caller());
// "trying to construct an enum from an invalid value {:#x}".
[[noreturn]] KELP_API void panic_invalid_enum_construction(std::uint64_t value,
                                                          const Location& loc = Location::caller());
// "misaligned pointer dereference: address must be a multiple of {:#x} but is {:#x}".
[[noreturn]] KELP_API void panic_misaligned_pointer_dereference(std::size_t required, std::size_t found,
                                                               const Location& loc = Location::caller());

// The overflow and misuse panics of compiled code: each a panic with its
// fixed message ("attempt to add with overflow", ...), at the caller.
#define KELP_PANIC_CONST_LIST_(X)                                                                   \
  X(add_overflow, "attempt to add with overflow")                                                   \
  X(sub_overflow, "attempt to subtract with overflow")                                              \
  X(mul_overflow, "attempt to multiply with overflow")                                              \
  X(div_overflow, "attempt to divide with overflow")                                                \
  X(rem_overflow, "attempt to calculate the remainder with overflow")                               \
  X(neg_overflow, "attempt to negate with overflow")                                                \
  X(shr_overflow, "attempt to shift right with overflow")                                           \
  X(shl_overflow, "attempt to shift left with overflow")                                            \
  X(div_by_zero, "attempt to divide by zero")                                                       \
  X(rem_by_zero, "attempt to calculate the remainder with a divisor of zero")                       \
  X(coroutine_resumed, "coroutine resumed after completion")                                        \
  X(async_fn_resumed, "`async fn` resumed after completion")                                        \
  X(async_gen_fn_resumed, "`async gen fn` resumed after completion")                                \
  X(gen_fn_none, "`gen fn` should just keep returning `None` after completion")                     \
  X(coroutine_resumed_panic, "coroutine resumed after panicking")                                   \
  X(async_fn_resumed_panic, "`async fn` resumed after panicking")                                   \
  X(async_gen_fn_resumed_panic, "`async gen fn` resumed after panicking")                           \
  X(gen_fn_none_panic, "`gen fn` should just keep returning `None` after panicking")                \
  X(coroutine_resumed_drop, "coroutine resumed after async drop")                                   \
  X(async_fn_resumed_drop, "`async fn` resumed after async drop")                                   \
  X(async_gen_fn_resumed_drop, "`async gen fn` resumed after async drop")                           \
  X(gen_fn_none_drop, "`gen fn` resumed after async drop")
#define KELP_PANIC_CONST_DECLARE_(name, message) \
  [[noreturn]] KELP_API void panic_const_##name(const Location& loc = Location::caller());
KELP_PANIC_CONST_LIST_(KELP_PANIC_CONST_DECLARE_)
#undef KELP_PANIC_CONST_DECLARE_

// The comparison a failed two-sided assertion made.
enum class AssertKind : std::uint8_t { Eq, Ne };
// "assertion `left == right` failed\n  left: {:?}\n right: {:?}" (`!=` for
// Ne), both values rendered by their Debug functions. KELP_ASSERT_EQ and
// KELP_ASSERT_NE reach it.
[[noreturn]] KELP_API void assert_failed(AssertKind kind, const void* left, fmt::RenderFn left_debug,
                                        const void* right, fmt::RenderFn right_debug,
                                        const Location& loc = Location::caller());

}  // namespace kelp::panicking

namespace kelp::slice::index {
// A range [start, end) that does not fit a slice of `len`: "range start
// index {} out of range for slice of length {}" when start > len, else
// "slice index starts at {} but ends at {}" when start > end, else "range
// end index {} out of range for slice of length {}".
[[noreturn]] KELP_API void slice_index_fail(std::size_t start, std::size_t end, std::size_t len,
                                           const panic::Location& loc = panic::Location::caller());
}  // namespace kelp::slice::index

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
