// The raw futex reader-writer lock under kelp::sync::RwLock: two 32-bit
// words, `state` then `writer_notify`. Bits 0-29 of `state` count the read
// locks, or are all set (0x3FFFFFFF) when write-locked; bit 30 says readers
// sleep on `state`, bit 31 that writers sleep on `writer_notify`, a counter
// bumped each time a writer is to be woken. The uncontended paths are one
// atomic instruction, expanded here; read_contended, write_contended and
// wake_writer_or_readers are calls into the library. The encoding is shared
// between the two halves and does not change.
//
//   kelp::sys::sync::rwlock::futex::RwLock l;
//   l.read();
//   l.read();            // l.state is 2
//   l.read_unlock();
//   l.read_unlock();
//   l.write();           // l.state is 0x3FFFFFFF
//   l.write_unlock();
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/sys/pal/unix/futex.hpp>

namespace kelp::sys::sync::rwlock::futex {

using pal::unix::futex::Futex;
using pal::unix::futex::Primitive;

inline constexpr Primitive READ_LOCKED = 1;
inline constexpr Primitive MASK = (Primitive{1} << 30) - 1;
inline constexpr Primitive WRITE_LOCKED = MASK;
inline constexpr Primitive MAX_READERS = MASK - 1;
inline constexpr Primitive READERS_WAITING = Primitive{1} << 30;
inline constexpr Primitive WRITERS_WAITING = Primitive{1} << 31;
static_assert(MASK == 0x3FFFFFFFu && MAX_READERS == 0x3FFFFFFEu);
static_assert(READERS_WAITING == 0x40000000u && WRITERS_WAITING == 0x80000000u);

constexpr bool is_unlocked(Primitive state) noexcept { return (state & MASK) == 0; }
constexpr bool is_write_locked(Primitive state) noexcept { return (state & MASK) == WRITE_LOCKED; }
constexpr bool has_readers_waiting(Primitive state) noexcept { return (state & READERS_WAITING) != 0; }
constexpr bool has_writers_waiting(Primitive state) noexcept { return (state & WRITERS_WAITING) != 0; }
// Not write-locked, room for one more reader, and nobody waiting (a waiting
// writer keeps new readers out).
constexpr bool is_read_lockable(Primitive state) noexcept {
  return (state & MASK) < MAX_READERS && !has_readers_waiting(state) && !has_writers_waiting(state);
}

class RwLock {
 public:
  constexpr RwLock() noexcept : state(0), writer_notify(0) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  bool try_read() noexcept {
    Primitive s = state.load(kelp::detail::MemoryOrder::Relaxed);
    while (is_read_lockable(s)) {
      if (state.compare_exchange_weak(s, s + READ_LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed))
        return true;
    }
    return false;
  }

  // Panics when 0x3FFFFFFE read locks are held already.
  void read() {
    Primitive s = state.load(kelp::detail::MemoryOrder::Relaxed);
    if (!is_read_lockable(s) ||
        !state.compare_exchange_strong(s, s + READ_LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed))
        [[unlikely]]
      read_contended();
  }

  // The caller holds a read lock.
  void read_unlock() {
    const Primitive s = state.fetch_sub(READ_LOCKED, kelp::detail::MemoryOrder::Release) - READ_LOCKED;
    // The last reader left while writers wait (readers may wait too).
    if ((s & ~READERS_WAITING) == WRITERS_WAITING) [[unlikely]]
      wake_writer_or_readers(s);
  }

  bool try_write() noexcept {
    Primitive s = state.load(kelp::detail::MemoryOrder::Relaxed);
    while (is_unlocked(s)) {
      if (state.compare_exchange_weak(s, s + WRITE_LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed))
        return true;
    }
    return false;
  }

  void write() {
    Primitive expected = 0;
    if (!state.compare_exchange_strong(expected, WRITE_LOCKED, kelp::detail::MemoryOrder::Acquire,
                                       kelp::detail::MemoryOrder::Relaxed)) [[unlikely]]
      write_contended();
  }

  // The caller holds the write lock.
  void write_unlock() {
    // The same as adding 0xC0000001: clears the lock, keeps the waiting bits.
    const Primitive s = state.fetch_sub(WRITE_LOCKED, kelp::detail::MemoryOrder::Release) - WRITE_LOCKED;
    if (has_readers_waiting(s) || has_writers_waiting(s)) [[unlikely]]
      wake_writer_or_readers(s);
  }

  // The slow halves. read_contended panics with "too many active read
  // locks on RwLock" when 0x3FFFFFFE read locks are held;
  // wake_writer_or_readers takes the state just after an unlock and panics
  // if it is still locked.
  [[gnu::cold]] KELP_API void read_contended();
  [[gnu::cold]] KELP_API void write_contended() noexcept;
  [[gnu::cold]] KELP_API void wake_writer_or_readers(Primitive state);

  // The words (see the constants above): readers sleep on `state`, writers
  // on `writer_notify`.
  Futex state;
  Futex writer_notify;
};

static_assert(sizeof(RwLock) == 8 && alignof(RwLock) == 4);
static_assert(offsetof(RwLock, state) == 0 && offsetof(RwLock, writer_notify) == 4);

}  // namespace kelp::sys::sync::rwlock::futex

#include <kelp/detail/epilogue.hpp>
