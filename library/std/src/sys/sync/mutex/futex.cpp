#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/sys/sync/spin.hpp>

namespace kelp::sys::sync::mutex::futex {

namespace {
Primitive spin_while_locked(const Futex& word) noexcept {
  return sync::spin(word, [](Primitive v) { return v == LOCKED; });
}
}  // namespace

void Mutex::lock_contended() noexcept {
  Primitive s = spin_while_locked(futex);
  // Free after the spin: take it without marking it contended.
  if (s == UNLOCKED) {
    if (futex.compare_exchange_strong(s, LOCKED, kelp::detail::MemoryOrder::Acquire, kelp::detail::MemoryOrder::Relaxed)) return;
  }
  for (;;) {
    // Mark it contended before sleeping. Taking it this way leaves the word
    // at 2, so the matching unlock wakes even if nobody sleeps any more.
    if (s != CONTENDED && futex.exchange(CONTENDED, kelp::detail::MemoryOrder::Acquire) == UNLOCKED) return;
    (void)pal::unix::futex::futex_wait(&futex, CONTENDED, kelp::None);
    s = spin_while_locked(futex);
  }
}

void Mutex::wake() noexcept { (void)pal::unix::futex::futex_wake(&futex); }

}  // namespace kelp::sys::sync::mutex::futex
