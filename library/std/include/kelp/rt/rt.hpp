// The runtime's start and end: the entry a program's main goes through,
// the once-only cleanup, and process::exit / process::abort.
//
//   // int main(int argc, char** argv) { return kelp::rt::start(argc, argv, real_main); }
//   auto real_main = [] { return 0; };
//   char* argv[] = {nullptr};
//   int code = kelp::rt::start(0, argv, real_main);   // 0
//
// start() makes sure descriptors 0, 1 and 2 are open, sets SIGPIPE to
// ignored, records the main thread and the arguments, runs the callable so
// that a panic escaping it becomes exit code 101, then flushes standard
// output once. process::exit(code) flushes too; only one thread ever gets
// to the C library's exit (any other that tries blocks), and calling it
// again from an atexit handler is a panic that aborts.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/detail/invoke.hpp>

namespace kelp::rt {

// The program's main function, adapted: returns the exit code.
using MainFn = std::int32_t (*)(void* data);

// SIGPIPE at start, by `sigpipe`: 0 ignored (children get the default
// back), 1 inherited, 2 ignored, 3 default (1 to 3: children keep what they
// inherit). Any other value is a fatal "initialization or cleanup bug".
// Returns the exit code.
KELP_API std::intptr_t lang_start_internal(MainFn main, void* data, std::intptr_t argc, const char* const* argv,
                                           std::uint8_t sigpipe);

// Runs the cleanup (standard output flushed and made unbuffered) at most
// once per process; later calls do nothing.
KELP_API void cleanup();

namespace detail {
template <class F>
std::int32_t call_main(void* data) {
  F& f = *static_cast<F*>(data);
  if constexpr (std::is_void_v<decltype(::kelp::detail::call(f))>) {
    ::kelp::detail::call(f);
    return 0;
  } else {
    return static_cast<std::int32_t>(::kelp::detail::call(f));
  }
}
}  // namespace detail

// The one-line opt-in of a C++ program: lang_start_internal around
// `real_main` (a callable with no argument returning int or nothing).
template <class F>
  requires std::is_invocable_v<std::decay_t<F>&>
int start(int argc, char** argv, F&& real_main, std::uint8_t sigpipe = 0) {
  using D = std::decay_t<F>;
  D fn(static_cast<F&&>(real_main));
  return static_cast<int>(lang_start_internal(&detail::call_main<D>, &fn, argc, argv, sigpipe));
}

}  // namespace kelp::rt

namespace kelp::process {

// Cleans up (once) and exits the process with `code`.
[[noreturn]] KELP_API void exit(std::int32_t code);
// Ends the process at once with SIGABRT: no cleanup, no destructors.
[[noreturn]] KELP_API void abort();

}  // namespace kelp::process

#include <kelp/detail/epilogue.hpp>
