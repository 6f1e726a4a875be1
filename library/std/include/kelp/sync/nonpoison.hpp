// The locks without poisoning: kelp::sync::nonpoison::Mutex<T>, RwLock<T>
// and Condvar behave as their kelp::sync namesakes, but a panic while a
// guard is held marks nothing, so lock() returns the guard itself and
// try_lock() fails only with WouldBlock (the lock is held). The library
// uses them where a poisoned state would be of no use, such as the panic
// hook.
//
//   kelp::sync::nonpoison::Mutex<int> m(0);
//   kelp::sync::nonpoison::Condvar cv;
//   {
//     auto g = m.lock();
//     *g += 1;
//     cv.wait_timeout(g, kelp::time::Duration::from_millis(1));   // timed out
//   }
//   auto r = m.try_lock();   // Result<MutexGuard<int>, WouldBlock>
//   if (r.is_ok()) *r.value() += 1;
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
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/sync/annotations.hpp>
#include <kelp/sync/detail/guard.hpp>
#include <kelp/sync/poison.hpp>
#include <kelp/sync/wait_timeout_result.hpp>
#include <kelp/sys/sync/condvar/futex.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/sys/sync/rwlock/futex.hpp>
#include <kelp/time/duration.hpp>
#include <kelp/time/instant.hpp>

namespace kelp::sync::nonpoison {

// try_lock found the lock held. Carries nothing.
struct WouldBlock {
  friend constexpr bool operator==(WouldBlock, WouldBlock) noexcept { return true; }
};

// An Err here carries no guard, unlike the poison error in poison.hpp, so a caller that gets
// WouldBlock holds nothing and has nothing to release.
template <class Guard>
using TryLockResult = Result<Guard, WouldBlock>;

namespace condvar {
// Declared early because Mutex befriends condvar::Condvar by its qualified name, which must
// already be known there.
class Condvar;
}

namespace mutex {

// Declared ahead so that the guard alias can name the template. The default argument Unit stands
// on the definition alone, since it may be given only once.
template <class T>
class KELP_CAPABILITY("mutex") Mutex;

template <class T>
using MutexGuard = sync::detail::LockGuard<Mutex, T, sync::detail::MutexMode, sync::detail::NonPoisoning,
                                           sync::detail::NoMap>;

// The futex mutex, then the value.
template <class T = Unit>
class KELP_CAPABILITY("mutex") Mutex {
 public:
  // Takes part only when T can be default-initialised. The value is value-initialised, so a
  // Mutex<int> starts at 0.
  constexpr Mutex() noexcept(std::is_nothrow_default_constructible_v<T>)
    requires std::default_initializable<T>
      : data_() {}
  constexpr explicit Mutex(T value) noexcept(std::is_nothrow_move_constructible_v<T>) : data_(std::move(value)) {}
  // Builds the value inside the mutex from the arguments, which also serves a T that cannot be
  // moved.
  template <class... Args>
  constexpr explicit Mutex(std::in_place_t, Args&&... args) : data_(std::forward<Args>(args)...) {}
  // Deleting the copy also suppresses the move: guards and waits refer to the mutex where it
  // stands, so it must keep its address.
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // The guard takes over a lock that is already held, so inner_.lock() must come first. From then
  // on the guard's lifetime decides when the mutex is released.
  MutexGuard<T> lock() noexcept {
    inner_.lock();
    return MutexGuard<T>(*this);
  }
  TryLockResult<MutexGuard<T>> try_lock() noexcept {
    // Return before any guard exists; a guard made here would later release a lock this call never
    // took.
    if (!inner_.try_lock()) return kelp::Err(WouldBlock{});
    return TryLockResult<MutexGuard<T>>(MutexGuard<T>(*this));
  }
  // Takes no lock: the caller must own the mutex outright, with no guard alive and no other thread
  // using it. The value left behind is moved-from.
  T into_inner() && noexcept(std::is_nothrow_move_constructible_v<T>) { return std::move(data_); }

