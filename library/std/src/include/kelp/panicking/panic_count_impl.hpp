// The updates of the panic counts, for the panic machinery (and the tests
// of what reads them); not exported.
//
//   using namespace kelp::panicking::panic_count;
//   if (increase(true) == IncreaseResult::Continue) { /* run the hook */ finished_panic_hook(); }
//   decrease();   // the panic was caught
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/panicking/panic_count.hpp>

namespace kelp::panicking::panic_count {

// What a starting panic must do.
enum class IncreaseResult : std::uint8_t {
  // Counted on this thread: go on (run the hook, unwind).
  Continue,
  // The always-abort flag is set: abort without running the hook.
  AlwaysAbort,
  // The panic hook of this thread panicked: abort.
  PanicInHook,
};

// The per-thread state, in thread-local storage.
struct ThreadPanicCount {
  std::size_t count;
  bool in_hook;
};

// Counts a panic that starts: the global count always; this thread's count
// unless the result is AlwaysAbort or PanicInHook. `run_hook` says whether
// the hook runs for it (in_hook until finished_panic_hook).
IncreaseResult increase(bool run_hook) noexcept;
// A panic was caught on this thread.
void decrease() noexcept;
// The hook of the current panic returned.
void finished_panic_hook() noexcept;
// This thread's count.
std::size_t get_count() noexcept;
// Makes every later panic abort (a forked child); never cleared.
void set_always_abort() noexcept;

}  // namespace kelp::panicking::panic_count

#include <kelp/detail/epilogue.hpp>
