// Poisoning: a lock whose guard is dropped while its thread panics is
// marked poisoned, and later acquisitions report it, still handing over the
// guard (the lock is held either way). PoisonError<Guard> carries that
// guard; TryLockError<Guard> is a poisoned lock or one that is held;
// LockResult and TryLockResult are the results of lock and try_lock.
//
// (<kelp/sync/mutex.hpp> shows them on a lock; here the "guard" is a plain
// value.)
//
//   kelp::sync::LockResult<int> r = kelp::Err(kelp::sync::PoisonError<int>(7));
//   int v = r.is_ok() ? *r : std::move(r).unwrap_err().into_inner();   // 7, used anyway
//   (void)v;
#pragma once
#include <kelp/detail/prologue.hpp>

#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/panicking.hpp>
#include <kelp/panicking/panic_count.hpp>
#include <kelp/result/result.hpp>

namespace kelp::sync::detail {
// A guard used after it was moved from.
[[noreturn]] inline void moved_from_guard(const panic::Location& loc = panic::Location::caller()) {
  panicking::panic("lock guard used after it was moved from", loc);
}
}  // namespace kelp::sync::detail

namespace kelp::sync::poison {

// The poison flag of a lock: one byte, read and written without ordering.
class Flag {
 public:
  // What a guard remembers: whether its thread was already panicking when
  // it took the lock.
  struct Guard {
    bool panicking;
  };

  constexpr Flag() noexcept : failed_(false) {}
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  bool get() const noexcept { return failed_.load(kelp::detail::MemoryOrder::Relaxed); }
  void clear() noexcept { failed_.store(false, kelp::detail::MemoryOrder::Relaxed); }

  // At acquisition, with the lock held.
  Guard guard() const noexcept { return Guard{panicking::panicking()}; }
  // At release, before the unlock: a thread that started panicking while it
  // held the lock poisons it.
  void done(Guard g) noexcept {
    if (!g.panicking && panicking::panicking()) failed_.store(true, kelp::detail::MemoryOrder::Relaxed);
  }

 private:
  kelp::detail::Atomic<bool> failed_;
};

static_assert(sizeof(Flag) == 1);

// A lock was poisoned; holds the guard that was acquired anyway.
template <class Guard>
class PoisonError {
 public:
  explicit PoisonError(Guard guard) noexcept(std::is_nothrow_move_constructible_v<Guard>)
      : guard_(std::move(guard)) {}

  Guard into_inner() && noexcept(std::is_nothrow_move_constructible_v<Guard>) { return std::move(guard_); }
  const Guard& get_ref() const noexcept { return guard_; }
  Guard& get_mut() noexcept { return guard_; }

 private:
  Guard guard_;
};

// The error of try_lock: the lock was poisoned (and is now held), or it is
// held by someone else.
template <class Guard>
class TryLockError {
 public:
  // The lock is held elsewhere.
  static TryLockError would_block() noexcept { return TryLockError(); }
  TryLockError(PoisonError<Guard> e) noexcept(std::is_nothrow_move_constructible_v<Guard>)
      : poisoned_(std::move(e)) {}

  bool is_poisoned() const noexcept { return poisoned_.is_some(); }
  bool is_would_block() const noexcept { return poisoned_.is_none(); }
  // The poison error; only when is_poisoned().
  PoisonError<Guard>& poisoned() & noexcept { return *poisoned_; }
  const PoisonError<Guard>& poisoned() const& noexcept { return *poisoned_; }
  PoisonError<Guard> into_poisoned() && { return std::move(*poisoned_); }

 private:
  TryLockError() noexcept = default;
  Option<PoisonError<Guard>> poisoned_;
};

template <class Guard>
using LockResult = Result<Guard, PoisonError<Guard>>;
template <class Guard>
using TryLockResult = Result<Guard, TryLockError<Guard>>;

namespace detail {
// The lock's state as a lock result: the guard, or the guard inside a
// poison error.
template <class Guard>
LockResult<Guard> map_result(bool poisoned, Guard&& guard) {
  if (poisoned) return kelp::Err(PoisonError<Guard>(std::move(guard)));
  return LockResult<Guard>(std::move(guard));
}
}  // namespace detail

}  // namespace kelp::sync::poison

namespace kelp::sync {
using poison::LockResult;
using poison::PoisonError;
using poison::TryLockError;
using poison::TryLockResult;
}  // namespace kelp::sync

namespace kelp::fmt {

template <class Guard>
struct Debug<sync::poison::PoisonError<Guard>> {
  static Result fmt(const sync::poison::PoisonError<Guard>&, Formatter& f) {
    return f.debug_struct("PoisonError").finish_non_exhaustive();
  }
};
template <class Guard>
struct Display<sync::poison::PoisonError<Guard>> {
  static Result fmt(const sync::poison::PoisonError<Guard>&, Formatter& f) {
    return f.pad("poisoned lock: another task failed inside");
  }
};
template <class Guard>
struct Debug<sync::poison::TryLockError<Guard>> {
  static Result fmt(const sync::poison::TryLockError<Guard>& e, Formatter& f) {
    if (e.is_poisoned()) return f.write_str("Poisoned(..)");
    return f.write_str("WouldBlock");
  }
};
template <class Guard>
struct Display<sync::poison::TryLockError<Guard>> {
  static Result fmt(const sync::poison::TryLockError<Guard>& e, Formatter& f) {
    if (e.is_poisoned()) return f.pad("poisoned lock: another task failed inside");
    return f.pad("try_lock failed because the operation would block");
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
