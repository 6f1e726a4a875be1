/*
 * Holds threads back until the configured number have arrived and then lets them all go, and
 * supplies out-of-line panic and debug text for the sync types.
 */
#include <kelp/fmt/builders.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sync/barrier.hpp>
#include <kelp/sync/reentrant_lock.hpp>

namespace kelp::sync {

BarrierWaitResult Barrier::wait() {
  lock_.lock();
  // Saved under the lock and compared after each wakeup, so a spurious wakeup goes back to waiting
  // and a new round already counting can't hold this thread. With num_threads_ at 0 or 1 the first
  // caller leads at once.
  const std::size_t generation = generation_id_;
  ++count_;
  bool leader = false;
  if (count_ < num_threads_) {
    while (generation == generation_id_) cvar_.wait(lock_);
  } else {
    count_ = 0;
    ++generation_id_;
    cvar_.notify_all();
    leader = true;
  }
  lock_.unlock();
  return BarrierWaitResult(leader);
}

namespace reentrant_lock {
void panic_count_overflow(const panic::Location& loc) { panicking::panic("lock count overflow in reentrant mutex", loc); }
}  // namespace reentrant_lock

namespace detail {
fmt::Result debug_barrier(const void*, fmt::Formatter& f) { return f.debug_struct("Barrier").finish_non_exhaustive(); }
fmt::Result debug_barrier_wait_result(const void* value, fmt::Formatter& f) {
  const bool leader = static_cast<const BarrierWaitResult*>(value)->is_leader();
  return f.debug_struct("BarrierWaitResult").field("is_leader", leader).finish();
}
}  // namespace detail

}  // namespace kelp::sync
