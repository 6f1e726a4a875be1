#include <errno.h>
#include <string.h>
#include <time.h>

#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys::pal::unix::time {

using namespace kelp::literals;

namespace {

// FIXME: these spell out the Debug forms of the OS error and of the constant
// "invalid timestamp" error by hand until io::Error exists to carry them.
[[noreturn]] void clock_failed(int code) {
  char buf[128];
  const char* message = ::strerror_r(code, buf, sizeof buf);
  const Str text = Str::from_utf8_unchecked(message, ::strlen(message));
  panicking::panic_fmt(kelp::format_args(
      "called `Result::unwrap()` on an `Err` value: Os {{ code: {}, message: \"{}\" }}"_f, code, text));
}

[[noreturn]] void invalid_timestamp() {
  panicking::panic(
      "called `Result::unwrap()` on an `Err` value: Error { kind: InvalidData, message: \"invalid timestamp\" }");
}

}  // namespace

Timespec Timespec::now(int clock) {
  struct timespec ts;
  if (syscalls().clock_gettime(/* clock */ static_cast<clockid_t>(clock), &ts) == -1) clock_failed(errno);
  if (ts.tv_nsec < 0 || ts.tv_nsec >= static_cast<long>(NSEC_PER_SEC)) invalid_timestamp();
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

namespace detail {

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
