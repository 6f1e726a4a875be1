// kelp::Option<T>: a value that may be absent.
//
//   kelp::Option<std::uint16_t> w = kelp::Some(std::uint16_t{8});
//   std::uint16_t width = 0;
//   if (w.is_some()) width = *w;
//   auto n = w.unwrap_or(0);
//
// `unwrap()` of an absent value panics at the caller's location with
// "called `Option::unwrap()` on a `None` value"; `value()` is checked the
// same way (as std::optional::value() is), `value_unchecked()` and `*o` are
// not. `map`, `and_then`, `or_else` and `value_or` have the meanings of
// std::optional's transform, and_then, or_else and value_or.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/detail/construct.hpp>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/detail/str_class.hpp>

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
class Option;

namespace detail {

template <class T>
inline constexpr bool is_option = false;
template <class T>
inline constexpr bool is_option<Option<T>> = true;

// The storage of an Option. Trivially copyable values get the trivial
// special members, so Option<int> stays trivially copyable; others get
// written ones. (A base class rather than constrained special members:
// Clang 14 does not pick among those.)
template <class T, bool Trivial = std::is_trivially_copyable_v<T>>
struct OptionStorage {
  struct Empty {};
  union {
    Empty none_;
    T value_;
  };
  bool some_;

  constexpr OptionStorage() noexcept : none_(), some_(false) {}
  template <class... Args>
  constexpr explicit OptionStorage(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...), some_(true) {}

  constexpr void reset() noexcept { some_ = false; }
  template <class... Args>
  constexpr void emplace(Args&&... args) {
    std::construct_at(&value_, std::forward<Args>(args)...);
    some_ = true;
  }
};

template <class T>
struct OptionStorage<T, false> {
  struct Empty {};
  union {
    Empty none_;
    T value_;
  };
  bool some_;

  constexpr OptionStorage() noexcept : none_(), some_(false) {}
  template <class... Args>
  constexpr explicit OptionStorage(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...), some_(true) {}
  constexpr OptionStorage(const OptionStorage& o) : none_(), some_(false) {
    if (o.some_) emplace(o.value_);
  }
  constexpr OptionStorage(OptionStorage&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : none_(), some_(false) {
    if (o.some_) emplace(std::move(o.value_));
  }
  constexpr OptionStorage& operator=(const OptionStorage& o) {
    if (this != &o) {
      reset();
      if (o.some_) emplace(o.value_);
    }
    return *this;
  }
  constexpr OptionStorage& operator=(OptionStorage&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &o) {
      reset();
      if (o.some_) emplace(std::move(o.value_));
    }
    return *this;
  }
  constexpr ~OptionStorage() { reset(); }

  constexpr void reset() noexcept {
    if (some_) value_.~T();
    some_ = false;
  }
  template <class... Args>
  constexpr void emplace(Args&&... args) {
    std::construct_at(&value_, std::forward<Args>(args)...);
    some_ = true;
  }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Option : private detail::OptionStorage<T> {
  using Base = detail::OptionStorage<T>;
  using Base::some_;
  using Base::value_;

 public:
  using value_type = T;

  constexpr Option() noexcept = default;
  constexpr Option(NoneType) noexcept {}
  constexpr Option(const T& v) noexcept(std::is_nothrow_copy_constructible_v<T>) : Base(std::in_place, v) {}
  constexpr Option(T&& v) noexcept(std::is_nothrow_move_constructible_v<T>) : Base(std::in_place, std::move(v)) {}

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
  constexpr T unwrap_or(T fallback) && { return some_ ? std::move(value_) : std::move(fallback); }

  // The value; panics with "called `Option::value()` on a `None` value" at
  // the caller's location when absent (std::optional::value() throws there).
  constexpr const T& value(const panic::Location& loc = panic::Location::caller()) const& {
    if (!some_) [[unlikely]]
      option::expect_failed("called `Option::value()` on a `None` value", loc);
    return value_;
  }
  constexpr T& value(const panic::Location& loc = panic::Location::caller()) & {
    if (!some_) [[unlikely]]
      option::expect_failed("called `Option::value()` on a `None` value", loc);
    return value_;
  }
  constexpr T&& value(const panic::Location& loc = panic::Location::caller()) && {
    if (!some_) [[unlikely]]
      option::expect_failed("called `Option::value()` on a `None` value", loc);
    return std::move(value_);
  }
  // The value without the test: the caller has tested is_some().
  constexpr const T& value_unchecked() const& noexcept { return value_; }
  constexpr T& value_unchecked() & noexcept { return value_; }
  constexpr T&& value_unchecked() && noexcept { return std::move(value_); }

  // The value, or `fallback` converted to T when absent.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return some_ ? value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    return some_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
  }

