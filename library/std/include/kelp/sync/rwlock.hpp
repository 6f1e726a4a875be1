// kelp::sync::RwLock<T>: a value that many threads may read at once, or one
// thread write, through the guards read() and write() return. A write guard
// dropped while its thread panics poisons the lock (read guards never do);
// later acquisitions still succeed but report it. Writers are preferred:
// once a writer waits, new readers wait behind it. The lock is the futex
// reader-writer lock of <kelp/sys/sync/rwlock/futex.hpp>.
//
//   kelp::sync::RwLock<int> config(1);
//   {
//     auto r1 = config.read().unwrap();
//     auto r2 = config.read().unwrap();   // readers share the lock
//     int sum = *r1 + *r2;
//     (void)sum;
//   }
//   *config.write().unwrap() = 2;
//   kelp::sync::WriteLock w(config);      // the scoped forms Clang's analysis follows
//   *w += 1;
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
#include <kelp/result/result.hpp>
#include <kelp/sync/annotations.hpp>
#include <kelp/sync/detail/guard.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/poison.hpp>
#include <kelp/sys/sync/rwlock/futex.hpp>

namespace kelp::sync::detail {
struct RwLockLayout;
}

namespace kelp::sync::poison::rwlock {

template <class T>
class KELP_CAPABILITY("mutex") RwLock;

// Read and write guards of a part of an RwLock's value
// (RwLockReadGuard<T>::map, RwLockWriteGuard<T>::map).
template <class U>
using MappedRwLockReadGuard = sync::detail::MappedLockGuard<U, sys::sync::rwlock::futex::RwLock,
                                                            sync::detail::ReadMode, sync::detail::NonPoisoning, false>;
template <class U>
using MappedRwLockWriteGuard = sync::detail::MappedLockGuard<U, sys::sync::rwlock::futex::RwLock,
                                                             sync::detail::WriteMode, sync::detail::Poisoning, false>;

// A read lock: shared, const access to the value; it never poisons.
template <class T>
using RwLockReadGuard =
    sync::detail::LockGuard<RwLock, T, sync::detail::ReadMode, sync::detail::NonPoisoning, MappedRwLockReadGuard>;
// The write lock: exclusive access to the value.
template <class T>
using RwLockWriteGuard =
    sync::detail::LockGuard<RwLock, T, sync::detail::WriteMode, sync::detail::Poisoning, MappedRwLockWriteGuard>;

// The futex reader-writer lock, then the poison flag, then the value.
template <class T = Unit>
class KELP_CAPABILITY("mutex") RwLock {
 public:
  constexpr RwLock() noexcept(std::is_nothrow_default_constructible_v<T>)
    requires std::default_initializable<T>
      : data_() {}
  constexpr explicit RwLock(T value) noexcept(std::is_nothrow_move_constructible_v<T>) : data_(std::move(value)) {}
  template <class... Args>
  constexpr explicit RwLock(std::in_place_t, Args&&... args) : data_(std::forward<Args>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  // Shared access; blocks while a writer holds or waits. Panics when
  // 0x3FFFFFFE read locks are held already.
  LockResult<RwLockReadGuard<T>> read() {
    inner_.read();
    return detail::map_result(poison_.get(), RwLockReadGuard<T>(*this));
  }
  TryLockResult<RwLockReadGuard<T>> try_read() noexcept {
    if (!inner_.try_read()) return kelp::Err(TryLockError<RwLockReadGuard<T>>::would_block());
    if (poison_.get())
      return kelp::Err(TryLockError<RwLockReadGuard<T>>(PoisonError<RwLockReadGuard<T>>(RwLockReadGuard<T>(*this))));
    return TryLockResult<RwLockReadGuard<T>>(RwLockReadGuard<T>(*this));
  }

  // Exclusive access.
  LockResult<RwLockWriteGuard<T>> write() noexcept {
    inner_.write();
    RwLockWriteGuard<T> g(*this);
    return detail::map_result(poison_.get(), std::move(g));
  }
  TryLockResult<RwLockWriteGuard<T>> try_write() noexcept {
    if (!inner_.try_write()) return kelp::Err(TryLockError<RwLockWriteGuard<T>>::would_block());
    RwLockWriteGuard<T> g(*this);
    if (poison_.get())
      return kelp::Err(TryLockError<RwLockWriteGuard<T>>(PoisonError<RwLockWriteGuard<T>>(std::move(g))));
    return TryLockResult<RwLockWriteGuard<T>>(std::move(g));
  }

  bool is_poisoned() const noexcept { return poison_.get(); }
  void clear_poison() noexcept { poison_.clear(); }

  LockResult<T> into_inner() && {
    if (poison_.get()) return kelp::Err(PoisonError<T>(std::move(data_)));
    return LockResult<T>(std::move(data_));
  }

 private:
  friend RwLockReadGuard<T>;
  friend RwLockWriteGuard<T>;
  friend struct sync::detail::Poisoning;
  friend struct sync::detail::RwLockLayout;

  sys::sync::rwlock::futex::RwLock inner_;
  Flag poison_;
  T data_;
};

// The scoped forms of read() and write() that Clang's thread-safety
// analysis follows. A poisoned lock panics, as read().unwrap() does.
template <class T>
class KELP_SCOPED_CAPABILITY [[nodiscard]] ReadLock {
 public:
  explicit ReadLock(RwLock<T>& l, const panic::Location& loc = panic::Location::caller()) KELP_ACQUIRE_SHARED(l)
      : guard_(l.read().unwrap(loc)) {}
  ~ReadLock() KELP_RELEASE() {}
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

