// kelp::time::Duration: a span of time as whole seconds (unsigned 64-bit)
// and nanoseconds (always below 10^9). Every time-out in the library is one.
//
//   using kelp::time::Duration;
//   Duration d = Duration::from_millis(1500);     // 1.5s
//   kelp::format("{:?}", d);                      // "1.5s"
//   kelp::format("{:.3?}", Duration::from_micros(250));  // "250.000µs"
//   auto sum = d.checked_add(Duration::MAX);      // None: overflow
//
// The plain operators (+ - * /) panic on overflow or a zero divisor; the
// checked_ forms return None and the saturating_ forms clamp instead.
//
// Debug renders with the largest unit that keeps an integer part (s, ms, µs,
// ns), every significant fractional digit, and no rounding unless a
// precision is given (ties then go to the even neighbour). Fill, alignment,
// width and the `+` flag apply to the whole text.
//
// Conversions from and to std::chrono::duration are in
// <kelp/time/duration_chrono.hpp>, so that this header needs no <chrono>.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/result/result.hpp>

namespace kelp::time {

class TryFromFloatSecsError;
class Duration;

namespace detail {
struct DurationArg;
struct FactorArg;
inline constexpr std::uint32_t NANOS_PER_SEC = 1'000'000'000;
inline constexpr std::uint32_t NANOS_PER_MILLI = 1'000'000;
inline constexpr std::uint32_t NANOS_PER_MICRO = 1'000;

[[noreturn]] KELP_API void duration_new_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void duration_add_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void duration_sub_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void duration_mul_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void duration_div_by_zero(const panic::Location& loc);
[[noreturn]] KELP_API void duration_chrono_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void duration_chrono_negative(const panic::Location& loc);
[[noreturn]] KELP_API void duration_float_failed(const TryFromFloatSecsError& e, const panic::Location& loc);
}  // namespace detail

class Duration {
 public:
  static const Duration ZERO;
  static const Duration MAX;
  static const Duration SECOND;
  static const Duration MILLISECOND;
  static const Duration MICROSECOND;
  static const Duration NANOSECOND;

  constexpr Duration() noexcept = default;

  // `secs` plus `nanos`, carrying whole seconds out of `nanos`. Panics with
  // "overflow in Duration::new" when the carry overflows the seconds.
  static constexpr Duration new_(std::uint64_t secs, std::uint32_t nanos,
                                 const panic::Location& loc = panic::Location::caller()) {
    if (nanos < detail::NANOS_PER_SEC) return Duration(secs, nanos);
    std::uint64_t extra = nanos / detail::NANOS_PER_SEC;
    std::uint64_t total;
    if (__builtin_add_overflow(secs, extra, &total)) detail::duration_new_overflow(loc);
    return Duration(total, nanos % detail::NANOS_PER_SEC);
  }
  static constexpr Duration from_secs(std::uint64_t secs) noexcept { return Duration(secs, 0); }
  static constexpr Duration from_millis(std::uint64_t ms) noexcept {
    return Duration(ms / 1000, static_cast<std::uint32_t>(ms % 1000) * detail::NANOS_PER_MILLI);
  }
  static constexpr Duration from_micros(std::uint64_t us) noexcept {
    return Duration(us / 1'000'000, static_cast<std::uint32_t>(us % 1'000'000) * detail::NANOS_PER_MICRO);
  }
  static constexpr Duration from_nanos(std::uint64_t ns) noexcept {
    return Duration(ns / detail::NANOS_PER_SEC, static_cast<std::uint32_t>(ns % detail::NANOS_PER_SEC));
  }

