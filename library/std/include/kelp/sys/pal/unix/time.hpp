// kelp::sys::pal::unix::time::Timespec: a clock reading as signed seconds
// and nanoseconds in 0..=999,999,999, ordered by (tv_sec, tv_nsec). The
// clocks of kelp::time are built on it. Its public name is
// kelp::time::Timespec: under -std=gnu++20 `unix` is a macro.
//
//   #include <time.h>
//   using kelp::time::Timespec;
//   Timespec earlier = Timespec::now(CLOCK_MONOTONIC);
//   Timespec t = Timespec::now(CLOCK_MONOTONIC);
//   auto d = t.sub_timespec(earlier);   // Ok(t - earlier) or Err(earlier - t)
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/time/duration.hpp>

namespace kelp::sys::pal::unix::time {

inline constexpr std::uint32_t NSEC_PER_SEC = 1'000'000'000;

struct Timespec {
  std::int64_t tv_sec;
  std::uint32_t tv_nsec;

  // (tv_sec, tv_nsec) with tv_nsec below 10^9; the caller guarantees it.
  static constexpr Timespec new_unchecked(std::int64_t secs, std::uint32_t nsec) noexcept { return {secs, nsec}; }
  // Whether tv_nsec is below 10^9, as every reading and every clock value
  // keeps it; the arithmetic below assumes it.
  constexpr bool is_valid() const noexcept { return tv_nsec < NSEC_PER_SEC; }
  static constexpr Timespec zero() noexcept { return {0, 0}; }

  // Reads `clock` (a CLOCK_* id) through the system-call seam. A failing
  // call, or a reading with tv_nsec of 10^9 or more, panics.
  KELP_API static Timespec now(int clock);

  // Ok(self - other) when self >= other, else Err(other - self).
  constexpr kelp::Result<kelp::time::Duration, kelp::time::Duration> sub_timespec(const Timespec& other) const noexcept;
  // None when the seconds overflow.
  constexpr Option<Timespec> checked_add_duration(kelp::time::Duration d) const noexcept;
  constexpr Option<Timespec> checked_sub_duration(kelp::time::Duration d) const noexcept;

  friend constexpr bool operator==(const Timespec&, const Timespec&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Timespec&, const Timespec&) noexcept = default;
};

static_assert(sizeof(Timespec) == 16);

constexpr kelp::Result<kelp::time::Duration, kelp::time::Duration> Timespec::sub_timespec(
    const Timespec& other) const noexcept {
  if (*this < other) return kelp::Err(other.sub_timespec(*this).value_unchecked());
  // The true difference fits 64 unsigned bits; the signed one may not.
  const std::uint64_t a = static_cast<std::uint64_t>(tv_sec), b = static_cast<std::uint64_t>(other.tv_sec);
  if (tv_nsec >= other.tv_nsec) return kelp::time::Duration::new_(a - b, tv_nsec - other.tv_nsec);
  return kelp::time::Duration::new_(a - b - 1, tv_nsec + NSEC_PER_SEC - other.tv_nsec);
}

constexpr Option<Timespec> Timespec::checked_add_duration(kelp::time::Duration d) const noexcept {
  std::int64_t secs;
  if (__builtin_add_overflow(tv_sec, d.as_secs(), &secs)) return None;
  std::uint32_t nsec = tv_nsec + d.subsec_nanos();
  if (nsec >= NSEC_PER_SEC) {
    nsec -= NSEC_PER_SEC;
    if (__builtin_add_overflow(secs, std::int64_t{1}, &secs)) return None;
  }
  return Timespec{secs, nsec};
}

constexpr Option<Timespec> Timespec::checked_sub_duration(kelp::time::Duration d) const noexcept {
  std::int64_t secs;
  if (__builtin_sub_overflow(tv_sec, d.as_secs(), &secs)) return None;
  std::int32_t nsec = static_cast<std::int32_t>(tv_nsec) - static_cast<std::int32_t>(d.subsec_nanos());
  if (nsec < 0) {
    nsec += static_cast<std::int32_t>(NSEC_PER_SEC);
    if (__builtin_sub_overflow(secs, std::int64_t{1}, &secs)) return None;
  }
  return Timespec{secs, static_cast<std::uint32_t>(nsec)};
}

namespace detail {
// `Name { tv_sec: 1, tv_nsec: 2 }`, or the multi-line form under `#`.
KELP_API fmt::Result debug_timespec_as(Str name, const Timespec& t, fmt::Formatter& f);
KELP_API fmt::Result debug_timespec(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sys::pal::unix::time

namespace kelp::time {
using Timespec = sys::pal::unix::time::Timespec;
}  // namespace kelp::time

namespace kelp::fmt {
template <> struct Debug<sys::pal::unix::time::Timespec> {
  static constexpr RenderFn erased = &sys::pal::unix::time::detail::debug_timespec;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
