// kelp::Result<T, E>: a value or an error.
//
//   #include <kelp/str/converts.hpp>
//   kelp::Result<std::size_t, kelp::str::Utf8Error> length(std::span<const std::uint8_t> bytes) {
//     kelp::Result<kelp::Str, kelp::str::Utf8Error> r = kelp::str::from_utf8(bytes);
//     if (r.is_err()) return kelp::Err(r.error());
//     kelp::Str s = r.value();
//     return s.len();
//   }
// (example: not a function body)
//
//   KELP_TRY(auto s, kelp::str::from_utf8(bytes));   // propagate the error
//
// `unwrap()` of an error panics at the caller's location with "called
// `Result::unwrap()` on an `Err` value: " and the error's Debug form (or
// without it when E has none); `value()` is checked the same way (as
// std::expected::value() is), `value_unchecked()` and `*r` are not.
// `map`, `and_then`, `or_else` and `value_or` have the meanings of
// std::expected's transform, and_then, or_else and value_or. `Result<void, E>` carries only the error; when
// E opts in through result::ZeroNiche (io::Error does), it is exactly one E
// in size, with the all-zero word meaning success.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <cstring>
#include <kelp/detail/construct.hpp>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/debug.hpp>  // Debug of text, characters and bool, for the unwrap message
#include <kelp/fmt/num.hpp>    // Debug of integers and pointers, for the unwrap message
#include <kelp/fmt/traits.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/str.hpp>

