// The one seam between the library and the kernel: every system call the
// library makes goes through this table of function pointers.
//
// The shared library holds one read-only table of the real calls (const, so
// it lands in relocation-read-only memory and no write can redirect a system
// call). The static testing library that the unit tests link holds a
// writable copy instead, which tests reach through
// kelp::sys::testing::syscalls_mut() (<kelp/sys/syscall_testing.hpp>) to make
// a call fail with any errno (EINTR, EAGAIN, ENOSYS, ...) or return short
// counts without a real fault.
//
// Calls that the C library declares variadic (fcntl, ioctl, open64) take
// their one optional argument explicitly here.
//
// Private to the library (not installed), and nothing here is exported from
// the shared object.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <sys/types.h>
#include <time.h>

#include <cstddef>

#include <kelp/config.hpp>

struct iovec;
struct pollfd;
struct stat64;
struct statx;
struct dirent64;
struct __dirstream;

namespace kelp::sys {

struct SyscallTable {
  // Descriptor I/O.
  ssize_t (*read)(int fd, void* buf, std::size_t count);
  ssize_t (*write)(int fd, const void* buf, std::size_t count);
  ssize_t (*pread64)(int fd, void* buf, std::size_t count, off64_t offset);
  ssize_t (*pwrite64)(int fd, const void* buf, std::size_t count, off64_t offset);
  ssize_t (*readv)(int fd, const struct iovec* iov, int iovcnt);
  ssize_t (*writev)(int fd, const struct iovec* iov, int iovcnt);
  ssize_t (*preadv)(int fd, const struct iovec* iov, int iovcnt, off64_t offset);
  ssize_t (*pwritev)(int fd, const struct iovec* iov, int iovcnt, off64_t offset);
  off64_t (*lseek64)(int fd, off64_t offset, int whence);
  int (*close)(int fd);
  int (*fcntl)(int fd, int cmd, long arg);
  int (*ioctl)(int fd, unsigned long request, void* arg);

  // Files.
  int (*open64)(const char* path, int flags, unsigned mode);
  int (*statx)(int dirfd, const char* path, int flags, unsigned mask, struct statx* out);
  int (*fstat64)(int fd, struct stat64* out);
  int (*stat64)(const char* path, struct stat64* out);
  int (*lstat64)(const char* path, struct stat64* out);
  int (*ftruncate64)(int fd, off64_t length);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*futimens)(int fd, const struct timespec times[2]);
  int (*flock)(int fd, int operation);
  ssize_t (*readlink)(const char* path, char* buf, std::size_t size);
  char* (*getcwd)(char* buf, std::size_t size);

  // Clocks and sleeping.
  int (*clock_gettime)(clockid_t clock, struct timespec* ts);
  int (*clock_nanosleep)(clockid_t clock, int flags, const struct timespec* request,
                         struct timespec* remaining);

  // Threads: the futex system call (returns -1 and sets errno on failure,
  // like syscall(2)) and giving up the processor.
  long (*futex)(unsigned* word, int op, unsigned value, const struct timespec* timeout,
                unsigned* word2, unsigned value3);
  int (*sched_yield)();

  // Directories, names and links. The directory streams are the C
  // library's (DIR is struct __dirstream).
  int (*openat64)(int dirfd, const char* path, int flags, unsigned mode);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*unlink)(const char* path);
  int (*unlinkat)(int dirfd, const char* path, int flags);
  int (*rename)(const char* from, const char* to);
  int (*linkat)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
  int (*symlink)(const char* target, const char* link);
  int (*chmod)(const char* path, mode_t mode);
  int (*utimensat)(int dirfd, const char* path, const struct timespec times[2], int flags);
  int (*chown)(const char* path, uid_t uid, gid_t gid);
  int (*lchown)(const char* path, uid_t uid, gid_t gid);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*chroot)(const char* path);
  int (*mkfifo)(const char* path, mode_t mode);
  char* (*realpath)(const char* path, char* resolved);
  int (*fstatat64)(int dirfd, const char* path, struct stat64* out, int flags);
  struct __dirstream* (*opendir)(const char* path);
  struct __dirstream* (*fdopendir)(int fd);
  struct dirent64* (*readdir64)(struct __dirstream* dir);
  int (*closedir)(struct __dirstream* dir);
  int (*dirfd)(struct __dirstream* dir);

  // Kernel-assisted copying and pipes. copy_file_range is the C library's
  // where it has one and the raw system call otherwise (returns -1 and
  // sets errno either way).
  ssize_t (*copy_file_range)(int fd_in, off64_t* off_in, int fd_out, off64_t* off_out, std::size_t len,
                             unsigned flags);
  ssize_t (*sendfile64)(int out_fd, int in_fd, off64_t* offset, std::size_t count);
  ssize_t (*splice)(int fd_in, off64_t* off_in, int fd_out, off64_t* off_out, std::size_t len, unsigned flags);
  int (*pipe2)(int fds[2], int flags);
  // The standard streams: putting /dev/null or another descriptor in the
  // place of descriptor 0, 1 or 2.
  int (*dup2)(int oldfd, int newfd);
  // Runtime start: the standard descriptors are polled, and a closed one is
  // filled with a duplicate of /dev/null.
  int (*poll)(struct pollfd* fds, unsigned long nfds, int timeout);
  int (*dup)(int fd);
};

// The table every system call of the library goes through: the real calls
// in the shared library, the tests' writable table in the testing library.
const SyscallTable& syscalls() noexcept;
// The table of the real calls.
const SyscallTable& real_syscalls() noexcept;

}  // namespace kelp::sys

#include <kelp/detail/epilogue.hpp>