  constexpr bool is_zero() const noexcept { return secs_ == 0 && nanos_ == 0; }
  // The whole seconds; the fraction is in subsec_*.
  constexpr std::uint64_t as_secs() const noexcept { return secs_; }
  constexpr std::uint32_t subsec_millis() const noexcept { return nanos_ / detail::NANOS_PER_MILLI; }
  constexpr std::uint32_t subsec_micros() const noexcept { return nanos_ / detail::NANOS_PER_MICRO; }
  constexpr std::uint32_t subsec_nanos() const noexcept { return nanos_; }
  // The whole span in one unit, truncated.
  constexpr num::u128 as_millis() const noexcept {
    return num::u128(secs_) * 1000 + nanos_ / detail::NANOS_PER_MILLI;
  }
  constexpr num::u128 as_micros() const noexcept {
    return num::u128(secs_) * 1'000'000 + nanos_ / detail::NANOS_PER_MICRO;
  }
  constexpr num::u128 as_nanos() const noexcept { return num::u128(secs_) * detail::NANOS_PER_SEC + nanos_; }

  // None on overflow (or, for checked_sub, when `rhs` is larger; for
  // checked_div, when `rhs` is zero).
  constexpr Option<Duration> checked_add(Duration rhs) const noexcept {
    std::uint64_t secs;
    if (__builtin_add_overflow(secs_, rhs.secs_, &secs)) return None;
    std::uint32_t nanos = nanos_ + rhs.nanos_;
    if (nanos >= detail::NANOS_PER_SEC) {
      nanos -= detail::NANOS_PER_SEC;
      if (__builtin_add_overflow(secs, std::uint64_t{1}, &secs)) return None;
    }
    return Duration(secs, nanos);
  }
  constexpr Option<Duration> checked_sub(Duration rhs) const noexcept {
    std::uint64_t secs;
    if (__builtin_sub_overflow(secs_, rhs.secs_, &secs)) return None;
    std::uint32_t nanos;
    if (nanos_ >= rhs.nanos_) {
      nanos = nanos_ - rhs.nanos_;
    } else {
      if (__builtin_sub_overflow(secs, std::uint64_t{1}, &secs)) return None;
      nanos = nanos_ + detail::NANOS_PER_SEC - rhs.nanos_;
    }
    return Duration(secs, nanos);
  }
  constexpr Option<Duration> checked_mul(std::uint32_t rhs) const noexcept {
    std::uint64_t total_nanos = std::uint64_t{nanos_} * rhs;
    std::uint64_t extra = total_nanos / detail::NANOS_PER_SEC;
    std::uint64_t secs;
    if (__builtin_mul_overflow(secs_, std::uint64_t{rhs}, &secs)) return None;
    if (__builtin_add_overflow(secs, extra, &secs)) return None;
    return Duration(secs, static_cast<std::uint32_t>(total_nanos % detail::NANOS_PER_SEC));
  }
  constexpr Option<Duration> checked_div(std::uint32_t rhs) const noexcept {
    if (rhs == 0) return None;
    std::uint64_t secs = secs_ / rhs;
    std::uint64_t carry = secs_ - secs * rhs;
    std::uint64_t extra = carry * detail::NANOS_PER_SEC / rhs;
    std::uint32_t nanos = static_cast<std::uint32_t>(nanos_ / rhs + extra);
    return Duration(secs, nanos);
  }
  constexpr Duration saturating_add(Duration rhs) const noexcept {
    Option<Duration> r = checked_add(rhs);
    return r.is_some() ? *r : MAX_VALUE();
  }
  constexpr Duration saturating_sub(Duration rhs) const noexcept {
    Option<Duration> r = checked_sub(rhs);
    return r.is_some() ? *r : Duration();
  }
  constexpr Duration saturating_mul(std::uint32_t rhs) const noexcept {
    Option<Duration> r = checked_mul(rhs);
    return r.is_some() ? *r : MAX_VALUE();
  }
  // The distance between two durations, whichever is larger.
  constexpr Duration abs_diff(Duration other) const noexcept {
    return *this >= other ? *checked_sub(other) : *other.checked_sub(*this);
  }

