// What happens when the allocator refuses a request: a replaceable hook
// reports it, then the process aborts.
//
//   void on_oom(kelp::alloc::Layout layout) { std::fprintf(stderr, "out of memory: %zu bytes\n", layout.size); }
//   void install_hook() { kelp::alloc::set_alloc_error_hook(&on_oom); }
// (example: not a function body)
//
// The default hook writes "memory allocation of {size} bytes failed" to
// standard error (descriptor 2, unbuffered), then, when KELP_BACKTRACE is
// unset or "0", a note on how to get a backtrace. A hook may be called on any
// thread; it should not allocate.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>

namespace kelp::alloc {

using AllocErrorHook = void (*)(Layout layout);

// Replaces the hook; null restores the default one.
KELP_API void set_alloc_error_hook(AllocErrorHook hook) noexcept;

// The report of the default hook. A second call (from the hook itself, or any
// later failure) prints the message and a note that the backtrace is skipped.
KELP_API void default_alloc_error_hook(Layout layout) noexcept;

// Runs the hook (or the default one) and aborts the process.
[[noreturn]] KELP_API void kelp_oom(Layout layout) noexcept;

}  // namespace kelp::alloc

#include <kelp/detail/epilogue.hpp>
