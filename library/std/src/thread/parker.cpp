// The parker of a thread handle, on a futex word:
//
//   word  meaning    park()                       unpark()
//    0    empty      -> -1, sleep while -1         -> 1
//   -1    parked     (sleeping)                    -> 1, wake the sleeper
//    1    notified   -> 0, return at once          stays 1
//
// Notifications do not accumulate. park() acquires on its successful
// decrement or compare-and-swap, unpark() releases on its swap, so writes
// made before unpark() are visible after park() returns.
#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/rtabort.hpp>
#include <kelp/thread/thread.hpp>

namespace kelp::thread {

namespace futex = sys::pal::unix::futex;

namespace detail {
void unpark_slow(ThreadData* data) noexcept { (void)futex::futex_wake(&data->parker); }
}  // namespace detail

void Thread::park() const noexcept {
  kelp::detail::Atomic<std::uint32_t>& word = inner_->data.parker;
  if (word.fetch_sub(1, kelp::detail::MemoryOrder::Acquire) == detail::PARKER_NOTIFIED) return;
  for (;;) {
    (void)futex::futex_wait(&word, detail::PARKER_PARKED, None);
    std::uint32_t expected = detail::PARKER_NOTIFIED;
    if (word.compare_exchange_strong(expected, detail::PARKER_EMPTY, kelp::detail::MemoryOrder::Acquire,
                                     kelp::detail::MemoryOrder::Relaxed))
      return;
  }
}

void Thread::park_timeout(time::Duration timeout) const noexcept {
  kelp::detail::Atomic<std::uint32_t>& word = inner_->data.parker;
  if (word.fetch_sub(1, kelp::detail::MemoryOrder::Acquire) == detail::PARKER_NOTIFIED) return;
  (void)futex::futex_wait(&word, detail::PARKER_PARKED, timeout);
  (void)word.exchange(detail::PARKER_EMPTY, kelp::detail::MemoryOrder::Acquire);
}

namespace {
// Getting the current handle may panic; a panic while parking cannot be
// recovered from.
struct AbortOnUnwind {
  bool armed = true;
  ~AbortOnUnwind() {
    if (armed) sys::abort_internal_fatal("an irrecoverable error occurred while synchronizing threads");
  }
};
}  // namespace

void park() {
  AbortOnUnwind guard;
  const Thread t = current();
  guard.armed = false;
  t.park();
}

void park_timeout(time::Duration timeout) {
  AbortOnUnwind guard;
  const Thread t = current();
  guard.armed = false;
  t.park_timeout(timeout);
}

void park_timeout_ms(std::uint32_t ms) {
  park_timeout(time::Duration::new_(ms / 1000, (ms % 1000) * 1'000'000u));
}

}  // namespace kelp::thread