  // The panicking forms behind the operators, with the caller's location.
  constexpr Duration add(Duration rhs, const panic::Location& loc = panic::Location::caller()) const {
    Option<Duration> r = checked_add(rhs);
    if (r.is_none()) detail::duration_add_overflow(loc);
    return *r;
  }
  constexpr Duration sub(Duration rhs, const panic::Location& loc = panic::Location::caller()) const {
    Option<Duration> r = checked_sub(rhs);
    if (r.is_none()) detail::duration_sub_overflow(loc);
    return *r;
  }
  constexpr Duration mul(std::uint32_t rhs, const panic::Location& loc = panic::Location::caller()) const {
    Option<Duration> r = checked_mul(rhs);
    if (r.is_none()) detail::duration_mul_overflow(loc);
    return *r;
  }
  constexpr Duration div(std::uint32_t rhs, const panic::Location& loc = panic::Location::caller()) const {
    Option<Duration> r = checked_div(rhs);
    if (r.is_none()) detail::duration_div_by_zero(loc);
    return *r;
  }

  // Seconds as floating point: secs + nanos / 10^9.
  constexpr double as_secs_f64() const noexcept {
    return static_cast<double>(secs_) + static_cast<double>(nanos_) / static_cast<double>(detail::NANOS_PER_SEC);
  }
  constexpr float as_secs_f32() const noexcept {
    return static_cast<float>(secs_) + static_cast<float>(nanos_) / static_cast<float>(detail::NANOS_PER_SEC);
  }
  // The duration nearest to `secs` seconds (ties to an even nanosecond
  // count). Errors: negative (below -0.0), or too large for Duration or NaN.
  KELP_API static Result<Duration, TryFromFloatSecsError> try_from_secs_f64(double secs) noexcept;
  KELP_API static Result<Duration, TryFromFloatSecsError> try_from_secs_f32(float secs) noexcept;
  // The same; panics with the error's text instead.
  static Duration from_secs_f64(double secs, const panic::Location& loc = panic::Location::caller());
  static Duration from_secs_f32(float secs, const panic::Location& loc = panic::Location::caller());
  // This duration scaled by a float factor; panics as from_secs_f64.
  Duration mul_f64(double rhs, const panic::Location& loc = panic::Location::caller()) const {
    return from_secs_f64(rhs * as_secs_f64(), loc);
  }
  Duration div_f64(double rhs, const panic::Location& loc = panic::Location::caller()) const {
    return from_secs_f64(as_secs_f64() / rhs, loc);
  }
  constexpr double div_duration_f64(Duration rhs) const noexcept { return as_secs_f64() / rhs.as_secs_f64(); }

  friend constexpr bool operator==(const Duration&, const Duration&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Duration&, const Duration&) noexcept = default;

  // The operators panic as add, sub, mul and div, at the caller's line: an
  // operator cannot take a defaulted location, so the operand that is not
  // a Duration's own is taken as a DurationArg or FactorArg, whose implicit
  // constructor captures the location of the operand's expression.
  friend constexpr Duration operator+(Duration a, detail::DurationArg b);
  friend constexpr Duration operator-(Duration a, detail::DurationArg b);
  friend constexpr Duration operator*(Duration a, detail::FactorArg b);
  friend constexpr Duration operator*(detail::FactorArg a, Duration b);
  friend constexpr Duration operator/(Duration a, detail::FactorArg b);
  constexpr Duration& operator+=(detail::DurationArg b);
  constexpr Duration& operator-=(detail::DurationArg b);
  constexpr Duration& operator*=(detail::FactorArg b);
  constexpr Duration& operator/=(detail::FactorArg b);

 private:
  constexpr Duration(std::uint64_t secs, std::uint32_t nanos) noexcept : secs_(secs), nanos_(nanos) {}
  static constexpr Duration MAX_VALUE() noexcept {
    return Duration(~std::uint64_t{0}, detail::NANOS_PER_SEC - 1);
  }

