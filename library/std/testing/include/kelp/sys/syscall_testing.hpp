// The writable system-call table of the static testing library (kelpstd_testing),
// for unit tests that make a call fail or return short counts. The shared
// library has no such table: it calls through a read-only one.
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
