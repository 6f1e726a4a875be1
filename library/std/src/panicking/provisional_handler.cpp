// The panic handler. Until unwinding exists, a panic prints where it
// happened and its message to descriptor 2 and aborts the process.
#include <cstdlib>

#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/panic/panic_info.hpp>
#include <kelp/sys/stderr_raw.hpp>

extern "C" void kelp_begin_unwind(const kelp::panic::PanicInfo* info) {
  using namespace kelp::literals;
  kelp::sys::RawStderr err;
  (void)kelp::format_to(err, "panicked at {}:\n{}\n"_f, info->location(), info->message());
  std::abort();
}
