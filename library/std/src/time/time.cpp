/*
 * Reads the system clocks into Instant and SystemTime, checks timestamps that come from outside,
 * and holds the panics and debug forms of both types. The now() functions wrap a clock reading
 * directly, while from_timespec() returns an error for a value that is not valid. The panic
 * functions take the location to report as an argument, so that the message can name the place of
 * the failed arithmetic.
 */
#include <time.h>

#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>
#include <kelp/time/instant.hpp>
#include <kelp/time/system_time.hpp>

namespace kelp::time {

using namespace kelp::literals;
using sys::pal::unix::time::Timespec;

// The monotonic clock does not go backwards, so the difference of two readings on one machine
// measures elapsed time.
Instant Instant::now() { return Instant(Timespec::now(CLOCK_MONOTONIC)); }
// The real-time clock can be set back, so a later reading may be the smaller one.
SystemTime SystemTime::now() { return SystemTime(Timespec::now(CLOCK_REALTIME)); }

io::Result<Instant> Instant::from_timespec(Timespec t) {
  if (!t.is_valid()) return Err(KELP_IO_CONST_ERROR(io::ErrorKind::InvalidData, "invalid timestamp"));
  return Instant(t);
}
io::Result<SystemTime> SystemTime::from_timespec(Timespec t) {
  if (!t.is_valid()) return Err(KELP_IO_CONST_ERROR(io::ErrorKind::InvalidData, "invalid timestamp"));
  return SystemTime(t);
}

namespace detail {

void instant_add_overflow(const panic::Location& loc) {
  panicking::panic("overflow when adding duration to instant", loc);
}
void instant_sub_overflow(const panic::Location& loc) {
  panicking::panic("overflow when subtracting duration from instant", loc);
}
void system_time_add_overflow(const panic::Location& loc) {
  panicking::panic("overflow when adding duration to `SystemTime`", loc);
}
void system_time_sub_overflow(const panic::Location& loc) {
  panicking::panic("overflow when subtracting duration from `SystemTime`", loc);
}
void time_point_overflow(const panic::Location& loc) {
  panicking::panic("overflow converting a time to a std::chrono::time_point", loc);
}
void chrono_time_point_out_of_range(const panic::Location& loc) {
  panicking::panic("std::chrono::time_point out of range for a time", loc);
}

fmt::Result debug_instant(const void* value, fmt::Formatter& f) {
  return sys::pal::unix::time::detail::debug_timespec_as("Instant", static_cast<const Instant*>(value)->as_timespec(),
                                                         f);
}

fmt::Result debug_system_time(const void* value, fmt::Formatter& f) {
  return sys::pal::unix::time::detail::debug_timespec_as(
      "SystemTime", static_cast<const SystemTime*>(value)->as_timespec(), f);
}

fmt::Result display_system_time_error(const void*, fmt::Formatter& f) {
  return f.pad("second time provided was later than self");
}

fmt::Result debug_system_time_error(const void* value, fmt::Formatter& f) {
  const Duration d = static_cast<const SystemTimeError*>(value)->duration();
  // The line breaks and the indent are written by hand here; the duration itself is formatted with
  // {:?} in both forms.
  if (f.alternate()) return kelp::format_to(f.sink(), "SystemTimeError(\n    {:?},\n)"_f, d);
  return kelp::format_to(f.sink(), "SystemTimeError({:?})"_f, d);
}

}  // namespace detail

}  // namespace kelp::time
