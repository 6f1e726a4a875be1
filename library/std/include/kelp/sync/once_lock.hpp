// kelp::sync::OnceLock<T>: a value written once, by whichever thread gets
// there first, then read by all without locking.
//
//   static constinit kelp::sync::OnceLock<int> answer;
//   const int& v = answer.get_or_init([] { return 42; });
//   const int* p = answer.get();                  // &v; nullptr before
//   auto r = answer.get_or_try_init([]() -> kelp::Result<int, int> { return kelp::Err(1); });
//
// A fallible initialiser that fails leaves the lock empty and not poisoned:
// the next caller runs its own initialiser. An initialiser that panics (or
// throws) leaves it empty too.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <type_traits>
#include <utility>

#include <kelp/detail/construct.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/sync/once.hpp>

namespace kelp::sync {

template <class T>
class OnceLock {
 public:
  constexpr OnceLock() noexcept {}
  // A lock that already holds `value`.
  explicit OnceLock(T value) : once_() {
    std::construct_at(&data_.value, std::move(value));
    force_complete();
  }
  OnceLock(const OnceLock&) = delete;
  OnceLock& operator=(const OnceLock&) = delete;
  ~OnceLock() {
    if (once_.is_completed()) data_.value.~T();
  }

  // The value, or nullptr while it is not initialised.
  const T* get() const noexcept { return once_.is_completed() ? &data_.value : nullptr; }
  T* get_mut() noexcept { return once_.is_completed() ? &data_.value : nullptr; }
  // Blocks until the value is initialised.
  const T& wait() {
    once_.wait_force();
    return data_.value;
  }

  // The value, initialising it with `f()` first if needed.
  template <class F>
    requires std::is_invocable_r_v<T, F&&>
  const T& get_or_init(F&& f) {
    if (once_.is_completed()) [[likely]]
      return data_.value;
    once_.call_once_force([&](OnceState&) { std::construct_at(&data_.value, ::kelp::detail::call(std::forward<F>(f))); });
    return data_.value;
  }
  // The same with an initialiser returning Result<T, E>: an error comes back
  // and leaves the lock empty.
  template <class F>
  auto get_or_try_init(F&& f) -> kelp::Result<const T*, typename std::invoke_result_t<F&&>::error_type> {
    using E = typename std::invoke_result_t<F&&>::error_type;
    if (once_.is_completed()) [[likely]]
      return static_cast<const T*>(&data_.value);
    Option<E> error;
    once_.call_once_force([&](OnceState& s) {
      auto r = ::kelp::detail::call(std::forward<F>(f));
      if (r.is_ok()) {
        std::construct_at(&data_.value, std::move(r).value_unchecked());
      } else {
        error = std::move(r).error();
        s.poison();
      }
    });
    if (error.is_some()) return kelp::Err(std::move(*error));
    return static_cast<const T*>(&data_.value);
  }
  // Stores `value` if the lock is empty; otherwise gives it back as the error.
  kelp::Result<void, T> set(T value) {
    bool stored = false;
    if (!once_.is_completed()) {
      once_.call_once_force([&](OnceState&) {
        std::construct_at(&data_.value, std::move(value));
        stored = true;
      });
    }
    if (stored) return {};
    return kelp::Err(std::move(value));
  }
  // Takes the value out, leaving the lock empty.
  Option<T> take() noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (!once_.is_completed()) return None;
    Option<T> r(std::move(data_.value));
    data_.value.~T();
    std::destroy_at(&once_);
    std::construct_at(&once_);
    return r;
  }

 private:
  void force_complete() noexcept {
    once_.call_once([] {});
  }
  Once once_;
  // Nothing is active until the Once completes.
  union Data {
    constexpr Data() noexcept : none() {}
    ~Data() {}
    char none;
    T value;
  } data_;
};

}  // namespace kelp::sync

#include <kelp/detail/epilogue.hpp>
