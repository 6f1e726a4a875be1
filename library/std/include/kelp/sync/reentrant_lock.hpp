// kelp::sync::ReentrantLock<T>: a lock its holder may take again without
// blocking; the value behind it is reachable for reading only (wrap it in a
// single-threaded cell to change it).
//
//   kelp::sync::ReentrantLock<int> lock(5);
//   auto outer = lock.lock();
//   auto inner = lock.lock();          // same thread: no deadlock
//   int v = *inner;                    // 5
//
// The holder is recognised by its thread id. Nesting deeper than 2^32 - 1
// levels panics with "lock count overflow in reentrant mutex".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/thread/thread.hpp>

namespace kelp::sync {

namespace reentrant_lock {
[[noreturn]] KELP_API void panic_count_overflow(const panic::Location& loc = panic::Location::caller());
}  // namespace reentrant_lock

template <class T>
class ReentrantLock;

// One level of a held ReentrantLock; dropping it releases that level.
template <class T>
class [[nodiscard]] ReentrantLockGuard {
 public:
  ReentrantLockGuard(ReentrantLockGuard&& o) noexcept : lock_(o.lock_) { o.lock_ = nullptr; }
  ReentrantLockGuard& operator=(ReentrantLockGuard&&) = delete;
  ~ReentrantLockGuard() {
    if (lock_ != nullptr) lock_->unlock_one();
  }
  const T& operator*() const noexcept { return lock_->data_; }
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  explicit ReentrantLockGuard(const ReentrantLock<T>* l) noexcept : lock_(l) {}
  const ReentrantLock<T>* lock_;
  friend class ReentrantLock<T>;
};

template <class T>
class ReentrantLock {
 public:
  template <class... Args>
  constexpr explicit ReentrantLock(Args&&... args) : data_(std::forward<Args>(args)...) {}
  ReentrantLock(const ReentrantLock&) = delete;
  ReentrantLock& operator=(const ReentrantLock&) = delete;

  // Takes one level, blocking while another thread holds the lock.
  ReentrantLockGuard<T> lock(const panic::Location& loc = panic::Location::caller()) const {
    const std::uint64_t me = thread::current_::id::get_or_init().as_u64();
    if (owner_.load(kelp::detail::MemoryOrder::Relaxed) == me) {
      increment(loc);
    } else {
      mutex_.lock();
      owner_.store(me, kelp::detail::MemoryOrder::Relaxed);
      lock_count_ = 1;
    }
    return ReentrantLockGuard<T>(this);
  }
  // The same without blocking: None while another thread holds it.
  Option<ReentrantLockGuard<T>> try_lock(const panic::Location& loc = panic::Location::caller()) const {
    const std::uint64_t me = thread::current_::id::get_or_init().as_u64();
    if (owner_.load(kelp::detail::MemoryOrder::Relaxed) == me) {
      increment(loc);
    } else if (mutex_.try_lock()) {
      owner_.store(me, kelp::detail::MemoryOrder::Relaxed);
      lock_count_ = 1;
    } else {
      return None;
    }
    return ReentrantLockGuard<T>(this);
  }

  T& get_mut() noexcept { return data_; }

  // The holder's thread id (0 when free) and nesting depth, for tests.
  std::uint64_t owner_for_testing() const noexcept { return owner_.load(kelp::detail::MemoryOrder::Relaxed); }
  std::uint32_t lock_count_for_testing() const noexcept { return lock_count_; }

 private:
  void increment(const panic::Location& loc) const {
    if (lock_count_ == UINT32_MAX) [[unlikely]]
      reentrant_lock::panic_count_overflow(loc);
    ++lock_count_;
  }
  void unlock_one() const noexcept {
    if (--lock_count_ == 0) {
      owner_.store(0, kelp::detail::MemoryOrder::Relaxed);
      mutex_.unlock();
    }
  }

  mutable kelp::detail::Atomic<std::uint64_t> owner_{0};
  mutable sys::sync::mutex::futex::Mutex mutex_;
  mutable std::uint32_t lock_count_ = 0;
  T data_;
  friend class ReentrantLockGuard<T>;
};

}  // namespace kelp::sync

#include <kelp/detail/epilogue.hpp>
