#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <kelp/sys/syscall_table.hpp>

// Compiled twice: into the shared library with the real table only, and with
// KELP_SYSCALLS_TESTING into the static testing library, which adds the
// writable table the unit tests replace entries of.
#ifdef KELP_SYSCALLS_TESTING
#include <kelp/sys/syscall_testing.hpp>
#endif

// The C library's statx exists from glibc 2.28 on; an older one leaves the
// weak reference null and the raw system call is issued instead.
#pragma weak statx
// copy_file_range arrived in glibc 2.27; the same holds for it.
#pragma weak copy_file_range

namespace kelp::sys {

namespace {

int fcntl_call(int fd, int cmd, long arg) { return ::fcntl(fd, cmd, arg); }
int ioctl_call(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int open64_call(const char* path, int flags, unsigned mode) { return ::open64(path, flags, mode); }
int poll_call(struct pollfd* fds, unsigned long nfds, int timeout) { return ::poll(fds, nfds, timeout); }

long futex_call(unsigned* word, int op, unsigned value, const struct timespec* timeout,
                unsigned* word2, unsigned value3) {
  return ::syscall(SYS_futex, word, op, value, timeout, word2, value3);
}

int statx_call(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
  int (*libc_statx)(int, const char*, int, unsigned, struct statx*) = &::statx;
  if (libc_statx != nullptr) return libc_statx(dirfd, path, flags, mask, out);
  return static_cast<int>(::syscall(SYS_statx, dirfd, path, flags, mask, out));
}

ssize_t copy_file_range_call(int fd_in, off64_t* off_in, int fd_out, off64_t* off_out, std::size_t len,
                             unsigned flags) {
  ssize_t (*libc_cfr)(int, off64_t*, int, off64_t*, std::size_t, unsigned) = &::copy_file_range;
  if (libc_cfr != nullptr) return libc_cfr(fd_in, off_in, fd_out, off_out, len, flags);
  return ::syscall(/* copy_file_range */ 326, fd_in, off_in, fd_out, off_out, len, flags);
}

int openat64_call(int dirfd, const char* path, int flags, unsigned mode) { return ::openat64(dirfd, path, flags, mode); }

constexpr SyscallTable REAL = {
    /* read */ ::read,
    /* write */ ::write,
    /* pread64 */ ::pread64,
    /* pwrite64 */ ::pwrite64,
    /* readv */ ::readv,
    /* writev */ ::writev,
    /* preadv */ ::preadv64,
    /* pwritev */ ::pwritev64,
    /* lseek64 */ ::lseek64,
    /* close */ ::close,
    /* fcntl */ fcntl_call,
    /* ioctl */ ioctl_call,
    /* open64 */ open64_call,
    /* statx */ statx_call,
    /* fstat64 */ ::fstat64,
    /* stat64 */ ::stat64,
    /* lstat64 */ ::lstat64,
    /* ftruncate64 */ ::ftruncate64,
    /* fsync */ ::fsync,
    /* fdatasync */ ::fdatasync,
    /* fchmod */ ::fchmod,
    /* futimens */ ::futimens,
    /* flock */ ::flock,
    /* readlink */ ::readlink,
    /* getcwd */ ::getcwd,
    /* clock_gettime */ ::clock_gettime,
    /* clock_nanosleep */ ::clock_nanosleep,
    /* futex */ futex_call,
    /* sched_yield */ ::sched_yield,
    /* openat64 */ openat64_call,
    /* mkdir */ ::mkdir,
    /* rmdir */ ::rmdir,
    /* unlink */ ::unlink,
    /* unlinkat */ ::unlinkat,
    /* rename */ ::rename,
    /* linkat */ ::linkat,
    /* symlink */ ::symlink,
    /* chmod */ ::chmod,
    /* utimensat */ ::utimensat,
    /* chown */ ::chown,
    /* lchown */ ::lchown,
    /* fchown */ ::fchown,
    /* chroot */ ::chroot,
    /* mkfifo */ ::mkfifo,
    /* realpath */ ::realpath,
    /* fstatat64 */ ::fstatat64,
    /* opendir */ ::opendir,
    /* fdopendir */ ::fdopendir,
    /* readdir64 */ ::readdir64,
    /* closedir */ ::closedir,
    /* dirfd */ ::dirfd,
    /* copy_file_range */ copy_file_range_call,
    /* sendfile64 */ ::sendfile64,
    /* splice */ ::splice,
    /* pipe2 */ ::pipe2,
    /* dup2 */ ::dup2,
    /* poll */ poll_call,
    /* dup */ ::dup,
};
#ifdef KELP_SYSCALLS_TESTING
// Not synchronised: tests swap entries while no other thread makes the call.
constinit SyscallTable live = REAL;
#endif

}  // namespace

#ifdef KELP_SYSCALLS_TESTING
const SyscallTable& syscalls() noexcept { return live; }
SyscallTable& testing::syscalls_mut() noexcept { return live; }
#else
const SyscallTable& syscalls() noexcept { return REAL; }
#endif
const SyscallTable& real_syscalls() noexcept { return REAL; }

}  // namespace kelp::sys
