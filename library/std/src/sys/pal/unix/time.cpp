/*
 * Reads a clock into a range-checked Timespec and formats such values for debug output.
 */
#include <time.h>

#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/io/error.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys::pal::unix::time {

using namespace kelp::literals;

Timespec Timespec::now(int clock) {
  struct timespec ts;
  check_ret(syscalls().clock_gettime(/* clock */ static_cast<clockid_t>(clock), &ts)).unwrap();
  // Checked before the narrowing cast, which would turn -1 into 4294967295. A full second is
  // refused too, as it belongs in tv_sec.
  if (ts.tv_nsec < 0 || ts.tv_nsec >= static_cast<long>(NSEC_PER_SEC)) {
    // Unwrapping an Err panics, so control does not reach the return with a bad value.
    kelp::io::Result<void>(kelp::Err(KELP_IO_CONST_ERROR(kelp::io::ErrorKind::InvalidData, "invalid timestamp")))
        .unwrap();
  }
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

namespace detail {

// The caller supplies the name, so another type can share this layout. Alternate mode puts each
// field on its own line.
fmt::Result debug_timespec_as(Str name, const Timespec& t, fmt::Formatter& f) {
  if (f.alternate())
    return kelp::format_to(f.sink(), "{} {{\n    tv_sec: {},\n    tv_nsec: {},\n}}"_f, name, t.tv_sec, t.tv_nsec);
  return kelp::format_to(f.sink(), "{} {{ tv_sec: {}, tv_nsec: {} }}"_f, name, t.tv_sec, t.tv_nsec);
}

fmt::Result debug_timespec(const void* value, fmt::Formatter& f) {
  return debug_timespec_as("Timespec", *static_cast<const Timespec*>(value), f);
}

}  // namespace detail

}  // namespace kelp::sys::pal::unix::time
