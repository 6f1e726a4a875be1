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

// A chrono duration since the epoch as a Timespec (seconds floored, the
// nanoseconds of the rest truncated), or None beyond the signed seconds.
// The count is scaled in 128 bits, so no step overflows: |count| < 2^64 and
// num < 2^63 keep count * num below 2^127, and the remainder, below den,
// times 10^9 stays below 2^93.
template <class Rep, class Period>
constexpr Option<sys::pal::unix::time::Timespec> timespec_of(std::chrono::duration<Rep, Period> d) noexcept {
  constexpr std::int64_t NS = 1'000'000'000;
  if constexpr (std::is_floating_point_v<Rep>) {
    const long double s =
        static_cast<long double>(d.count()) * static_cast<long double>(Period::num) / static_cast<long double>(Period::den);
    // Written so that NaN fails too; 2^63 itself is out of range.
    if (!(s >= -0x1p63L && s < 0x1p63L)) return None;
    long double whole = static_cast<long double>(static_cast<std::int64_t>(s));
    if (whole > s) whole -= 1;  // floor of a negative fraction
    if (whole < -0x1p63L) return None;
    long double nsec = (s - whole) * static_cast<long double>(NS);
    std::uint32_t n = nsec >= static_cast<long double>(NS) ? NS - 1 : static_cast<std::uint32_t>(nsec);
    return sys::pal::unix::time::Timespec{static_cast<std::int64_t>(whole), n};
  } else {
    static_assert(sizeof(Rep) <= 8, "a chrono count wider than 64 bits");
    using num::i128;
    const i128 scaled = static_cast<i128>(d.count()) * static_cast<i128>(Period::num);
    i128 secs = scaled / Period::den;
    i128 rem = scaled % Period::den;
    if (rem < 0) {
      rem += Period::den;
      --secs;
    }
    if (secs < std::numeric_limits<std::int64_t>::min() || secs > std::numeric_limits<std::int64_t>::max()) return None;
    return sys::pal::unix::time::Timespec{static_cast<std::int64_t>(secs),
                                          static_cast<std::uint32_t>(rem * NS / Period::den)};
  }
}
// A time's nanoseconds since the epoch, or None beyond 64 signed bits. Below
// the epoch a second is borrowed into the nanoseconds first: for the
// smallest chrono time point secs * 10^9 alone is below -2^63 although the
// whole sum fits.
inline constexpr Option<std::int64_t> nanos_of(const sys::pal::unix::time::Timespec& t) noexcept {
  std::int64_t secs = t.tv_sec;
  std::int64_t nsec = t.tv_nsec;
  if (secs < 0 && nsec > 0) {
    ++secs;
    nsec -= 1'000'000'000;
  }
  std::int64_t ns;
  if (__builtin_mul_overflow(secs, std::int64_t{1'000'000'000}, &ns)) return None;
  if (__builtin_add_overflow(ns, nsec, &ns)) return None;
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

  // At the caller's line, through DurationArg (see Duration's operators).
  friend constexpr Instant operator+(Instant a, detail::DurationArg d) { return a.add(d.value, d.loc); }
  friend constexpr Instant operator-(Instant a, detail::DurationArg d) { return a.sub(d.value, d.loc); }
  friend constexpr Duration operator-(Instant a, Instant b) noexcept { return a.duration_since(b); }
  constexpr Instant& operator+=(detail::DurationArg d) { return *this = add(d.value, d.loc); }
  constexpr Instant& operator-=(detail::DurationArg d) { return *this = sub(d.value, d.loc); }
  friend constexpr bool operator==(const Instant&, const Instant&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Instant&, const Instant&) noexcept = default;

  // std::chrono::steady_clock reads CLOCK_MONOTONIC with the same origin.
  // Panics when the time point is beyond the signed seconds (only possible
  // for a steady_clock coarser than nanoseconds).
  static constexpr Instant from_chrono(std::chrono::steady_clock::time_point tp,
                                       const panic::Location& loc = panic::Location::caller()) {
    Option<sys::pal::unix::time::Timespec> t = detail::timespec_of(tp.time_since_epoch());
    if (t.is_none()) detail::chrono_time_point_out_of_range(loc);
    return Instant(*t);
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
  // The instant of a CLOCK_MONOTONIC reading; a tv_nsec of 10^9 or more is
  // the InvalidData error "invalid timestamp", as for a clock reading.
  KELP_API static io::Result<Instant> from_timespec(sys::pal::unix::time::Timespec t);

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
