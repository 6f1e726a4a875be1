// The one seam between the library and the kernel: every system call the
// library makes goes through this table of function pointers, which points
// at the real calls by default. Tests replace entries to make a call fail
// with any errno (EINTR, EAGAIN, ENOSYS, ...) or return short counts without
// a real fault.
//
//   auto saved = kelp::sys::syscalls();
//   kelp::sys::syscalls().write = [](int, const void*, std::size_t) -> ssize_t { errno = EINTR; return -1; };
//   ...
//   kelp::sys::syscalls() = saved;
#pragma once
#include <kelp/detail/prologue.hpp>

#include <sys/types.h>
#include <time.h>

#include <cstddef>

#include <kelp/config.hpp>

namespace kelp::sys {

struct SyscallTable {
  ssize_t (*write)(int fd, const void* buf, std::size_t count);
  int (*clock_gettime)(clockid_t clock, struct timespec* ts);
};

// The live table. Not synchronised: tests swap entries while no other thread
// makes the call.
KELP_API SyscallTable& syscalls() noexcept;
// The table of the real calls.
KELP_API const SyscallTable& real_syscalls() noexcept;

}  // namespace kelp::sys

#include <kelp/detail/epilogue.hpp>
