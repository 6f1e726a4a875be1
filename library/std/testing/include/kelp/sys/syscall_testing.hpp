// Test hooks of the static testing library (kelpstd_testing), which the
// shared library does not export: the writable system-call table, for unit
// tests that make a call fail or return short counts (the shared library
// calls through a read-only one), and the reset of the statx probe.
//
//   auto saved = kelp::sys::testing::syscalls_mut();
//   kelp::sys::testing::syscalls_mut().write = [](int, const void*, std::size_t) -> ssize_t {
//     errno = EINTR;
//     return -1;
//   };
//   ...
//   kelp::sys::testing::syscalls_mut() = saved;
#pragma once

#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys::testing {

// The table kelp::sys::syscalls() returns in the testing library.
SyscallTable& syscalls_mut() noexcept;

}  // namespace kelp::sys::testing

namespace kelp::sys::fs::unix::detail {

// Forgets what the statx probe found, so that a test can start again.
void reset_statx_availability_for_testing() noexcept;

}  // namespace kelp::sys::fs::unix::detail
