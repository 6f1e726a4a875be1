// kelp::Result<T, E>: a value or an error.
//
//   kelp::Result<kelp::Str, kelp::str::Utf8Error> r = kelp::str::from_utf8(bytes);
//   if (r.is_err()) return r.error();
//   kelp::Str s = r.value();
//
//   KELP_TRY(auto s, kelp::str::from_utf8(bytes));   // propagate the error
//
// `unwrap()` of an error panics at the caller's location with "called
// `Result::unwrap()` on an `Err` value: " and the error's Debug form (or
// without it when E has none). `Result<void, E>` carries only the error; when
// E opts in through result::ZeroNiche (io::Error does), it is exactly one E
// in size, with the all-zero word meaning success.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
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

namespace detail {
template <class E>
[[noreturn]] void result_unwrap_failed(Str message, const E& error, const panic::Location& loc) {
  if constexpr (fmt::detail::Supports<E, fmt::Kind::Debug>)
    result::unwrap_failed(message, &error, fmt::detail::render_fn<E, fmt::Kind::Debug>(), loc);
  else
    result::unwrap_failed(message, nullptr, nullptr, loc);
}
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
  constexpr const T& value() const& noexcept { return value_; }
  constexpr T& value() & noexcept { return value_; }
  constexpr T&& value() && noexcept { return std::move(value_); }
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

 private:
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
class [[nodiscard]] Result<void, E> {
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
class [[nodiscard]] Result<void, E> {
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
  decl = std::move(KELP_TRY_CAT(kelp_try_, __LINE__)).value()
#define KELP_TRY_VOID(expr)                                                    \
  do {                                                                         \
    if (auto kelp_try_void_ = (expr); kelp_try_void_.is_err())                 \
      return ::kelp::Err(std::move(kelp_try_void_).error());                   \
  } while (0)
#define KELP_TRY_CAT(a, b) KELP_TRY_CAT_(a, b)
#define KELP_TRY_CAT_(a, b) a##b

#include <kelp/detail/epilogue.hpp>
