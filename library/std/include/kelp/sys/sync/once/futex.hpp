// The one-time initialisation word behind kelp::sync::Once
// (<kelp/sync/once.hpp>, the front-end).
//
//   kelp::sys::sync::once::futex::Once o;
//   bool done = o.is_completed();   // false
//   (void)done;
//
// One 32-bit futex word whose low two bits hold the state and whose bit 2
// says that some thread sleeps on it:
//
//   bits 0-1  state       meaning
//      0      complete    the initialiser finished (final)
//      1      running     one thread runs the initialiser
//      2      poisoned    an initialiser panicked, or asked for this state
//      3      incomplete  a new Once
//   bit 2 (4) queued      a waiter sleeps on the word
//
//   incomplete --claim--> running --returns--> complete
//                            \----panics / poison()--> poisoned --forced claim--> running
//
// A complete Once is the value 0, so the fast test is one acquire load.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sys/pal/unix/futex.hpp>

namespace kelp::sync {
class OnceState;
}  // namespace kelp::sync

namespace kelp::sys::sync::once::futex {

using pal::unix::futex::Futex;
using pal::unix::futex::Primitive;

inline constexpr Primitive COMPLETE = 0;
inline constexpr Primitive RUNNING = 1;
inline constexpr Primitive POISONED = 2;
inline constexpr Primitive INCOMPLETE = 3;
inline constexpr Primitive STATE_MASK = 0b11;
inline constexpr Primitive QUEUED = 0b100;

// The initialiser as a call through a context pointer.
using InitFn = void (*)(void* context, kelp::sync::OnceState& state);

class Once {
 public:
  constexpr Once() noexcept : state(INCOMPLETE) {}
  // For a Once known to be complete already.
  struct Complete {};
  constexpr explicit Once(Complete) noexcept : state(COMPLETE) {}
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  bool is_completed() const noexcept { return state.load(kelp::detail::MemoryOrder::Acquire) == COMPLETE; }
  // The state bits (relaxed), for owners deciding what to destroy.
  Primitive state_bits() const noexcept { return state.load(kelp::detail::MemoryOrder::Relaxed) & STATE_MASK; }

  // Runs `init(context, state)` unless the Once is complete; sleeps while
  // another thread runs it. A poisoned Once panics with "Once instance has
  // previously been poisoned" at `loc` unless `ignore_poisoning`. An
  // initialiser that unwinds leaves the Once poisoned and wakes every waiter.
  KELP_API void call(bool ignore_poisoning, void* context, InitFn init, const panic::Location& loc);
  // Sleeps until the Once is complete (a poisoned one panics unless
  // `ignore_poisoning`).
  KELP_API void wait(bool ignore_poisoning, const panic::Location& loc);

  Futex state;
};

static_assert(sizeof(Once) == 4 && alignof(Once) == 4);

}  // namespace kelp::sys::sync::once::futex

#include <kelp/detail/epilogue.hpp>
