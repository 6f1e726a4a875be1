// Sleeping on a futex word, expanded inline at every place the library
// blocks (the locks' slow paths, the condition variable, one-time
// initialisation, thread parking).
//
//   using kelp::sys::pal::unix::futex::futex_wait;
//   while (word.load(kelp::detail::MemoryOrder::Acquire) == 0)
//     futex_wait(&word, 0, kelp::None);              // until woken
//   bool woken = futex_wait(&word, 0, kelp::Some(Duration::from_millis(10)));
//   // false only when the 10 ms passed
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <linux/futex.h>
#include <time.h>

#include <cerrno>
#include <climits>

#include <kelp/option/option.hpp>
#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/time/duration.hpp>

namespace kelp::sys::pal::unix::futex {

// The operations, each on a process-private word.
inline constexpr int FUTEX_WAIT_BITSET_PRIVATE_OP = FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG;
inline constexpr int FUTEX_WAKE_PRIVATE_OP = FUTEX_WAKE | FUTEX_PRIVATE_FLAG;
static_assert(FUTEX_WAIT_BITSET_PRIVATE_OP == 0x89 && FUTEX_WAKE_PRIVATE_OP == 0x81);
inline constexpr Primitive FUTEX_BITSET_ANY = FUTEX_BITSET_MATCH_ANY;
static_assert(FUTEX_BITSET_ANY == 0xFFFFFFFFu);
// futex_wake_all's count: every sleeper.
inline constexpr Primitive FUTEX_WAKE_ALL_COUNT = INT_MAX;

// Sleeps while `*word` equals `expected`, at most `timeout` (relative) when
// one is given. Returns false only when the time-out expired; a wake-up, a
// changed word and any other failure of the call return true (the caller
// looks at the word again). An interrupted sleep goes on towards the same
// deadline. A time-out whose deadline does not fit the clock waits without
// one.
inline bool futex_wait(const Futex* word, Primitive expected, Option<kelp::time::Duration> timeout) {
  using time::Timespec;
  // The bitset operation takes an absolute CLOCK_MONOTONIC deadline, computed
  // once so that an interrupted sleep does not start its time again.
  Option<Timespec> deadline;
  if (timeout.is_some()) deadline = Timespec::now(CLOCK_MONOTONIC).checked_add_duration(*timeout);
  struct timespec ts;
  const struct timespec* ts_ptr = nullptr;
  if (deadline.is_some()) {
    ts.tv_sec = static_cast<time_t>(deadline->tv_sec);
    ts.tv_nsec = static_cast<long>(deadline->tv_nsec);
    ts_ptr = &ts;
  }
  // The kernel only reads the word; the call takes a plain pointer.
  auto* raw = const_cast<Primitive*>(reinterpret_cast<const Primitive*>(word));
  for (;;) {
    if (word->load(kelp::detail::MemoryOrder::Relaxed) != expected) return true;
    const long r = syscalls().futex(raw, FUTEX_WAIT_BITSET_PRIVATE_OP, expected, ts_ptr, nullptr, FUTEX_BITSET_ANY);
    if (r >= 0) return true;
    const int e = errno;
    if (e == EINTR) continue;
    return e != ETIMEDOUT;
  }
}

}  // namespace kelp::sys::pal::unix::futex

#include <kelp/detail/epilogue.hpp>
