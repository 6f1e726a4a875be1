// Conversions between kelp::time::Duration and std::chrono::duration, kept
// out of <kelp/time/duration.hpp> so that code which never meets std::chrono
// does not parse <chrono>.
//
//   using namespace std::chrono;
//   kelp::time::Duration d = kelp::time::from_chrono(milliseconds(1500));  // 1.5s
//   nanoseconds ns = kelp::time::to_chrono(d);                  // 1500000000ns
//   milliseconds ms = kelp::time::to_chrono<milliseconds>(d);   // 1500ms
//   kelp::time::checked_to_chrono<seconds>(kelp::time::Duration::MAX);  // Some
//
// A chrono duration whose count does not fit the target's Rep is an
// overflow; finer units are truncated toward zero. A negative chrono
// duration, or one beyond Duration::MAX, has no Duration.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ratio>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/result/result.hpp>
#include <kelp/time/duration.hpp>

namespace kelp::time {

// `d` as the chrono duration D, or None when its count does not fit D's Rep.
template <class D = std::chrono::nanoseconds>
constexpr Option<D> checked_to_chrono(Duration d) noexcept {
  using Rep = typename D::rep;
  using Period = typename D::period;
  if constexpr (std::is_floating_point_v<Rep>) {
    // seconds * den / num, in the target's own arithmetic.
    Rep s = static_cast<Rep>(d.as_secs()) + static_cast<Rep>(d.subsec_nanos()) / static_cast<Rep>(detail::NANOS_PER_SEC);
    return D(s * static_cast<Rep>(Period::den) / static_cast<Rep>(Period::num));
  } else {
    // Count = nanoseconds * r.num / r.den with r = nano / Period.
    using R = std::ratio_divide<std::nano, Period>;
    num::u128 count;
    if (__builtin_mul_overflow(d.as_nanos(), static_cast<num::u128>(R::num), &count)) return None;
    count /= static_cast<num::u128>(R::den);
    if (count > static_cast<num::u128>(std::numeric_limits<Rep>::max())) return None;
    return D(static_cast<Rep>(count));
  }
}

// The same; panics on overflow.
template <class D = std::chrono::nanoseconds>
constexpr D to_chrono(Duration d, const panic::Location& loc = panic::Location::caller()) {
  Option<D> r = checked_to_chrono<D>(d);
  if (r.is_none()) detail::duration_chrono_overflow(loc);
  return *r;
}

// None for a negative duration or one beyond Duration::MAX.
template <class Rep, class Period>
constexpr Option<Duration> try_from_chrono(std::chrono::duration<Rep, Period> d) noexcept {
  if (d < d.zero()) return None;
  if constexpr (std::is_floating_point_v<Rep>) {
    double s = static_cast<double>(d.count()) * static_cast<double>(Period::num) / static_cast<double>(Period::den);
    Result<Duration, TryFromFloatSecsError> r = Duration::try_from_secs_f64(s);
    if (r.is_err()) return None;
    return r.value_unchecked();
  } else {
    // Nanoseconds = count * r.num / r.den with r = Period / nano.
    using R = std::ratio_divide<Period, std::nano>;
    num::u128 ns;
    if (__builtin_mul_overflow(static_cast<num::u128>(d.count()), static_cast<num::u128>(R::num), &ns)) return None;
    ns /= static_cast<num::u128>(R::den);
    num::u128 secs = ns / detail::NANOS_PER_SEC;
    if (secs > ~std::uint64_t{0}) return None;
    return Duration::new_(static_cast<std::uint64_t>(secs), static_cast<std::uint32_t>(ns % detail::NANOS_PER_SEC));
  }
}

// Panics for a negative duration or one beyond Duration::MAX.
template <class Rep, class Period>
constexpr Duration from_chrono(std::chrono::duration<Rep, Period> d,
                               const panic::Location& loc = panic::Location::caller()) {
  if (d < d.zero()) detail::duration_chrono_negative(loc);
  Option<Duration> r = try_from_chrono(d);
  if (r.is_none()) detail::duration_chrono_overflow(loc);
  return *r;
}

}  // namespace kelp::time

#include <kelp/detail/epilogue.hpp>
