// The panic entry points of the core layer. All diverge; each takes the
// location of its caller. Library code reaches them through short helpers
// and the assertion macros below, which capture the location themselves.
//
//   KELP_ASSERT(index < len);
//   kelp::panicking::panic("capacity overflow");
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

}  // namespace kelp::panicking

// Panics with "assertion failed: <expression>" when `cond` is false.
#define KELP_ASSERT(cond)                                                      \
  ((cond) ? static_cast<void>(0) : ::kelp::panicking::panic("assertion failed: " #cond))

#include <kelp/detail/epilogue.hpp>
