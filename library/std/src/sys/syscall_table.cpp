#include <time.h>
#include <unistd.h>

#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys {

namespace {
constexpr SyscallTable REAL = {
    /* write */ ::write,
    /* clock_gettime */ ::clock_gettime,
};
constinit SyscallTable live = REAL;
}  // namespace

SyscallTable& syscalls() noexcept { return live; }
const SyscallTable& real_syscalls() noexcept { return REAL; }

}  // namespace kelp::sys
