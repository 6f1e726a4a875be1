// kelp::sync::Condvar: waits for a condition on data behind a
// kelp::sync::Mutex. wait() takes the guard, releases the lock while it
// sleeps and gives the guard back (inside a PoisonError when the mutex is
// poisoned); wakeups may be spurious, so wait in a loop or with wait_while.
// The futex condition variable underneath keeps one counter and no waiter
// list: a notification that comes between the unlock and the sleep is not
// lost.
//
//   kelp::sync::Mutex<bool> ready(false);
//   kelp::sync::Condvar cv;
//   // elsewhere: *ready.lock().unwrap() = true; cv.notify_one();
//   *ready.lock().unwrap() = true;
//   auto guard = cv.wait_while(ready.lock().unwrap(), [](bool& r) { return !r; }).unwrap();
//   auto [g, res] = cv.wait_timeout(std::move(guard), kelp::time::Duration::from_millis(1)).unwrap();
//   (void)res.timed_out();
#pragma once
#include <kelp/detail/prologue.hpp>

#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/poison.hpp>
#include <kelp/sync/wait_timeout_result.hpp>
#include <kelp/sys/sync/condvar/futex.hpp>
#include <kelp/time/duration.hpp>
#include <kelp/time/instant.hpp>

namespace kelp::sync::poison::condvar {

class Condvar {
 public:
  constexpr Condvar() noexcept = default;
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;

  // Releases the guard's lock, sleeps until notified (or woken spuriously),
  // and takes the lock again.
  template <class T>
  LockResult<mutex::MutexGuard<T>> wait(mutex::MutexGuard<T> guard) {
    mutex::Mutex<T>* m = guard.checked();
    inner_.wait(m->inner_);
    return detail::map_result(m->poison_.get(), std::move(guard));
  }

  // Waits while `condition(value)` holds; checks it first.
  template <class T, class F>
  LockResult<mutex::MutexGuard<T>> wait_while(mutex::MutexGuard<T> guard, F condition) {
    while (condition(*guard)) {
      auto r = wait(std::move(guard));
      if (r.is_err()) return r;
      guard = std::move(r).value_unchecked();
    }
    return LockResult<mutex::MutexGuard<T>>(std::move(guard));
  }

  // As wait(), for at most `dur`.
  template <class T>
  LockResult<std::pair<mutex::MutexGuard<T>, WaitTimeoutResult>> wait_timeout(mutex::MutexGuard<T> guard,
                                                                             time::Duration dur) {
    mutex::Mutex<T>* m = guard.checked();
    const bool woken = inner_.wait_timeout(m->inner_, dur);
    return detail::map_result(m->poison_.get(), std::pair<mutex::MutexGuard<T>, WaitTimeoutResult>(
                                                    std::move(guard), WaitTimeoutResult(!woken)));
  }

  // As wait_while(), for at most `dur` in all: timed out when the condition
  // still holds once the time is spent.
  template <class T, class F>
  LockResult<std::pair<mutex::MutexGuard<T>, WaitTimeoutResult>> wait_timeout_while(mutex::MutexGuard<T> guard,
                                                                                   time::Duration dur,
                                                                                   F condition) {
    using Pair = std::pair<mutex::MutexGuard<T>, WaitTimeoutResult>;
    const time::Instant start = time::Instant::now();
    for (;;) {
      if (!condition(*guard)) return LockResult<Pair>(Pair(std::move(guard), WaitTimeoutResult(false)));
      const Option<time::Duration> left = dur.checked_sub(start.elapsed());
      if (left.is_none()) return LockResult<Pair>(Pair(std::move(guard), WaitTimeoutResult(true)));
      auto r = wait_timeout(std::move(guard), *left);
      if (r.is_err()) return r;
      guard = std::move(std::move(r).value_unchecked().first);
    }
  }

  // Wakes one waiter; the wake call is made whether or not one waits.
  void notify_one() noexcept { inner_.notify_one(); }
  // Wakes every waiter.
  void notify_all() noexcept { inner_.notify_all(); }

 private:
  sys::sync::condvar::futex::Condvar inner_;
};

static_assert(sizeof(Condvar) == 4);

}  // namespace kelp::sync::poison::condvar

namespace kelp::sync::poison {
using condvar::Condvar;
}
namespace kelp::sync {
using poison::condvar::Condvar;
}

namespace kelp::fmt {
template <>
struct Debug<sync::poison::condvar::Condvar> {
  static Result fmt(const sync::poison::condvar::Condvar&, Formatter& f) {
    return f.debug_struct("Condvar").finish_non_exhaustive();
  }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
