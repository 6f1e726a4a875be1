// kelp::time::SystemTime: a reading of the wall clock (CLOCK_REALTIME). It
// can go backwards, so the difference of two readings is a Result.
//
//   using kelp::time::SystemTime;
//   auto since = SystemTime::now().duration_since(SystemTime::UNIX_EPOCH);
//   std::uint64_t secs;
//   if (since.is_ok()) secs = since.value().as_secs();
//   else secs = since.error().duration().as_secs();   // how far before the epoch
//
// Adding or subtracting a duration panics on overflow; checked_ forms return
// None and saturating_ forms clamp to the largest or smallest time.
// Interoperates with std::chrono::system_clock (same clock, same epoch)
// through <kelp/time/chrono.hpp>.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <limits>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/result/result.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/time/duration.hpp>
#include <kelp/time/instant.hpp>

namespace kelp::time {

// How much later the argument of duration_since was than the receiver.
// Display: "second time provided was later than self".
class SystemTimeError {
 public:
  constexpr explicit SystemTimeError(Duration d) noexcept : d_(d) {}
  constexpr Duration duration() const noexcept { return d_; }
  friend constexpr bool operator==(const SystemTimeError&, const SystemTimeError&) noexcept = default;

 private:
  Duration d_;
};

namespace detail {
[[noreturn]] KELP_API void system_time_add_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void system_time_sub_overflow(const panic::Location& loc);
}  // namespace detail

class SystemTime {
 public:
  // 1970-01-01 00:00:00 UTC: the reading (0, 0).
  static const SystemTime UNIX_EPOCH;

  // The wall clock now; panics if the clock cannot be read.
  KELP_API static SystemTime now();

  // The time from `earlier` to this one, or an error carrying how much
  // later `earlier` is.
  constexpr Result<Duration, SystemTimeError> duration_since(SystemTime earlier) const noexcept {
    auto r = t_.sub_timespec(earlier.t_);
    if (r.is_err()) return Err(SystemTimeError(r.error()));
    return r.value_unchecked();
  }
  // Zero when `earlier` is later.
  constexpr Duration saturating_duration_since(SystemTime earlier) const noexcept {
    auto r = t_.sub_timespec(earlier.t_);
    return r.is_ok() ? r.value_unchecked() : Duration::ZERO;
  }
  // now().duration_since(*this).
  Result<Duration, SystemTimeError> elapsed() const { return now().duration_since(*this); }

  constexpr Option<SystemTime> checked_add(Duration d) const noexcept {
    Option<sys::pal::unix::time::Timespec> t = t_.checked_add_duration(d);
    if (t.is_none()) return None;
    return SystemTime(*t);
  }
  constexpr Option<SystemTime> checked_sub(Duration d) const noexcept {
    Option<sys::pal::unix::time::Timespec> t = t_.checked_sub_duration(d);
    if (t.is_none()) return None;
    return SystemTime(*t);
  }
  // On overflow the largest time (2^63 - 1 s, 999,999,999 ns).
  constexpr SystemTime saturating_add(Duration d) const noexcept {
    Option<SystemTime> r = checked_add(d);
    return r.is_some() ? *r : SystemTime({std::numeric_limits<std::int64_t>::max(), 999'999'999});
  }
  // On overflow the smallest time (-2^63 s, 0 ns).
  constexpr SystemTime saturating_sub(Duration d) const noexcept {
    Option<SystemTime> r = checked_sub(d);
    return r.is_some() ? *r : SystemTime({std::numeric_limits<std::int64_t>::min(), 0});
  }
  // Panic "overflow when adding duration to `SystemTime`" / "overflow when
  // subtracting duration from `SystemTime`"; the operators use them.
  constexpr SystemTime add(Duration d, const panic::Location& loc = panic::Location::caller()) const {
    Option<SystemTime> r = checked_add(d);
    if (r.is_none()) detail::system_time_add_overflow(loc);
    return *r;
  }
  constexpr SystemTime sub(Duration d, const panic::Location& loc = panic::Location::caller()) const {
    Option<SystemTime> r = checked_sub(d);
    if (r.is_none()) detail::system_time_sub_overflow(loc);
    return *r;
  }

  // At the caller's line, through DurationArg (see Duration's operators).
  friend constexpr SystemTime operator+(SystemTime a, detail::DurationArg d) { return a.add(d.value, d.loc); }
  friend constexpr SystemTime operator-(SystemTime a, detail::DurationArg d) { return a.sub(d.value, d.loc); }
  constexpr SystemTime& operator+=(detail::DurationArg d) { return *this = add(d.value, d.loc); }
  constexpr SystemTime& operator-=(detail::DurationArg d) { return *this = sub(d.value, d.loc); }
  friend constexpr bool operator==(const SystemTime&, const SystemTime&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const SystemTime&, const SystemTime&) noexcept = default;

  constexpr const sys::pal::unix::time::Timespec& as_timespec() const noexcept { return t_; }
  // The time of a CLOCK_REALTIME reading; a tv_nsec of 10^9 or more is the
  // InvalidData error "invalid timestamp", as for a clock reading or a file
  // time.
  KELP_API static io::Result<SystemTime> from_timespec(sys::pal::unix::time::Timespec t);

 private:
  friend struct detail::TimeAccess;
  constexpr explicit SystemTime(sys::pal::unix::time::Timespec t) noexcept : t_(t) {}

  sys::pal::unix::time::Timespec t_;
};

static_assert(sizeof(SystemTime) == 16);

inline constexpr SystemTime SystemTime::UNIX_EPOCH = SystemTime(sys::pal::unix::time::Timespec::zero());
// The same epoch under its free name.
inline constexpr SystemTime UNIX_EPOCH = SystemTime::UNIX_EPOCH;

namespace detail {
KELP_API fmt::Result debug_system_time(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_system_time_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_system_time_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::time

namespace kelp::fmt {
// `SystemTime { tv_sec: 12, tv_nsec: 5 }`.
template <> struct Debug<time::SystemTime> { static constexpr RenderFn erased = &time::detail::debug_system_time; };
template <> struct Display<time::SystemTimeError> {
  static constexpr RenderFn erased = &time::detail::display_system_time_error;
};
// `SystemTimeError(1.5s)`.
template <> struct Debug<time::SystemTimeError> {
  static constexpr RenderFn erased = &time::detail::debug_system_time_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
