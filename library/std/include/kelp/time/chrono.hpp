// Conversions between kelp::time's types and std::chrono's, kept out of
// <kelp/time/instant.hpp> and <kelp/time/system_time.hpp> so that code which
// never meets std::chrono does not parse <chrono>. Includes the Duration
// conversions of <kelp/time/duration_chrono.hpp>.
//
//   using kelp::time::from_chrono;
//   kelp::time::Instant i = from_chrono(std::chrono::steady_clock::now());
//   kelp::time::SystemTime s = from_chrono(std::chrono::system_clock::now());
//   std::chrono::system_clock::time_point tp = kelp::time::to_chrono(s);
//
// std::chrono::steady_clock reads CLOCK_MONOTONIC with Instant's origin and
// std::chrono::system_clock reads CLOCK_REALTIME from SystemTime's epoch.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/time/duration_chrono.hpp>
#include <kelp/time/instant.hpp>
#include <kelp/time/system_time.hpp>

namespace kelp::time {

namespace detail {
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

struct TimeAccess {
  static constexpr Instant instant(sys::pal::unix::time::Timespec t) noexcept { return Instant(t); }
  static constexpr SystemTime system_time(sys::pal::unix::time::Timespec t) noexcept { return SystemTime(t); }
};
}  // namespace detail

// Panics when the time point is beyond the signed seconds (only possible
// for a steady_clock coarser than nanoseconds).
constexpr Instant from_chrono(std::chrono::steady_clock::time_point tp,
                              const panic::Location& loc = panic::Location::caller()) {
  Option<sys::pal::unix::time::Timespec> t = detail::timespec_of(tp.time_since_epoch());
  if (t.is_none()) detail::chrono_time_point_out_of_range(loc);
  return detail::TimeAccess::instant(*t);
}
// Panics when the instant is beyond the time point's nanosecond range.
constexpr std::chrono::steady_clock::time_point to_chrono(Instant i,
                                                          const panic::Location& loc = panic::Location::caller()) {
  Option<std::int64_t> ns = detail::nanos_of(i.as_timespec());
  if (ns.is_none()) detail::time_point_overflow(loc);
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(*ns)));
}

// Any chrono duration type; the time is floored to the second and the rest
// truncated to the nanosecond. Panics when the time point is beyond the
// signed seconds (a coarse or floating count can be).
template <class D>
constexpr SystemTime from_chrono(std::chrono::time_point<std::chrono::system_clock, D> tp,
                                 const panic::Location& loc = panic::Location::caller()) {
  Option<sys::pal::unix::time::Timespec> t = detail::timespec_of(tp.time_since_epoch());
  if (t.is_none()) detail::chrono_time_point_out_of_range(loc);
  return detail::TimeAccess::system_time(*t);
}
// Panics when the time is beyond the time point's nanosecond range.
constexpr std::chrono::system_clock::time_point to_chrono(SystemTime s,
                                                          const panic::Location& loc = panic::Location::caller()) {
  Option<std::int64_t> ns = detail::nanos_of(s.as_timespec());
  if (ns.is_none()) detail::time_point_overflow(loc);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(*ns)));
}

}  // namespace kelp::time

#include <kelp/detail/epilogue.hpp>