  const T& operator*() const noexcept { return *guard_; }
  const T* operator->() const noexcept { return guard_.operator->(); }

 private:
  RwLockReadGuard<T> guard_;
};

template <class T>
class KELP_SCOPED_CAPABILITY [[nodiscard]] WriteLock {
 public:
  explicit WriteLock(RwLock<T>& l, const panic::Location& loc = panic::Location::caller()) KELP_ACQUIRE(l)
      : guard_(l.write().unwrap(loc)) {}
  ~WriteLock() KELP_RELEASE() {}
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  T& operator*() noexcept { return *guard_; }
  const T& operator*() const noexcept { return *guard_; }
  T* operator->() noexcept { return guard_.operator->(); }
  const T* operator->() const noexcept { return guard_.operator->(); }

 private:
  RwLockWriteGuard<T> guard_;
};

}  // namespace kelp::sync::poison::rwlock

namespace kelp::sync::poison {
using rwlock::MappedRwLockReadGuard;
using rwlock::MappedRwLockWriteGuard;
using rwlock::ReadLock;
using rwlock::RwLock;
using rwlock::RwLockReadGuard;
using rwlock::RwLockWriteGuard;
using rwlock::WriteLock;
}  // namespace kelp::sync::poison

namespace kelp::sync {
using poison::rwlock::MappedRwLockReadGuard;
using poison::rwlock::MappedRwLockWriteGuard;
using poison::rwlock::ReadLock;
using poison::rwlock::RwLock;
using poison::rwlock::RwLockReadGuard;
using poison::rwlock::RwLockWriteGuard;
using poison::rwlock::WriteLock;

namespace detail {
// The layout of the poisoning reader-writer lock: the two futex words, the
// flag, the value.
struct RwLockLayout {
  template <class T>
  static constexpr bool check() {
    return offsetof(RwLock<T>, inner_) == 0 && offsetof(RwLock<T>, poison_) == 8 &&
           offsetof(RwLock<T>, data_) == (9 + alignof(T) - 1) / alignof(T) * alignof(T);
  }
};
static_assert(RwLockLayout::check<char>() && RwLockLayout::check<int>() && RwLockLayout::check<long>());
}  // namespace detail
}  // namespace kelp::sync

namespace kelp::fmt {

// "RwLock { data: 5, poisoned: false, .. }"; "data: <locked>" while a
// writer holds it.
template <class T>
  requires detail::Supports<T, Kind::Debug>
struct Debug<sync::poison::rwlock::RwLock<T>> {
  static Result fmt(const sync::poison::rwlock::RwLock<T>& l, Formatter& f) {
    DebugStruct d = f.debug_struct("RwLock");
    auto r = const_cast<sync::poison::rwlock::RwLock<T>&>(l).try_read();
    sync::detail::debug_data(d, r);
    d.field("poisoned", l.is_poisoned());
    return d.finish_non_exhaustive();
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