 private:
  friend MutexGuard<T>;
  // Condvar passes inner_ itself to the futex wait, which has to release and retake it beneath the
  // guard.
  friend class condvar::Condvar;
  sys::sync::mutex::futex::Mutex inner_;
  T data_;
};

// The scoped form of lock() that Clang's thread-safety analysis follows.
template <class T>
class KELP_SCOPED_CAPABILITY [[nodiscard]] MutexLock {
 public:
  explicit MutexLock(Mutex<T>& m) KELP_ACQUIRE(m) : guard_(m.lock()) {}
  // The body is empty because destroying guard_ releases the lock. The destructor is written out
  // to carry the annotation.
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

// Four bytes of futex word and four of int. A poison flag between them would push the value to
// offset 8 and the size to 12.
static_assert(sizeof(Mutex<int>) == 8);

}  // namespace mutex

namespace rwlock {

template <class T>
class KELP_CAPABILITY("mutex") RwLock;

template <class T>
using RwLockReadGuard = sync::detail::LockGuard<RwLock, T, sync::detail::ReadMode, sync::detail::NonPoisoning,
                                                sync::detail::NoMap>;
template <class T>
using RwLockWriteGuard = sync::detail::LockGuard<RwLock, T, sync::detail::WriteMode, sync::detail::NonPoisoning,
                                                 sync::detail::NoMap>;

// The futex reader-writer lock, then the value.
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

  // Not noexcept, unlike write(), because the futex lock panics when too many read locks are held.
  // New readers queue behind a waiting writer, so a thread that already holds a read guard can
  // deadlock by calling read() again.
  RwLockReadGuard<T> read() {
    inner_.read();
    return RwLockReadGuard<T>(*this);
  }
  TryLockResult<RwLockReadGuard<T>> try_read() noexcept {
    if (!inner_.try_read()) return kelp::Err(WouldBlock{});
    return TryLockResult<RwLockReadGuard<T>>(RwLockReadGuard<T>(*this));
  }
  // Waits until every reader and writer has gone, including the calling thread: calling this with
  // a guard of the same lock still held never returns.
  RwLockWriteGuard<T> write() noexcept {
    inner_.write();
    return RwLockWriteGuard<T>(*this);
  }
  TryLockResult<RwLockWriteGuard<T>> try_write() noexcept {
    if (!inner_.try_write()) return kelp::Err(WouldBlock{});
    return TryLockResult<RwLockWriteGuard<T>>(RwLockWriteGuard<T>(*this));
  }
  T into_inner() && noexcept(std::is_nothrow_move_constructible_v<T>) { return std::move(data_); }

 private:
  friend RwLockReadGuard<T>;
  friend RwLockWriteGuard<T>;
  sys::sync::rwlock::futex::RwLock inner_;
  T data_;
};

template <class T>
class KELP_SCOPED_CAPABILITY [[nodiscard]] ReadLock {
 public:
  explicit ReadLock(RwLock<T>& l) KELP_ACQUIRE_SHARED(l) : guard_(l.read()) {}
  ~ReadLock() KELP_RELEASE() {}
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
  // Const access only, since other readers may be looking at the same value at this moment.
  const T& operator*() const noexcept { return *guard_; }
  const T* operator->() const noexcept { return guard_.operator->(); }

 private:
  RwLockReadGuard<T> guard_;
};

template <class T>
class KELP_SCOPED_CAPABILITY [[nodiscard]] WriteLock {
 public:
  explicit WriteLock(RwLock<T>& l) KELP_ACQUIRE(l) : guard_(l.write()) {}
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

// Two futex words make 8 bytes and the int 4 more. With a poison flag at offset 8 the int would
// move to 12 and the size to 16.
static_assert(sizeof(RwLock<int>) == 12);

}  // namespace rwlock

namespace condvar {

// Waits on a nonpoison::Mutex: the guard stays the caller's and holds the
// lock again when a wait returns.
class Condvar {
 public:
  constexpr Condvar() noexcept = default;
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;

