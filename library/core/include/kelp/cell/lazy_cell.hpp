// kelp::cell::LazyCell<T, F>: a value computed by `F` on first use, for one
// thread (see kelp::sync::LazyLock for the shared form).
//
//   kelp::cell::LazyCell<int> c([] { return 6 * 7; });
//   int v = *c;                 // 42, computed now
//
// After an initialiser that panicked (or threw), every use panics with
// "LazyCell instance has previously been poisoned".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/construct.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::cell {

namespace lazy {
[[noreturn]] KELP_API void panic_poisoned(const panic::Location& loc = panic::Location::caller());
}  // namespace lazy

template <class T, class F = T (*)()>
class LazyCell {
 public:
  constexpr explicit LazyCell(F f) : state_(State::Uninit), data_(std::move(f)) {}
  LazyCell(const LazyCell&) = delete;
  LazyCell& operator=(const LazyCell&) = delete;
  ~LazyCell() {
    if (state_ == State::Init) data_.value.~T();
    else if (state_ == State::Uninit) data_.f.~F();
  }

  const T& force(const panic::Location& loc = panic::Location::caller()) {
    if (state_ == State::Init) [[likely]]
      return data_.value;
    if (state_ == State::Poisoned) lazy::panic_poisoned(loc);
    // Poisoned while the function runs: a panic or exception leaves it so.
    F f = std::move(data_.f);
    data_.f.~F();
    state_ = State::Poisoned;
    std::construct_at(&data_.value, ::kelp::detail::call(std::move(f)));
    state_ = State::Init;
    return data_.value;
  }
  const T& operator*() { return force(); }
  const T* operator->() { return &force(); }
  const T* get() const noexcept { return state_ == State::Init ? &data_.value : nullptr; }

 private:
  enum class State : std::uint8_t { Uninit, Init, Poisoned };
  State state_;
  union Data {
    constexpr explicit Data(F&& fn) : f(std::move(fn)) {}
    ~Data() {}
    F f;
    T value;
  } data_;
};

}  // namespace kelp::cell

#include <kelp/detail/epilogue.hpp>
