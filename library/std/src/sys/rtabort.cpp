/*
 * Prints a last message straight to standard error and aborts, ignoring any failure to write.
 */
#include <cstdlib>

#include <kelp/sys/rtabort.hpp>
#include <kelp/sys/stderr_raw.hpp>

namespace kelp::sys {

void abort_internal_fatal(Str message) noexcept {
  RawStderr err;
  (void)err.write_str("fatal runtime error: ");
  (void)err.write_str(message);
  (void)err.write_str(", aborting\n");
  std::abort();
}

}  // namespace kelp::sys