  // Releases the mutex while asleep and holds it again on return, so the guard stays valid but the
  // value may have changed meanwhile. A return does not prove that the awaited change happened;
  // test it again, as wait_while does.
  template <class T>
  void wait(mutex::MutexGuard<T>& guard) noexcept {
    inner_.wait(guard.checked()->inner_);
  }
  // Tests the condition under the lock before the first sleep, so a change made earlier is not
  // missed, and returns once it is false.
  template <class T, class F>
  void wait_while(mutex::MutexGuard<T>& guard, F condition) {
    while (condition(*guard)) wait(guard);
  }
  template <class T>
  WaitTimeoutResult wait_timeout(mutex::MutexGuard<T>& guard, time::Duration dur) {
    // The futex wait reports true when woken, whereas WaitTimeoutResult holds true for a timeout,
    // hence the negation.
    return WaitTimeoutResult(!inner_.wait_timeout(guard.checked()->inner_, dur));
  }
  template <class T, class F>
  WaitTimeoutResult wait_timeout_while(mutex::MutexGuard<T>& guard, time::Duration dur, F condition) {
    // Taken once, so early wake-ups eat into the same time budget instead of restarting it.
    const time::Instant start = time::Instant::now();
    for (;;) {
      // Tested before the clock, so a condition that turned false right at the deadline counts as
      // success, even with a zero duration.
      if (!condition(*guard)) return WaitTimeoutResult(false);
      // With dur at 100 ms and 30 ms gone, the next wait gets 70 ms. Past 100 ms the subtraction
      // yields None and the call reports a timeout.
      const Option<time::Duration> left = dur.checked_sub(start.elapsed());
      if (left.is_none()) return WaitTimeoutResult(true);
      (void)wait_timeout(guard, *left);
    }
  }

  // Change the awaited state under the mutex before notifying; otherwise a waiter that has tested
  // its condition but is not yet asleep can miss the wake-up.
  void notify_one() noexcept { inner_.notify_one(); }
  void notify_all() noexcept { inner_.notify_all(); }

 private:
  sys::sync::condvar::futex::Condvar inner_;
};

}  // namespace condvar

using condvar::Condvar;
using mutex::Mutex;
using mutex::MutexGuard;
using mutex::MutexLock;
using rwlock::ReadLock;
using rwlock::RwLock;
using rwlock::RwLockReadGuard;
using rwlock::RwLockWriteGuard;
using rwlock::WriteLock;

}  // namespace kelp::sync::nonpoison

namespace kelp::fmt {

template <>
struct Debug<sync::nonpoison::WouldBlock> {
  static Result fmt(const sync::nonpoison::WouldBlock&, Formatter& f) { return f.write_str("WouldBlock"); }
};
template <>
struct Display<sync::nonpoison::WouldBlock> {
  static Result fmt(const sync::nonpoison::WouldBlock&, Formatter& f) {
    return f.pad("try_lock failed because the operation would block");
  }
};
template <>
struct Debug<sync::nonpoison::condvar::Condvar> {
  static Result fmt(const sync::nonpoison::condvar::Condvar&, Formatter& f) {
    return f.debug_struct("Condvar").finish_non_exhaustive();
  }
};

// "Mutex { data: 5, .. }"; "data: <locked>" while it is held.
template <class T>
  requires detail::Supports<T, Kind::Debug>
struct Debug<sync::nonpoison::mutex::Mutex<T>> {
  static Result fmt(const sync::nonpoison::mutex::Mutex<T>& m, Formatter& f) {
    DebugStruct d = f.debug_struct("Mutex");
    // try_lock keeps formatting from blocking, even when this thread holds the mutex. The cast is
    // needed because try_lock is not const. On success r keeps the lock until the function
    // returns, so the value cannot change while it is printed.
    auto r = const_cast<sync::nonpoison::mutex::Mutex<T>&>(m).try_lock();
    sync::detail::debug_data(d, r);
    return d.finish_non_exhaustive();
  }
};
template <class T>
  requires detail::Supports<T, Kind::Debug>
struct Debug<sync::nonpoison::rwlock::RwLock<T>> {
  static Result fmt(const sync::nonpoison::rwlock::RwLock<T>& l, Formatter& f) {
    DebugStruct d = f.debug_struct("RwLock");
    // A read lock is enough for printing, so the value still shows while other readers hold the
    // lock.
    auto r = const_cast<sync::nonpoison::rwlock::RwLock<T>&>(l).try_read();
    sync::detail::debug_data(d, r);
    return d.finish_non_exhaustive();
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
