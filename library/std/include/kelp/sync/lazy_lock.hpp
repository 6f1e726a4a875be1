// kelp::sync::LazyLock<T, F>: a value computed by `F` on first use, by
// exactly one thread, then read by all.
//
//   static constinit kelp::sync::LazyLock<int> table(+[] { return 6 * 7; });
//   int v = *table;                     // 42, computed now
//   const int& same = table.force();
//
// An initialiser that panics (or throws) poisons the lock: every later use
// panics with "LazyLock instance has previously been poisoned".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <type_traits>
#include <utility>

#include <kelp/detail/construct.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sync/once.hpp>

namespace kelp::sync {

namespace lazy_lock {
[[noreturn]] KELP_API void panic_poisoned(const panic::Location& loc = panic::Location::caller());
}  // namespace lazy_lock

template <class T, class F = T (*)()>
class LazyLock {
 public:
  constexpr explicit LazyLock(F f) : once_(), data_(std::move(f)) {}
  LazyLock(const LazyLock&) = delete;
  LazyLock& operator=(const LazyLock&) = delete;
  ~LazyLock() {
    switch (once_.raw().state_bits()) {
      case sys::sync::once::futex::COMPLETE:
        data_.value.~T();
        break;
      case sys::sync::once::futex::INCOMPLETE:
        data_.f.~F();
        break;
      default:  // poisoned: the function is gone and no value was made
        break;
    }
  }

  // The value, computing it on first use.
  const T& force(const panic::Location& loc = panic::Location::caller()) {
    if (once_.is_completed()) [[likely]]
      return data_.value;
    once_.call_once_force(
        [&](OnceState& s) {
          if (s.is_poisoned()) lazy_lock::panic_poisoned(loc);
          F f = std::move(data_.f);
          data_.f.~F();
          std::construct_at(&data_.value, ::kelp::detail::call(std::move(f)));
        },
        loc);
    return data_.value;
  }
  const T& operator*() { return force(); }
  const T* operator->() { return &force(); }
  // The value if it has been computed.
  const T* get() const noexcept { return once_.is_completed() ? &data_.value : nullptr; }

 private:
  Once once_;
  union Data {
    constexpr explicit Data(F&& fn) : f(std::move(fn)) {}
    ~Data() {}
    F f;
    T value;
  } data_;
};

}  // namespace kelp::sync

#include <kelp/detail/epilogue.hpp>
