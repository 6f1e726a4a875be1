#include <kelp/panicking.hpp>
#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/sync/rwlock/futex.hpp>
#include <kelp/sys/sync/spin.hpp>

namespace kelp::sys::sync::rwlock::futex {

namespace {

// A woken reader may join readers that hold the lock even while a writer
// waits; it still stays out while other readers sleep.
constexpr bool is_read_lockable_after_wakeup(Primitive s) noexcept {
  const Primitive count = s & MASK;
  return count >= 1 && count < MAX_READERS && !has_readers_waiting(s);
}

// Readers spin while the lock is write-locked and nobody sleeps.
Primitive spin_read(const Futex& state) noexcept {
  return sync::spin(state, [](Primitive s) { return s == WRITE_LOCKED; });
}

// Writers spin while the lock is held and no writer sleeps.
Primitive spin_write(const Futex& state) noexcept {
  return sync::spin(state, [](Primitive s) { return !is_unlocked(s) && !has_writers_waiting(s); });
}

bool wake_writer(RwLock& l) noexcept {
  l.writer_notify.fetch_add(1, kelp::detail::MemoryOrder::Release);
  return pal::unix::futex::futex_wake(&l.writer_notify);
}

}  // namespace

void RwLock::read_contended() {
  Primitive s = spin_read(state);
  bool has_slept = false;
  for (;;) {
    if (is_read_lockable(s) || (has_slept && is_read_lockable_after_wakeup(s))) {
      if (state.compare_exchange_weak(s, s + READ_LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed))
        return;
      continue;
    }
    if ((s & MASK) == MAX_READERS) panicking::panic("too many active read locks on RwLock");
    if (!has_readers_waiting(s)) {
      if (!state.compare_exchange_weak(s, s | READERS_WAITING, kelp::detail::MemoryOrder::Relaxed,
                                       kelp::detail::MemoryOrder::Relaxed))
        continue;
      s |= READERS_WAITING;
    }
    (void)pal::unix::futex::futex_wait(&state, s, kelp::None);
    s = spin_read(state);
    has_slept = true;
  }
}

void RwLock::write_contended() noexcept {
  Primitive s = spin_write(state);
  // Once this writer has slept it may not be the only one waiting: it keeps
  // the writers-waiting bit when it takes the lock.
  Primitive extra = 0;
  for (;;) {
    if (is_unlocked(s)) {
      if (state.compare_exchange_weak(s, s | WRITE_LOCKED | extra, kelp::detail::MemoryOrder::Acquire,
                                      kelp::detail::MemoryOrder::Relaxed))
        return;
      continue;
    }
    if (!has_writers_waiting(s)) {
      if (!state.compare_exchange_weak(s, s | WRITERS_WAITING, kelp::detail::MemoryOrder::Relaxed,
                                       kelp::detail::MemoryOrder::Relaxed))
        continue;
    }
    extra = WRITERS_WAITING;
    // The counter first, then the state: a wake-up that clears the bit after
    // this read of the state has bumped the counter after it too, so the
    // sleep below returns at once.
    const Primitive seq = writer_notify.load(kelp::detail::MemoryOrder::Acquire);
    s = state.load(kelp::detail::MemoryOrder::Relaxed);
    if (is_unlocked(s) || !has_writers_waiting(s)) continue;
    (void)pal::unix::futex::futex_wait(&writer_notify, seq, kelp::None);
    s = spin_write(state);
  }
}

void RwLock::wake_writer_or_readers(Primitive s) {
  if (!is_unlocked(s)) panicking::panic("assertion failed: is_unlocked(state)");
  // Only writers wait: wake one.
  if (s == WRITERS_WAITING) {
    if (state.compare_exchange_strong(s, 0, kelp::detail::MemoryOrder::Relaxed, kelp::detail::MemoryOrder::Relaxed)) {
      (void)wake_writer(*this);
      return;
    }
  }
  // Both wait: a writer first; the readers stay asleep unless no writer was.
  if (s == (READERS_WAITING | WRITERS_WAITING)) {
    if (!state.compare_exchange_strong(s, READERS_WAITING, kelp::detail::MemoryOrder::Relaxed, kelp::detail::MemoryOrder::Relaxed))
      return;
    if (wake_writer(*this)) return;
    s = READERS_WAITING;
  }
  // Only readers wait: wake them all.
  if (s == READERS_WAITING) {
    if (state.compare_exchange_strong(s, 0, kelp::detail::MemoryOrder::Relaxed, kelp::detail::MemoryOrder::Relaxed))
      pal::unix::futex::futex_wake_all(&state);
  }
}

}  // namespace kelp::sys::sync::rwlock::futex