namespace kelp {

namespace result {
// A type E specialises ZeroNiche (with `static constexpr bool value = true`)
// to promise that:
//   - its object representation is one 64-bit word, with the alignment of one;
//   - the word of a live E is never 0;
//   - an E whose word is 0 (what moving out of it leaves) owns nothing, so it
//     may be left without running its destructor.
// Result<void, E> then stores only the E, and the word 0 stands for success.
template <class E>
struct ZeroNiche {
  static constexpr bool value = false;
};

// "{}: {}" with the message and the error's Debug form.
[[noreturn]] KELP_API void unwrap_failed(Str message, const void* error, fmt::RenderFn debug,
                                         const panic::Location& location);
}  // namespace result

// The error of a Result under construction: `return kelp::Err(e);`.
template <class E>
struct ErrValue {
  E error;
};
template <class E>
constexpr ErrValue<std::decay_t<E>> Err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class Result;

namespace detail {
template <class T>
inline constexpr bool is_result = false;
template <class T, class E>
inline constexpr bool is_result<Result<T, E>> = true;

// Whether the message shows the error's Debug form is decided by
// fmt::Debug<E>, so it must come out the same in every translation unit:
// the Debug forms of the built-in types (and of Option, which comes with
// the builders) are included above, and a class type declares its Debug
// with the type (every error type of this library does). The opt-in
// kelp/fmt/debug_containers.hpp gives the std containers theirs: a Result
// whose error is one of those shows its value only where that header is
// seen.
template <class E>
[[noreturn]] void result_unwrap_failed(Str message, const E& error, const panic::Location& loc) {
  if constexpr (fmt::detail::Supports<E, fmt::Kind::Debug>)
    result::unwrap_failed(message, &error, fmt::detail::render_fn<E, fmt::Kind::Debug>(), loc);
  else
    result::unwrap_failed(message, nullptr, nullptr, loc);
}

// The error of `r` (an Err) as an ErrValue, copied or moved as `r` is.
// GCC 12 with the sanitizers does not always see that the branch taking it
// is dead for a Result known to be Ok, and warns that the error may be
// uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class E, class R>
constexpr ErrValue<E> error_of(R&& r) {
  return {std::forward<R>(r).error()};
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// What both forms of Result<void, E> offer beyond success and the error:
// the checked value(), *r, bool, map, and_then, or_else. They reach the
// Result through is_ok() and error().
template <class Derived, class E>
class VoidResultOps {
 public:
  constexpr explicit operator bool() const noexcept { return self().is_ok(); }
  // Nothing; an error panics as value() of Result<T, E> does.
  constexpr void value(const panic::Location& loc = panic::Location::caller()) const {
    if (self().is_err()) [[unlikely]]
      result_unwrap_failed("called `Result::value()` on an `Err` value", self().error(), loc);
  }
  constexpr void value_unchecked() const noexcept {}
  constexpr void operator*() const noexcept {}

  // Result<U, E> holding f() (U may be void), or the error.
  template <class F>
  constexpr auto map(F&& f) const& { return map_(self(), std::forward<F>(f)); }
  template <class F>
  constexpr auto map(F&& f) && { return map_(std::move(self()), std::forward<F>(f)); }
  // f(), a Result<U, E> with the same E, or the error.
  template <class F>
  constexpr auto and_then(F&& f) const& { return and_then_(self(), std::forward<F>(f)); }
  template <class F>
  constexpr auto and_then(F&& f) && { return and_then_(std::move(self()), std::forward<F>(f)); }
  // Success, or f(error), a Result<void, G>.
  template <class F>
  constexpr auto or_else(F&& f) const& { return or_else_(self(), std::forward<F>(f)); }
  template <class F>
  constexpr auto or_else(F&& f) && { return or_else_(std::move(self()), std::forward<F>(f)); }

 private:
  constexpr const Derived& self() const& noexcept { return static_cast<const Derived&>(*this); }
  constexpr Derived& self() & noexcept { return static_cast<Derived&>(*this); }

  template <class Self, class F>
  static constexpr auto map_(Self&& r, F&& f) {
    using U = std::remove_cvref_t<decltype(std::forward<F>(f)())>;
    using R = Result<U, E>;
    if (r.is_err()) return R(error_of<E>(std::forward<Self>(r)));
    if constexpr (std::is_void_v<U>) {
      std::forward<F>(f)();
      return R();
    } else {
      return R(std::forward<F>(f)());
    }
  }
  template <class Self, class F>
  static constexpr auto and_then_(Self&& r, F&& f) {
    using R = std::remove_cvref_t<decltype(std::forward<F>(f)())>;
    static_assert(is_result<R>, "Result<void, E>::and_then needs a callable that returns a Result");
    static_assert(std::is_same_v<typename R::error_type, E>,
                  "Result<void, E>::and_then needs a callable that returns a Result with the same error type");
    if (r.is_err()) return R(error_of<E>(std::forward<Self>(r)));
    return R(std::forward<F>(f)());
  }
  template <class Self, class F>
  static constexpr auto or_else_(Self&& r, F&& f) {
    using R = std::remove_cvref_t<decltype(call(std::forward<F>(f), std::forward<Self>(r).error()))>;
    static_assert(is_result<R>, "Result<void, E>::or_else needs a callable that returns a Result");
    static_assert(std::is_void_v<typename R::value_type>,
                  "Result<void, E>::or_else needs a callable that returns a Result<void, G>");
    if (r.is_ok()) return R();
    return R(call(std::forward<F>(f), std::forward<Self>(r).error()));
  }
};
}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  constexpr Result(const T& v) : ok_(true) { std::construct_at(&value_, v); }
  constexpr Result(T&& v) : ok_(true) { std::construct_at(&value_, std::move(v)); }
  template <class F>
    requires std::is_constructible_v<E, F&&>
  constexpr Result(ErrValue<F>&& e) : ok_(false) {
    std::construct_at(&error_, std::move(e.error));
  }

