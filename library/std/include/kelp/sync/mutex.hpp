// kelp::sync::Mutex<T>: a value that one thread at a time reaches, through
// the guard that lock() returns; the lock is released when the guard is
// dropped. A guard dropped while its thread panics poisons the mutex: later
// lock() calls still take it but return the guard inside a PoisonError.
// The lock is the futex mutex of <kelp/sys/sync/mutex/futex.hpp>: taking and
// releasing it without contention is one atomic instruction each.
//
//   kelp::sync::Mutex<int> counter(0);
//   {
//     auto guard = counter.lock().unwrap();
//     *guard += 1;
//   }   // unlocked here
//   if (auto r = counter.try_lock(); r.is_ok()) *r.value() += 1;
//   kelp::sync::Mutex<std::pair<int, int>> pair;
//   auto second = kelp::sync::MutexGuard<std::pair<int, int>>::map(pair.lock().unwrap(),
//                                                                  [](auto& p) -> int& { return p.second; });
//   *second = 2;   // still under pair's lock
//   {
//     auto r = counter.lock();   // after a panic in a holder: is_err(), guard inside
//     if (r.is_err()) *std::move(r).unwrap_err().into_inner() = 0;
//   }
//   // MutexLock is the scoped form Clang's -Wthread-safety follows:
//   kelp::sync::MutexLock lock(counter);
//   *lock += 1;
#pragma once
#include <kelp/detail/prologue.hpp>

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <kelp/sync/unit.hpp>

#include <kelp/config.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/panicking.hpp>
#include <kelp/result/result.hpp>
#include <kelp/sync/annotations.hpp>
#include <kelp/sync/detail/guard.hpp>
#include <kelp/sync/poison.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>

namespace kelp::sys::sync::condvar::futex {
class Condvar;
}
namespace kelp::sync::poison::condvar {
class Condvar;
}

namespace kelp::sync::detail {
struct MutexLayout;
}  // namespace kelp::sync::detail

namespace kelp::sync::poison::mutex {

template <class T>
class KELP_CAPABILITY("mutex") Mutex;

// A guard of a part of a Mutex's value (MutexGuard<T>::map).
template <class U>
using MappedMutexGuard = sync::detail::MappedLockGuard<U, sys::sync::mutex::futex::Mutex, sync::detail::MutexMode,
                                                       sync::detail::Poisoning, true>;

// Holds the lock of a Mutex<T> and gives access to its value. Movable; a
// moved-from guard holds nothing. map() makes a guard of a part of the value.
template <class T>
using MutexGuard =
    sync::detail::LockGuard<Mutex, T, sync::detail::MutexMode, sync::detail::Poisoning, MappedMutexGuard>;

// The futex mutex, then the poison flag, then the value.
template <class T = Unit>
class KELP_CAPABILITY("mutex") Mutex {
 public:
  constexpr Mutex() noexcept(std::is_nothrow_default_constructible_v<T>)
    requires std::default_initializable<T>
      : data_() {}
  constexpr explicit Mutex(T value) noexcept(std::is_nothrow_move_constructible_v<T>) : data_(std::move(value)) {}
  template <class... Args>
  constexpr explicit Mutex(std::in_place_t, Args&&... args) : data_(std::forward<Args>(args)...) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the lock is free and takes it. The result is an error,
  // still holding the guard, when the mutex is poisoned.
  LockResult<MutexGuard<T>> lock() noexcept {
    inner_.lock();
    return guard_result();
  }

  // Takes the lock if it is free: WouldBlock when it is held, Poisoned (with
  // the guard) when it was free but is poisoned.
  TryLockResult<MutexGuard<T>> try_lock() noexcept {
    if (!inner_.try_lock()) return kelp::Err(TryLockError<MutexGuard<T>>::would_block());
    MutexGuard<T> g(*this);
    if (poison_.get()) return kelp::Err(TryLockError<MutexGuard<T>>(PoisonError<MutexGuard<T>>(std::move(g))));
    return TryLockResult<MutexGuard<T>>(std::move(g));
  }

  bool is_poisoned() const noexcept { return poison_.get(); }
  void clear_poison() noexcept { poison_.clear(); }

  // The value, moved out; an error (holding the value) when poisoned.
  LockResult<T> into_inner() && {
    if (poison_.get()) return kelp::Err(PoisonError<T>(std::move(data_)));
    return LockResult<T>(std::move(data_));
  }

 private:
  friend MutexGuard<T>;
  friend struct sync::detail::Poisoning;
  friend class condvar::Condvar;
  friend struct sync::detail::MutexLayout;

  LockResult<MutexGuard<T>> guard_result() noexcept {
    // The guard records whether this thread panics already, then the flag
    // decides the kind of result.
    MutexGuard<T> g(*this);
    return detail::map_result(poison_.get(), std::move(g));
  }

  sys::sync::mutex::futex::Mutex inner_;
  Flag poison_;
  T data_;
};

// The scoped form of lock() that Clang's thread-safety analysis follows: it
// acquires the mutex for its scope. A poisoned mutex panics, as
// lock().unwrap() does.
template <class T>
class KELP_SCOPED_CAPABILITY [[nodiscard]] MutexLock {
 public:
  explicit MutexLock(Mutex<T>& m, const panic::Location& loc = panic::Location::caller()) KELP_ACQUIRE(m)
      : guard_(m.lock().unwrap(loc)) {}
  ~MutexLock() KELP_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  T& operator*() noexcept { return *guard_; }
  const T& operator*() const noexcept { return *guard_; }
  T* operator->() noexcept { return guard_.operator->(); }
  const T* operator->() const noexcept { return guard_.operator->(); }

 private:
  MutexGuard<T> guard_;
};

}  // namespace kelp::sync::poison::mutex

namespace kelp::sync::poison {
using mutex::MappedMutexGuard;
using mutex::Mutex;
using mutex::MutexGuard;
using mutex::MutexLock;
}  // namespace kelp::sync::poison

namespace kelp::sync {
using poison::mutex::MappedMutexGuard;
using poison::mutex::Mutex;
using poison::mutex::MutexGuard;
using poison::mutex::MutexLock;

namespace detail {
// The layout of the poisoning mutex: the futex word, the flag, the value.
struct MutexLayout {
  template <class T>
  static constexpr bool check() {
    return offsetof(Mutex<T>, inner_) == 0 && offsetof(Mutex<T>, poison_) == 4 &&
           offsetof(Mutex<T>, data_) == (5 + alignof(T) - 1) / alignof(T) * alignof(T);
  }
};
static_assert(MutexLayout::check<char>() && MutexLayout::check<int>() && MutexLayout::check<long>());
static_assert(sizeof(Mutex<std::uint64_t>) == 16);
}  // namespace detail
}  // namespace kelp::sync

namespace kelp::fmt {

// "Mutex { data: 5, poisoned: false, .. }"; "data: <locked>" while it is
// held.
template <class T>
  requires detail::Supports<T, Kind::Debug>
struct Debug<sync::poison::mutex::Mutex<T>> {
  static Result fmt(const sync::poison::mutex::Mutex<T>& m, Formatter& f) {
    DebugStruct d = f.debug_struct("Mutex");
    auto r = const_cast<sync::poison::mutex::Mutex<T>&>(m).try_lock();
    sync::detail::debug_data(d, r);
    d.field("poisoned", m.is_poisoned());
    return d.finish_non_exhaustive();
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
