// The raw futex mutex under kelp::sync::Mutex: one 32-bit word, 0 unlocked,
// 1 locked, 2 locked with sleepers possible. Locking and unlocking without
// contention are one atomic instruction each, expanded here; only the
// contended halves (lock_contended, wake) are calls into the library. The
// encoding is shared between the two halves and does not change.
//
//   kelp::sys::sync::mutex::futex::Mutex m;
//   m.lock();
//   // ... m.futex is 1, or 2 once another thread waited ...
//   m.unlock();
//   if (m.try_lock()) m.unlock();
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/sys/pal/unix/futex.hpp>

namespace kelp::sys::sync::mutex::futex {

using pal::unix::futex::Futex;
using pal::unix::futex::Primitive;

inline constexpr Primitive UNLOCKED = 0;
// Locked, and no thread sleeps (or is about to sleep) on it.
inline constexpr Primitive LOCKED = 1;
// Locked, and threads may sleep on it: the unlocker wakes one.
inline constexpr Primitive CONTENDED = 2;

class Mutex {
 public:
  constexpr Mutex() noexcept : futex(UNLOCKED) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Takes the lock when it is free.
  bool try_lock() noexcept {
    Primitive expected = UNLOCKED;
    return futex.compare_exchange_strong(expected, LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed);
  }

  void lock() noexcept {
    Primitive expected = UNLOCKED;
    if (!futex.compare_exchange_strong(expected, LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed))
        [[unlikely]]
      lock_contended();
  }

  // The caller holds the lock.
  void unlock() noexcept {
    if (futex.exchange(UNLOCKED, kelp::detail::MemoryOrder::Release) == CONTENDED) [[unlikely]]
      wake();
  }

  // The slow half of lock(): spins while the holder may release soon, then
  // marks the word contended and sleeps until it takes the lock.
  [[gnu::cold]] KELP_API void lock_contended() noexcept;
  // The slow half of unlock(): wakes one sleeper.
  [[gnu::cold]] KELP_API void wake() noexcept;

  // The state word (see the constants above).
  Futex futex;
};

static_assert(sizeof(Mutex) == 4 && alignof(Mutex) == 4);
static_assert(offsetof(Mutex, futex) == 0);

}  // namespace kelp::sys::sync::mutex::futex

#include <kelp/detail/epilogue.hpp>
