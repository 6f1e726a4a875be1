// The raw futex condition variable under kelp::sync::Condvar: one 32-bit
// counter, bumped by every notification (it counts no waiters). A waiter
// reads it while holding the mutex, unlocks, and sleeps while it is
// unchanged; notify_one and notify_all bump it and wake, expanded here.
// wait and wait_timeout are calls into the library.
//
//   using namespace kelp::sys::sync;
//   mutex::futex::Mutex m;
//   condvar::futex::Condvar cv;
//   m.lock();
//   bool woken = cv.wait_timeout(m, kelp::time::Duration::from_millis(1));  // false: timed out
//   m.unlock();
//   cv.notify_one();
//   (void)woken;
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/time/duration.hpp>

namespace kelp::sys::sync::condvar::futex {

using pal::unix::futex::Futex;
using pal::unix::futex::Primitive;

class Condvar {
 public:
  constexpr Condvar() noexcept : futex(0) {}
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;

  // Each makes the wake call, whether or not a thread waits.
  void notify_one() noexcept {
    futex.fetch_add(1, kelp::detail::MemoryOrder::Relaxed);
    (void)pal::unix::futex::futex_wake(&futex);
  }
  void notify_all() noexcept {
    futex.fetch_add(1, kelp::detail::MemoryOrder::Relaxed);
    pal::unix::futex::futex_wake_all(&futex);
  }

  // Unlocks `m` (which the caller holds), sleeps until notified (or woken
  // spuriously), and locks `m` again.
  KELP_API void wait(mutex::futex::Mutex& m) noexcept;
  // The same, for at most `dur`: false when the time ran out.
  KELP_API bool wait_timeout(mutex::futex::Mutex& m, kelp::time::Duration dur);

  // The notification counter; it wraps.
  Futex futex;
};

static_assert(sizeof(Condvar) == 4 && alignof(Condvar) == 4);
static_assert(offsetof(Condvar, futex) == 0);

}  // namespace kelp::sys::sync::condvar::futex

#include <kelp/detail/epilogue.hpp>
