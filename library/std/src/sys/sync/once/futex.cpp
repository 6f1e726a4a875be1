// The slow paths of one-time initialisation on its futex word.
#include <kelp/fmt/builders.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sync/lazy_lock.hpp>
#include <kelp/sync/once.hpp>
#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/sync/once/futex.hpp>

namespace kelp::sys::sync::once::futex {

namespace {

[[noreturn]] void panic_poisoned(const panic::Location& loc) {
  panicking::panic("Once instance has previously been poisoned", loc);
}

// Stores the final state when dropped (poisoned unless the initialiser
// returned) and wakes every sleeper if one queued.
struct CompletionGuard {
  Futex& word;
  Primitive set_state_on_drop_to;
  // One exchange publishes the final state and clears QUEUED, returning the old bit to show
  // whether anyone needs waking. Release pairs with the Acquire loads in call and wait, so whoever
  // sees COMPLETE also sees the initialiser's writes.
  ~CompletionGuard() {
    if (word.exchange(set_state_on_drop_to, kelp::detail::MemoryOrder::Release) & QUEUED)
      pal::unix::futex::futex_wake_all(&word);
  }
};

}  // namespace

// Runs init in the one thread that moves the state to RUNNING; the others sleep and look again. A
// weak exchange that fails reloads s, so continue judges the fresh value.
void Once::call(bool ignore_poisoning, void* context, InitFn init, const panic::Location& loc) {
  Primitive s = state.load(kelp::detail::MemoryOrder::Acquire);
  for (;;) {
    const Primitive q = s & QUEUED;
    switch (s & STATE_MASK) {
      case COMPLETE:
        return;
      case POISONED:
        if (!ignore_poisoning) panic_poisoned(loc);
        [[fallthrough]];
      case INCOMPLETE: {
        const bool was_poisoned = (s & STATE_MASK) == POISONED;
        // q keeps the QUEUED bit of threads already asleep in wait, which may queue before any
        // initialiser starts. Dropping it would leave them unwoken.
        if (!state.compare_exchange_weak(s, q | RUNNING, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Acquire))
          continue;
        // Starts as POISONED, so if init unwinds, the destructor records the failure; only a
        // normal return replaces the value.
        CompletionGuard guard{state, POISONED};
        kelp::sync::OnceState once_state(was_poisoned);
        init(context, once_state);
        guard.set_state_on_drop_to = once_state.state_to_store();
        return;
      }
      default: {  // RUNNING
        if (q == 0) {
          if (!state.compare_exchange_weak(s, RUNNING | QUEUED, kelp::detail::MemoryOrder::Acquire,
                                           kelp::detail::MemoryOrder::Acquire))
            continue;
          s = RUNNING | QUEUED;
        }
        (void)pal::unix::futex::futex_wait(&state, s, None);
        // A wake-up proves nothing by itself: the state may be COMPLETE, POISONED or RUNNING
        // again, so the loop decides anew.
        s = state.load(kelp::detail::MemoryOrder::Acquire);
      }
    }
  }
}

// Never runs the initialiser: it sleeps through INCOMPLETE as well, and through POISONED when that
// is ignored, until another thread completes.
void Once::wait(bool ignore_poisoning, const panic::Location& loc) {
  Primitive s = state.load(kelp::detail::MemoryOrder::Acquire);
  while ((s & STATE_MASK) != COMPLETE) {
    if ((s & STATE_MASK) == POISONED && !ignore_poisoning) panic_poisoned(loc);
    if ((s & QUEUED) == 0) {
      if (!state.compare_exchange_weak(s, s | QUEUED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Acquire))
        continue;
      // The sleep compares the word with s, so s must include the bit just set or it would return
      // at once.
      s |= QUEUED;
    }
    (void)pal::unix::futex::futex_wait(&state, s, None);
    s = state.load(kelp::detail::MemoryOrder::Acquire);
  }
}

}  // namespace kelp::sys::sync::once::futex

namespace kelp::sync::detail {

fmt::Result debug_once(const void*, fmt::Formatter& f) { return f.debug_struct("Once").finish_non_exhaustive(); }

fmt::Result debug_once_state(const void* value, fmt::Formatter& f) {
  const bool poisoned = static_cast<const OnceState*>(value)->is_poisoned();
  return f.debug_struct("OnceState").field("poisoned", poisoned).finish();
}

}  // namespace kelp::sync::detail

namespace kelp::sync::lazy_lock {
void panic_poisoned(const panic::Location& loc) {
  panicking::panic("LazyLock instance has previously been poisoned", loc);
}
}  // namespace kelp::sync::lazy_lock
