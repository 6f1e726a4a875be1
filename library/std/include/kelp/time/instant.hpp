// kelp::time::Instant: a reading of the monotonic clock (CLOCK_MONOTONIC),
// for measuring how long something takes.
//
//   auto start = kelp::time::Instant::now();
//   work();
//   kelp::time::Duration spent = start.elapsed();
//
// Differences saturate at zero (an instant minus a later one is zero);
// adding or subtracting a duration panics when the seconds overflow, and
// checked_add / checked_sub return None instead. Interoperates with
// std::chrono::steady_clock, which reads the same clock.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <chrono>
#include <compare>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/time/duration.hpp>

namespace kelp::time {

namespace detail {
[[noreturn]] KELP_API void instant_add_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void instant_sub_overflow(const panic::Location& loc);
[[noreturn]] KELP_API void time_point_overflow(const panic::Location& loc);

// A chrono time point's nanoseconds since its epoch as a Timespec.
template <class Clock, class D>
constexpr sys::pal::unix::time::Timespec timespec_of(std::chrono::time_point<Clock, D> tp) noexcept {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t rem = ns % 1'000'000'000;
  if (rem < 0) {
    rem += 1'000'000'000;
    --secs;
  }
  return {secs, static_cast<std::uint32_t>(rem)};
}
// None when the reading is beyond what the time point's nanosecond count holds.
inline constexpr Option<std::int64_t> nanos_of(const sys::pal::unix::time::Timespec& t) noexcept {
  std::int64_t ns;
  if (__builtin_mul_overflow(t.tv_sec, std::int64_t{1'000'000'000}, &ns)) return None;
  if (__builtin_add_overflow(ns, std::int64_t{t.tv_nsec}, &ns)) return None;
  return ns;
}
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

  friend constexpr Instant operator+(Instant a, Duration d) { return a.add(d); }
  friend constexpr Instant operator-(Instant a, Duration d) { return a.sub(d); }
  friend constexpr Duration operator-(Instant a, Instant b) noexcept { return a.duration_since(b); }
  constexpr Instant& operator+=(Duration d) { return *this = add(d); }
  constexpr Instant& operator-=(Duration d) { return *this = sub(d); }
  friend constexpr bool operator==(const Instant&, const Instant&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Instant&, const Instant&) noexcept = default;

  // std::chrono::steady_clock reads CLOCK_MONOTONIC with the same origin.
  static constexpr Instant from_chrono(std::chrono::steady_clock::time_point tp) noexcept {
    return Instant(detail::timespec_of(tp));
  }
  // Panics when the instant is beyond the time point's nanosecond range.
  constexpr std::chrono::steady_clock::time_point to_chrono(
      const panic::Location& loc = panic::Location::caller()) const {
    Option<std::int64_t> ns = detail::nanos_of(t_);
    if (ns.is_none()) detail::time_point_overflow(loc);
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(*ns)));
  }

  constexpr const sys::pal::unix::time::Timespec& as_timespec() const noexcept { return t_; }
  static constexpr Instant from_timespec(sys::pal::unix::time::Timespec t) noexcept { return Instant(t); }

 private:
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