  constexpr Result(const Result& o) : ok_(o.ok_) {
    if (ok_) std::construct_at(&value_, o.value_);
    else std::construct_at(&error_, o.error_);
  }
  constexpr Result(Result&& o) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                        std::is_nothrow_move_constructible_v<E>)
      : ok_(o.ok_) {
    if (ok_) std::construct_at(&value_, std::move(o.value_));
    else std::construct_at(&error_, std::move(o.error_));
  }
  constexpr Result& operator=(Result o) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                 std::is_nothrow_move_constructible_v<E>) {
    destroy();
    ok_ = o.ok_;
    if (ok_) std::construct_at(&value_, std::move(o.value_));
    else std::construct_at(&error_, std::move(o.error_));
    return *this;
  }
  constexpr ~Result() noexcept(std::is_nothrow_destructible_v<T> && std::is_nothrow_destructible_v<E>) {
    destroy();
  }

  constexpr bool is_ok() const noexcept { return ok_; }
  constexpr bool is_err() const noexcept { return !ok_; }

  // Unchecked access: the caller has tested is_ok() / is_err().
  constexpr const T& value_unchecked() const& noexcept { return value_; }
  constexpr T& value_unchecked() & noexcept { return value_; }
  constexpr T&& value_unchecked() && noexcept { return std::move(value_); }
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

  // The value; an error panics with its Debug form.
  constexpr const T& unwrap(const panic::Location& loc = panic::Location::caller()) const& {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed("called `Result::unwrap()` on an `Err` value", error_, loc);
    return value_;
  }
  constexpr T unwrap(const panic::Location& loc = panic::Location::caller()) && {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed("called `Result::unwrap()` on an `Err` value", error_, loc);
    return std::move(value_);
  }
  constexpr T expect(Str message, const panic::Location& loc = panic::Location::caller()) && {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed(message, error_, loc);
    return std::move(value_);
  }
  constexpr E unwrap_err(const panic::Location& loc = panic::Location::caller()) && {
    if (ok_) [[unlikely]]
      result::unwrap_failed("called `Result::unwrap_err()` on an `Ok` value", nullptr, nullptr, loc);
    return std::move(error_);
  }
  constexpr T unwrap_or(T fallback) && { return ok_ ? std::move(value_) : std::move(fallback); }

  constexpr explicit operator bool() const noexcept { return ok_; }
  // The value; an error panics at the caller's location with "called
  // `Result::value()` on an `Err` value: " and the error's Debug form.
  constexpr const T& value(const panic::Location& loc = panic::Location::caller()) const& {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed("called `Result::value()` on an `Err` value", error_, loc);
    return value_;
  }
  constexpr T& value(const panic::Location& loc = panic::Location::caller()) & {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed("called `Result::value()` on an `Err` value", error_, loc);
    return value_;
  }
  constexpr T&& value(const panic::Location& loc = panic::Location::caller()) && {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed("called `Result::value()` on an `Err` value", error_, loc);
    return std::move(value_);
  }
  // Unchecked, as Option's: the caller has tested is_ok().
  constexpr const T& operator*() const& noexcept { return value_; }
  constexpr T& operator*() & noexcept { return value_; }
  constexpr T&& operator*() && noexcept { return std::move(value_); }
  constexpr const T* operator->() const noexcept { return std::addressof(value_); }
  constexpr T* operator->() noexcept { return std::addressof(value_); }
  // The value, or `fallback` converted to T on an error.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return ok_ ? value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    return ok_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
  }

  // Result<U, E> holding f(value), or the error; U is f's result without
  // reference and cv, and void gives Result<void, E>.
  template <class F>
  constexpr auto map(F&& f) & { return map_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto map(F&& f) const& { return map_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto map(F&& f) && { return map_(std::move(*this), std::forward<F>(f)); }
  // f(value), a Result<U, E> with the same E, or the error.
  template <class F>
  constexpr auto and_then(F&& f) & { return and_then_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto and_then(F&& f) const& { return and_then_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto and_then(F&& f) && { return and_then_(std::move(*this), std::forward<F>(f)); }
  // The value, or f(error), a Result<T, G> with the same T (G may differ).
  template <class F>
  constexpr auto or_else(F&& f) & { return or_else_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto or_else(F&& f) const& { return or_else_(*this, std::forward<F>(f)); }
  template <class F>
  constexpr auto or_else(F&& f) && { return or_else_(std::move(*this), std::forward<F>(f)); }

 private:
  template <class Self, class F>
  static constexpr auto map_(Self&& self, F&& f) {
    using U = std::remove_cvref_t<decltype(detail::call(std::forward<F>(f), std::forward<Self>(self).value_))>;
    using R = Result<U, E>;
    if (!self.ok_) return R(detail::error_of<E>(std::forward<Self>(self)));
    if constexpr (std::is_void_v<U>) {
      detail::call(std::forward<F>(f), std::forward<Self>(self).value_);
      return R();
    } else {
      return R(detail::call(std::forward<F>(f), std::forward<Self>(self).value_));
    }
  }
  template <class Self, class F>
  static constexpr auto and_then_(Self&& self, F&& f) {
    using R = std::remove_cvref_t<decltype(detail::call(std::forward<F>(f), std::forward<Self>(self).value_))>;
    static_assert(detail::is_result<R>, "Result<T, E>::and_then needs a callable that returns a Result");
    static_assert(std::is_same_v<typename R::error_type, E>,
                  "Result<T, E>::and_then needs a callable that returns a Result with the same error type");
    if (!self.ok_) return R(detail::error_of<E>(std::forward<Self>(self)));
    return R(detail::call(std::forward<F>(f), std::forward<Self>(self).value_));
  }
  template <class Self, class F>
  static constexpr auto or_else_(Self&& self, F&& f) {
    using R = std::remove_cvref_t<decltype(detail::call(std::forward<F>(f), std::forward<Self>(self).error_))>;
    static_assert(detail::is_result<R>, "Result<T, E>::or_else needs a callable that returns a Result");
    static_assert(std::is_same_v<typename R::value_type, T>,
                  "Result<T, E>::or_else needs a callable that returns a Result with the same value type");
    if (self.ok_) return R(std::forward<Self>(self).value_);
    return R(detail::call(std::forward<F>(f), std::forward<Self>(self).error_));
  }

  constexpr void destroy() noexcept(std::is_nothrow_destructible_v<T> && std::is_nothrow_destructible_v<E>) {
    if (ok_) {
      if constexpr (!std::is_trivially_destructible_v<T>) value_.~T();
    } else {
      if constexpr (!std::is_trivially_destructible_v<E>) error_.~E();
    }
  }

  union {
    T value_;
    E error_;
  };
  bool ok_;
};

// Success or an error, nothing else.
template <class E>
class [[nodiscard]] Result<void, E> : public detail::VoidResultOps<Result<void, E>, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr Result() noexcept : ok_(true) {}
  template <class F>
    requires std::is_constructible_v<E, F&&>
  constexpr Result(ErrValue<F>&& e) : ok_(false) {
    std::construct_at(&error_, std::move(e.error));
  }
  constexpr Result(const Result& o) : ok_(o.ok_) {
    if (!ok_) std::construct_at(&error_, o.error_);
  }
  constexpr Result(Result&& o) noexcept(std::is_nothrow_move_constructible_v<E>) : ok_(o.ok_) {
    if (!ok_) std::construct_at(&error_, std::move(o.error_));
  }
  constexpr Result& operator=(Result o) noexcept(std::is_nothrow_move_constructible_v<E>) {
    destroy();
    ok_ = o.ok_;
    if (!ok_) std::construct_at(&error_, std::move(o.error_));
    return *this;
  }
  constexpr ~Result() noexcept(std::is_nothrow_destructible_v<E>) { destroy(); }

  static constexpr Result ok() noexcept { return Result(); }
  constexpr bool is_ok() const noexcept { return ok_; }
  constexpr bool is_err() const noexcept { return !ok_; }
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

  constexpr void unwrap(const panic::Location& loc = panic::Location::caller()) const {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed("called `Result::unwrap()` on an `Err` value", error_, loc);
  }
  constexpr void expect(Str message, const panic::Location& loc = panic::Location::caller()) const {
    if (!ok_) [[unlikely]]
      detail::result_unwrap_failed(message, error_, loc);
  }

 private:
  constexpr void destroy() noexcept(std::is_nothrow_destructible_v<E>) {
    if constexpr (!std::is_trivially_destructible_v<E>) {
      if (!ok_) error_.~E();
    }
  }

  struct Empty {};
  union {
    Empty none_;
    E error_;
  };
  bool ok_;
};

// Success or an error, in the space of the error alone: the word 0 is
// success (see result::ZeroNiche).
template <class E>
  requires result::ZeroNiche<E>::value
class [[nodiscard]] Result<void, E> : public detail::VoidResultOps<Result<void, E>, E> {
  static_assert(sizeof(E) == sizeof(std::uint64_t) && alignof(E) == alignof(std::uint64_t),
                "a ZeroNiche type is one 64-bit word");

 public:
  using value_type = void;
  using error_type = E;

  Result() noexcept { set_ok(); }
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(ErrValue<F>&& e) noexcept(std::is_nothrow_constructible_v<E, F&&>) {
    ::new (static_cast<void*>(bytes_)) E(std::move(e.error));
  }
  Result(const Result& o)
    requires std::is_copy_constructible_v<E>
  {
    if (o.is_ok()) set_ok();
    else ::new (static_cast<void*>(bytes_)) E(o.error());
  }
  Result(Result&& o) noexcept(std::is_nothrow_move_constructible_v<E>) {
    if (o.is_ok()) set_ok();
    else ::new (static_cast<void*>(bytes_)) E(std::move(o).error());
  }
  Result& operator=(Result&& o) noexcept(std::is_nothrow_move_constructible_v<E> &&
                                         std::is_nothrow_destructible_v<E>) {
    if (this != &o) {
      destroy();
      if (o.is_ok()) set_ok();
      else ::new (static_cast<void*>(bytes_)) E(std::move(o).error());
    }
    return *this;
  }
  Result& operator=(const Result& o)
    requires std::is_copy_constructible_v<E>
  {
    if (this != &o) {
      destroy();
      if (o.is_ok()) set_ok();
      else ::new (static_cast<void*>(bytes_)) E(o.error());
    }
    return *this;
  }
  ~Result() noexcept(std::is_nothrow_destructible_v<E>) { destroy(); }

  static Result ok() noexcept { return Result(); }
  bool is_ok() const noexcept { return word() == 0; }
  bool is_err() const noexcept { return word() != 0; }
  const E& error() const& noexcept { return *std::launder(reinterpret_cast<const E*>(bytes_)); }
  E& error() & noexcept { return *std::launder(reinterpret_cast<E*>(bytes_)); }
  E&& error() && noexcept { return std::move(*std::launder(reinterpret_cast<E*>(bytes_))); }

  void unwrap(const panic::Location& loc = panic::Location::caller()) const {
    if (is_err()) [[unlikely]]
      detail::result_unwrap_failed("called `Result::unwrap()` on an `Err` value", error(), loc);
  }
  void expect(Str message, const panic::Location& loc = panic::Location::caller()) const {
    if (is_err()) [[unlikely]]
      detail::result_unwrap_failed(message, error(), loc);
  }

 private:
  std::uint64_t word() const noexcept {
    std::uint64_t w;
    std::memcpy(&w, bytes_, sizeof w);
    return w;
  }
  void set_ok() noexcept { std::memset(bytes_, 0, sizeof bytes_); }
  void destroy() noexcept(std::is_nothrow_destructible_v<E>) {
    if (is_err()) error().~E();
  }

  alignas(E) unsigned char bytes_[sizeof(E)];
};

}  // namespace kelp

// Evaluates a Result; on error returns the error from the enclosing function
// (whose Result must accept it), else binds the value:
//   KELP_TRY(auto n, parse(text));
//   KELP_TRY_VOID(write_all(fd, bytes));
#define KELP_TRY(decl, expr)                                                   \
  auto KELP_TRY_CAT(kelp_try_, __LINE__) = (expr);                             \
  if (KELP_TRY_CAT(kelp_try_, __LINE__).is_err())                              \
    return ::kelp::Err(std::move(KELP_TRY_CAT(kelp_try_, __LINE__)).error());  \
  decl = std::move(KELP_TRY_CAT(kelp_try_, __LINE__)).value_unchecked()
#define KELP_TRY_VOID(expr)                                                    \
  do {                                                                         \
    if (auto kelp_try_void_ = (expr); kelp_try_void_.is_err())                 \
      return ::kelp::Err(std::move(kelp_try_void_).error());                   \
  } while (0)
#define KELP_TRY_CAT(a, b) KELP_TRY_CAT_(a, b)
#define KELP_TRY_CAT_(a, b) a##b

#include <kelp/detail/epilogue.hpp>
