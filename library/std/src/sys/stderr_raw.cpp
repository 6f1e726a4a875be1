/*
 * Writes text to descriptor 2 without buffering, going on after short writes and interrupted
 * calls; a write of zero bytes is an error.
 */
#include <cerrno>

#include <kelp/sys/stderr_raw.hpp>
#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys {

fmt::Result RawStderr::write_str(Str text) {
  const char* p = text.data();
  std::size_t n = text.len();
  while (n > 0) {
    ssize_t w = syscalls().write(2, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fmt::Error{};
    }
    if (w == 0) return fmt::Error{};
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return fmt::Result::ok();
}

}  // namespace kelp::sys