  // Option<U> holding f(value), or None; U is f's result without reference
  // and cv, held by value (std::optional::transform). f must return a value.
  template <class F>
  constexpr auto map(F&& f) & { return map_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto map(F&& f) const& { return map_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto map(F&& f) && { return map_(std::move(*this), std::forward<F>(f)); }
  // f(value), which is itself an Option, or None of that type.
  template <class F>
  constexpr auto and_then(F&& f) & { return and_then_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto and_then(F&& f) const& { return and_then_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto and_then(F&& f) && { return and_then_(std::move(*this), std::forward<F>(f)); }
  // This Option when it holds a value, else f(), an Option<T>.
  template <class F>
  constexpr Option or_else(F&& f) const& {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::forward<F>(f)())>, Option>,
                  "Option<T>::or_else needs a callable that returns Option<T>");
    if (some_) return *this;
    return std::forward<F>(f)();
  }
  template <class F>
  constexpr Option or_else(F&& f) && {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::forward<F>(f)())>, Option>,
                  "Option<T>::or_else needs a callable that returns Option<T>");
    if (some_) return std::move(*this);
    return std::forward<F>(f)();
  }

  // Unchecked access: the caller has tested is_some().
  constexpr const T& operator*() const& noexcept { return value_; }
  constexpr T& operator*() & noexcept { return value_; }
  constexpr T&& operator*() && noexcept { return std::move(value_); }
  constexpr const T* operator->() const noexcept { return &value_; }
  constexpr T* operator->() noexcept { return &value_; }

  friend constexpr bool operator==(const Option& a, const Option& b) {
    if (a.some_ != b.some_) return false;
    return !a.some_ || a.value_ == b.value_;
  }
  friend constexpr bool operator==(const Option& a, NoneType) { return !a.some_; }

 private:
  template <class Self, class F>
  static constexpr auto map_(Self&& self, F&& f) {
    using U = std::remove_cvref_t<decltype(detail::call(std::forward<F>(f), std::forward<Self>(self).value_))>;
    static_assert(!std::is_void_v<U>, "Option<T>::map needs a callable that returns a value");
    if (!self.some_) return Option<U>();
    return Option<U>(detail::call(std::forward<F>(f), std::forward<Self>(self).value_));
  }
  template <class Self, class F>
  static constexpr auto and_then_(Self&& self, F&& f) {
    using R = std::remove_cvref_t<decltype(detail::call(std::forward<F>(f), std::forward<Self>(self).value_))>;
    static_assert(detail::is_option<R>, "Option<T>::and_then needs a callable that returns an Option");
    if (!self.some_) return R();
    return R(detail::call(std::forward<F>(f), std::forward<Self>(self).value_));
  }
};

static_assert(std::is_trivially_copyable_v<Option<std::uint16_t>>);

template <class T>
constexpr Option<std::decay_t<T>> Some(T&& v) {
  return Option<std::decay_t<T>>(std::forward<T>(v));
}

}  // namespace kelp

#include <kelp/detail/epilogue.hpp>
