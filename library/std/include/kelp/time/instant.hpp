// kelp::time::Instant: a reading of the monotonic clock (CLOCK_MONOTONIC),
// for measuring how long something takes.
//
//   void work();
//   auto start = kelp::time::Instant::now();
//   work();
//   kelp::time::Duration spent = start.elapsed();
//
// Differences saturate at zero (an instant minus a later one is zero);
// adding or subtracting a duration panics when the seconds overflow, and
// checked_add / checked_sub return None instead. Interoperates with
// std::chrono::steady_clock, which reads the same clock, through
// <kelp/time/chrono.hpp>.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/time/duration.hpp>

namespace kelp::time {

namespace detail {
[[noreturn]] KELP_API void instant_add_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void instant_sub_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void time_point_overflow(const panic::Location& loc);

[[noreturn]] KELP_API void chrono_time_point_out_of_range(const panic::Location& loc);

// Makes an Instant or SystemTime from a Timespec for the conversions of
// <kelp/time/chrono.hpp>.
struct TimeAccess;
}  // namespace detail

class Instant {
 public:
  // The monotonic clock now; panics if the clock cannot be read.
  KELP_API static Instant now();

  // The time from `earlier` to this instant, or zero when `earlier` is later.
  constexpr Duration duration_since(Instant earlier) const noexcept { return saturating_duration_since(earlier); }
  // The same, or None when `earlier` is later.
  constexpr Option<Duration> checked_duration_since(Instant earlier) const noexcept {
    auto r = t_.sub_timespec(earlier.t_);
    if (r.is_err()) return None;
    return r.value_unchecked();
  }
  constexpr Duration saturating_duration_since(Instant earlier) const noexcept {
    Option<Duration> d = checked_duration_since(earlier);
    return d.is_some() ? *d : Duration::ZERO;
  }
  // now() minus this instant, saturating at zero.
  Duration elapsed() const { return now().duration_since(*this); }

  // None when the seconds overflow.
  constexpr Option<Instant> checked_add(Duration d) const noexcept {
    Option<sys::pal::unix::time::Timespec> t = t_.checked_add_duration(d);
    if (t.is_none()) return None;
    return Instant(*t);
  }
  constexpr Option<Instant> checked_sub(Duration d) const noexcept {
    Option<sys::pal::unix::time::Timespec> t = t_.checked_sub_duration(d);
    if (t.is_none()) return None;
    return Instant(*t);
  }
  // Panic "overflow when adding duration to instant" / "overflow when
  // subtracting duration from instant"; the operators use them.
  constexpr Instant add(Duration d, const panic::Location& loc = panic::Location::caller()) const {
    Option<Instant> r = checked_add(d);
    if (r.is_none()) detail::instant_add_overflow(loc);
    return *r;
  }
  constexpr Instant sub(Duration d, const panic::Location& loc = panic::Location::caller()) const {
    Option<Instant> r = checked_sub(d);
    if (r.is_none()) detail::instant_sub_overflow(loc);
    return *r;
  }

  // At the caller's line, through DurationArg (see Duration's operators).
  friend constexpr Instant operator+(Instant a, detail::DurationArg d) { return a.add(d.value, d.loc); }
  friend constexpr Instant operator-(Instant a, detail::DurationArg d) { return a.sub(d.value, d.loc); }
  friend constexpr Duration operator-(Instant a, Instant b) noexcept { return a.duration_since(b); }
  constexpr Instant& operator+=(detail::DurationArg d) { return *this = add(d.value, d.loc); }
  constexpr Instant& operator-=(detail::DurationArg d) { return *this = sub(d.value, d.loc); }
  friend constexpr bool operator==(const Instant&, const Instant&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Instant&, const Instant&) noexcept = default;

  constexpr const sys::pal::unix::time::Timespec& as_timespec() const noexcept { return t_; }
  // The instant of a CLOCK_MONOTONIC reading; a tv_nsec of 10^9 or more is
  // the InvalidData error "invalid timestamp", as for a clock reading.
  KELP_API static io::Result<Instant> from_timespec(sys::pal::unix::time::Timespec t);

 private:
  friend struct detail::TimeAccess;
  constexpr explicit Instant(sys::pal::unix::time::Timespec t) noexcept : t_(t) {}

  sys::pal::unix::time::Timespec t_;
};

static_assert(sizeof(Instant) == 16);

namespace detail {
KELP_API fmt::Result debug_instant(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::time

namespace kelp::fmt {
// `Instant { tv_sec: 12, tv_nsec: 5 }`.
template <> struct Debug<time::Instant> { static constexpr RenderFn erased = &time::detail::debug_instant; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
