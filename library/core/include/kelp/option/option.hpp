// kelp::Option<T>: a value that may be absent.
//
//   kelp::Option<std::uint16_t> w = f.width();
//   if (w.is_some()) use(*w);
//   auto n = w.unwrap_or(0);
//
// `unwrap()` of an absent value panics at the caller's location with
// "called `Option::unwrap()` on a `None` value".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/panic/location.hpp>

namespace kelp {

namespace option {
[[noreturn]] KELP_API void unwrap_failed(const panic::Location& location);
[[noreturn]] KELP_API void expect_failed(Str message, const panic::Location& location);
}  // namespace option

struct NoneType {
  explicit constexpr NoneType(int) noexcept {}
};
inline constexpr NoneType None{0};

template <class T>
class [[nodiscard]] Option {
 public:
  using value_type = T;

  constexpr Option() noexcept : none_(), some_(false) {}
  constexpr Option(NoneType) noexcept : none_(), some_(false) {}
  constexpr Option(const T& v) noexcept(std::is_nothrow_copy_constructible_v<T>) : value_(v), some_(true) {}
  constexpr Option(T&& v) noexcept(std::is_nothrow_move_constructible_v<T>)
      : value_(std::move(v)), some_(true) {}

  constexpr Option(const Option& o) requires std::is_trivially_copy_constructible_v<T> = default;
  constexpr Option(const Option& o) : none_(), some_(false) {
    if (o.some_) emplace(o.value_);
  }
  constexpr Option(Option&& o) noexcept requires std::is_trivially_move_constructible_v<T> = default;
  constexpr Option(Option&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : none_(), some_(false) {
    if (o.some_) emplace(std::move(o.value_));
  }
  constexpr Option& operator=(const Option& o) requires std::is_trivially_copy_assignable_v<T> &&
      std::is_trivially_destructible_v<T> = default;
  constexpr Option& operator=(const Option& o) {
    if (this != &o) {
      reset();
      if (o.some_) emplace(o.value_);
    }
    return *this;
  }
  constexpr Option& operator=(Option&& o) noexcept requires std::is_trivially_move_assignable_v<T> &&
      std::is_trivially_destructible_v<T> = default;
  constexpr Option& operator=(Option&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &o) {
      reset();
      if (o.some_) emplace(std::move(o.value_));
    }
    return *this;
  }
  constexpr ~Option() requires std::is_trivially_destructible_v<T> = default;
  constexpr ~Option() { reset(); }

  constexpr bool is_some() const noexcept { return some_; }
  constexpr bool is_none() const noexcept { return !some_; }
  constexpr explicit operator bool() const noexcept { return some_; }

  // The value; panics when absent.
  constexpr const T& unwrap(const panic::Location& loc = panic::Location::caller()) const& {
    if (!some_) [[unlikely]]
      option::unwrap_failed(loc);
    return value_;
  }
  constexpr T& unwrap(const panic::Location& loc = panic::Location::caller()) & {
    if (!some_) [[unlikely]]
      option::unwrap_failed(loc);
    return value_;
  }
  constexpr T unwrap(const panic::Location& loc = panic::Location::caller()) && {
    if (!some_) [[unlikely]]
      option::unwrap_failed(loc);
    return std::move(value_);
  }
  // The value; panics with `message` when absent.
  constexpr const T& expect(Str message, const panic::Location& loc = panic::Location::caller()) const& {
    if (!some_) [[unlikely]]
      option::expect_failed(message, loc);
    return value_;
  }
  constexpr T unwrap_or(T fallback) const& { return some_ ? value_ : fallback; }

  // Unchecked access: the caller has tested is_some().
  constexpr const T& operator*() const& noexcept { return value_; }
  constexpr T& operator*() & noexcept { return value_; }
  constexpr const T* operator->() const noexcept { return &value_; }
  constexpr T* operator->() noexcept { return &value_; }

  friend constexpr bool operator==(const Option& a, const Option& b) {
    if (a.some_ != b.some_) return false;
    return !a.some_ || a.value_ == b.value_;
  }
  friend constexpr bool operator==(const Option& a, NoneType) { return !a.some_; }

 private:
  template <class... A>
  constexpr void emplace(A&&... a) {
    std::construct_at(&value_, std::forward<A>(a)...);
    some_ = true;
  }
  constexpr void reset() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      if (some_) value_.~T();
    }
    some_ = false;
  }

  struct Empty {};
  union {
    Empty none_;
    T value_;
  };
  bool some_;
};

template <class T>
constexpr Option<std::decay_t<T>> Some(T&& v) {
  return Option<std::decay_t<T>>(std::forward<T>(v));
}

}  // namespace kelp

#include <kelp/detail/epilogue.hpp>