  std::uint64_t secs_ = 0;
  std::uint32_t nanos_ = 0;
};

static_assert(sizeof(Duration) == 16);
static_assert(std::is_trivially_copyable_v<Duration>);

inline constexpr Duration Duration::ZERO = Duration::from_secs(0);
inline constexpr Duration Duration::MAX = Duration::new_(~std::uint64_t{0}, detail::NANOS_PER_SEC - 1);
inline constexpr Duration Duration::SECOND = Duration::from_secs(1);
inline constexpr Duration Duration::MILLISECOND = Duration::from_millis(1);
inline constexpr Duration Duration::MICROSECOND = Duration::from_micros(1);
inline constexpr Duration Duration::NANOSECOND = Duration::from_nanos(1);

namespace detail {
// An operand of the Duration operators with the location of the expression
// it came from (see Duration's operators).
struct DurationArg {
  // Implicit on purpose: the conversion at the operator is what captures.
  constexpr DurationArg(Duration d, const panic::Location& loc = panic::Location::caller()) noexcept
      : value(d), loc(loc) {}
  Duration value;
  panic::Location loc;
};
struct FactorArg {
  constexpr FactorArg(std::uint32_t n, const panic::Location& loc = panic::Location::caller()) noexcept
      : value(n), loc(loc) {}
  std::uint32_t value;
  panic::Location loc;
};
}  // namespace detail

constexpr Duration operator+(Duration a, detail::DurationArg b) { return a.add(b.value, b.loc); }
constexpr Duration operator-(Duration a, detail::DurationArg b) { return a.sub(b.value, b.loc); }
constexpr Duration operator*(Duration a, detail::FactorArg b) { return a.mul(b.value, b.loc); }
constexpr Duration operator*(detail::FactorArg a, Duration b) { return b.mul(a.value, a.loc); }
constexpr Duration operator/(Duration a, detail::FactorArg b) { return a.div(b.value, b.loc); }
constexpr Duration& Duration::operator+=(detail::DurationArg b) { return *this = add(b.value, b.loc); }
constexpr Duration& Duration::operator-=(detail::DurationArg b) { return *this = sub(b.value, b.loc); }
constexpr Duration& Duration::operator*=(detail::FactorArg b) { return *this = mul(b.value, b.loc); }
constexpr Duration& Duration::operator/=(detail::FactorArg b) { return *this = div(b.value, b.loc); }

// Why a float could not become a Duration.
class TryFromFloatSecsError {
 public:
  enum class Kind : std::uint8_t { Negative, OverflowOrNan };

  constexpr explicit TryFromFloatSecsError(Kind kind) noexcept : kind_(kind) {}
  constexpr Kind kind() const noexcept { return kind_; }
  // "cannot convert float seconds to Duration: value is negative" or
  // "...: value is either too big or NaN".
  KELP_API Str description() const noexcept;

  friend constexpr bool operator==(const TryFromFloatSecsError&, const TryFromFloatSecsError&) noexcept = default;

 private:
  Kind kind_;
};

inline Duration Duration::from_secs_f64(double secs, const panic::Location& loc) {
  Result<Duration, TryFromFloatSecsError> r = try_from_secs_f64(secs);
  if (r.is_err()) detail::duration_float_failed(r.error(), loc);
  return r.value_unchecked();
}
inline Duration Duration::from_secs_f32(float secs, const panic::Location& loc) {
  Result<Duration, TryFromFloatSecsError> r = try_from_secs_f32(secs);
  if (r.is_err()) detail::duration_float_failed(r.error(), loc);
  return r.value_unchecked();
}

namespace detail {
KELP_API fmt::Result debug_duration(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_try_from_float_secs_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_try_from_float_secs_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::time

namespace kelp::fmt {
template <> struct Debug<time::Duration> { static constexpr RenderFn erased = &time::detail::debug_duration; };
template <> struct Display<time::TryFromFloatSecsError> {
  static constexpr RenderFn erased = &time::detail::display_try_from_float_secs_error;
};
template <> struct Debug<time::TryFromFloatSecsError> {
  static constexpr RenderFn erased = &time::detail::debug_try_from_float_secs_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
