// kelp::cell::OnceCell<T>: a value written at most once, for one thread
// (no lock; see kelp::sync::OnceLock for the shared form).
//
//   kelp::cell::OnceCell<int> c;
//   const int& v = c.get_or_init([] { return 5; });   // 5
//   bool full = c.get() != nullptr;                    // true
//   auto r = c.set(6);                                 // Err(6): already set
//
// An initialiser that fills the same cell while it runs panics with
// "reentrant init".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/result/result.hpp>

namespace kelp::cell {

namespace once {
[[noreturn]] KELP_API void panic_reentrant_init(const panic::Location& loc = panic::Location::caller());
}  // namespace once

template <class T>
class OnceCell {
 public:
  constexpr OnceCell() noexcept = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;

  const T* get() const noexcept { return inner_.is_some() ? &*inner_ : nullptr; }
  T* get_mut() noexcept { return inner_.is_some() ? &*inner_ : nullptr; }

  kelp::Result<void, T> set(T value) {
    if (inner_.is_some()) return kelp::Err(std::move(value));
    inner_ = std::move(value);
    return {};
  }
  template <class F>
    requires std::is_invocable_r_v<T, F&&>
  const T& get_or_init(F&& f, const panic::Location& loc = panic::Location::caller()) {
    if (inner_.is_some()) return *inner_;
    T value = ::kelp::detail::call(std::forward<F>(f));
    if (inner_.is_some()) once::panic_reentrant_init(loc);
    inner_ = std::move(value);
    return *inner_;
  }
  Option<T> take() noexcept(std::is_nothrow_move_constructible_v<T>) {
    Option<T> r = std::move(inner_);
    inner_ = None;
    return r;
  }

 private:
  Option<T> inner_;
};

}  // namespace kelp::cell

#include <kelp/detail/epilogue.hpp>
