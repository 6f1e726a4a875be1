/*
 * Raises the panic for an invalid descriptor and renders the two descriptor types as debug structs
 * showing the raw number.
 */
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/panicking.hpp>

namespace kelp::os::fd::detail {

void invalid_fd(const panic::Location& loc) { panicking::panic("fd != -1", loc); }

// The cast is unchecked, so value must point to an OwnedFd.
fmt::Result debug_owned_fd(const void* value, fmt::Formatter& f) {
  int fd = static_cast<const OwnedFd*>(value)->as_raw_fd();
  return f.debug_struct("OwnedFd").field("fd", fd).finish();
}

fmt::Result debug_borrowed_fd(const void* value, fmt::Formatter& f) {
  int fd = static_cast<const BorrowedFd*>(value)->as_raw_fd();
  return f.debug_struct("BorrowedFd").field("fd", fd).finish();
}

}  // namespace kelp::os::fd::detail
