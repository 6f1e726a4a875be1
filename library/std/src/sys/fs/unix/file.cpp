/*
 * Opens files and carries out the operations on an open one: syncing, resizing, locking, seeking,
 * duplicating and setting permissions or times. A path becomes a C string, the options become
 * flags, and the resulting descriptor is owned by a File whose methods pass it to the syscall
 * table and return failures as errors. Position and locks belong to the kernel's open file, not to
 * the File object, so duplicates share them. The debug helpers at the end ask the kernel for a
 * descriptor's path and access mode, and also serve directory handles.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>

#include <kelp/bstr/byte_str.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/num/try_from_int_error.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/fs/unix/file.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/with_cstr.hpp>

namespace kelp::sys::fs::unix {

namespace {

// Without LOCK_NB in operation this blocks until the lock is granted. The call is not repeated
// here, so a wait ended by a signal comes back as an error.
io::Result<void> flock_call(int fd, int operation) {
  KELP_TRY_VOID(check_ret(syscalls().flock(fd, operation)));
  return {};
}

// LOCK_NB makes the kernel refuse instead of wait. That refusal is kept apart from real failures,
// so callers can tell a busy lock from a broken call.
Result<void, kelp::fs::TryLockError> try_flock(int fd, int operation) {
  if (syscalls().flock(fd, operation | LOCK_NB) == 0) return {};
  io::Error error = io::Error::last_errno();
  if (error.kind() == io::ErrorKind::WouldBlock) return Err(kelp::fs::TryLockError::WouldBlock());
  return Err(kelp::fs::TryLockError::Error(std::move(error)));
}

struct timespec to_timespec(const Option<time::SystemTime>& t) noexcept {
  struct timespec ts;
  if (t.is_none()) {
    ts.tv_sec = 0;
    // Tells futimens to leave this timestamp as it is; tv_sec is then ignored.
    ts.tv_nsec = UTIME_OMIT;
  } else {
    ts.tv_sec = static_cast<time_t>(t->as_timespec().tv_sec);
    ts.tv_nsec = static_cast<long>(t->as_timespec().tv_nsec);
  }
  return ts;
}

}  // namespace

io::Result<File> File::open(const path::Path& path, const OpenOptions& opts) {
  return with_cstr(path.as_bytes(), [&opts](const char* p) { return open_c(p, opts); });
}

io::Result<File> File::open_c(const char* path, const OpenOptions& opts) {
  // Options that can't be turned into flags fail here, before the file system is touched.
  KELP_TRY(const int flags, opts.open_flags());
  KELP_TRY(const int fd, check_ret_retry([&] { return syscalls().open64(path, flags, opts.get_mode()); }));
  return File(fd::unix::FileDesc::from_raw_fd(fd));
}

io::Result<FileAttr> File::file_attr() const { return unix::fstat(as_raw_fd()); }

io::Result<void> File::fsync() const {
  KELP_TRY_VOID(check_ret_retry([this] { return syscalls().fsync(as_raw_fd()); }));
  return {};
}

// Unlike fsync, may leave out metadata that isn't needed to read the data back, such as the
// modification time.
io::Result<void> File::datasync() const {
  KELP_TRY_VOID(check_ret_retry([this] { return syscalls().fdatasync(as_raw_fd()); }));
  return {};
}

io::Result<void> File::truncate(std::uint64_t size) const {
  // The kernel takes a signed length, so a size of 2^63 or more is refused here as InvalidInput
  // and never reaches it as a negative number.
  auto length = num::try_from<std::int64_t>(size);
  if (length.is_err()) return Err(io::Error::new_(io::ErrorKind::InvalidInput, length.error()));
  const off64_t len = length.value_unchecked();
  KELP_TRY_VOID(check_ret_retry([this, len] { return syscalls().ftruncate64(as_raw_fd(), len); }));
  return {};
}

io::Result<void> File::lock() const { return flock_call(as_raw_fd(), LOCK_EX); }
io::Result<void> File::lock_shared() const { return flock_call(as_raw_fd(), LOCK_SH); }
io::Result<void> File::unlock() const { return flock_call(as_raw_fd(), LOCK_UN); }
Result<void, kelp::fs::TryLockError> File::try_lock() const { return try_flock(as_raw_fd(), LOCK_EX); }
Result<void, kelp::fs::TryLockError> File::try_lock_shared() const { return try_flock(as_raw_fd(), LOCK_SH); }

io::Result<std::uint64_t> File::seek(io::SeekFrom pos) const {
  off64_t offset;
  int whence;
  switch (pos.origin()) {
    case io::SeekFrom::Origin::Start:
      // The kernel takes the offset signed; a start offset above the signed
      // range comes back as EINVAL.
      offset = static_cast<off64_t>(pos.start_offset());
      whence = SEEK_SET;
      break;
    case io::SeekFrom::Origin::End:
      offset = pos.offset();
      whence = SEEK_END;
      break;
    default:
      offset = pos.offset();
      whence = SEEK_CUR;
      break;
  }
  KELP_TRY(const off64_t n, check_ret(syscalls().lseek64(as_raw_fd(), offset, whence)));
  return static_cast<std::uint64_t>(n);
}

// A move by 0 from the current position changes nothing and returns where it is.
io::Result<std::uint64_t> File::tell() const { return seek(io::SeekFrom::Current(0)); }

io::Result<std::uint64_t> File::size() const {
  KELP_TRY(const FileAttr attr, file_attr());
  if (attr.size() != 0) return attr.size();
  // Files under /proc and /sys report 0 and still have content.
  KELP_TRY(const std::uint64_t old_pos, tell());
  KELP_TRY(const std::uint64_t len, seek(io::SeekFrom::End(0)));
  // Puts the position back, as the seek to the end moved it for every duplicate too. With old_pos
  // 0 and an end at 40, this returns to 0 and the result is 40; an empty file at position 0 needs
  // no third seek.
  if (old_pos != len) KELP_TRY_VOID(seek(io::SeekFrom::Start(old_pos)));
  return len;
}

// As in clone_fd, the copy gets number 3 or higher and is close-on-exec.
io::Result<File> File::duplicate() const {
  KELP_TRY(const int fd, check_ret(syscalls().fcntl(as_raw_fd(), F_DUPFD_CLOEXEC, /* lowest */ 3)));
  return File(fd::unix::FileDesc::from_raw_fd(fd));
}

io::Result<void> File::set_permissions(FilePermissions perm) const {
  const ::mode_t mode = static_cast<::mode_t>(perm.mode());
  KELP_TRY_VOID(check_ret_retry([this, mode] { return syscalls().fchmod(as_raw_fd(), mode); }));
  return {};
}

io::Result<void> File::set_times(const FileTimeUpdate& times) const {
  // The order is fixed by futimens: access time first, then modification time.
  const struct timespec ts[2] = {to_timespec(times.accessed), to_timespec(times.modified)};
  KELP_TRY_VOID(check_ret(syscalls().futimens(as_raw_fd(), ts)));
  return {};
}

namespace detail {

namespace {

// Reads the target of /proc/self/fd/<fd> into `buf`; its length, or -1
// when the kernel will not say (or the target does not fit, which a
// kernel path never does: PATH_MAX is 4096).
ssize_t fd_path(int fd, char (&buf)[4096]) {
  // Large enough for any int: 14 characters of prefix, at most 11 for the number, and the
  // terminator make 26.
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = syscalls().readlink(link, buf, sizeof buf);
  // readlink adds no terminator and cuts long targets silently, so a completely filled buffer may
  // be a truncated path and is treated as a failure.
  return n >= 0 && static_cast<std::size_t>(n) < sizeof buf ? n : -1;
}

}  // namespace

// Shows what the kernel will tell about fd. The number is always printed, while the path and the
// access mode are left out when their lookup fails, so a closed descriptor can still be formatted.
fmt::Result debug_fd_as(Str name, int fd, fmt::Formatter& f) {
  fmt::DebugStruct b = f.debug_struct(name);
  b.field("fd", fd);
  char target[4096];
  if (const ssize_t n = fd_path(fd, target); n >= 0) {
    // Rendered as a path is: the lossy, quoted byte-string form.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(target), static_cast<std::size_t>(n));
    b.field_with("path", fmt::DebugValue(&bytes, [](const void* v, fmt::Formatter& f) {
                   return bstr::debug_lossy(*static_cast<const std::span<const std::uint8_t>*>(v), f);
                 }));
  }
  const int flags = syscalls().fcntl(fd, F_GETFL, 0);
  if (flags != -1) {
    bool read, write;
    bool known = true;
    // The access mode is a value and not a set of bits: O_RDONLY is 0 on Linux, so the masked
    // flags have to be compared. A value that is none of the three leaves both fields out.
    switch (flags & O_ACCMODE) {
      case O_RDONLY: read = true, write = false; break;
      case O_WRONLY: read = false, write = true; break;
      case O_RDWR: read = true, write = true; break;
      default: known = false, read = write = false; break;
    }
    if (known) b.field("read", read).field("write", write);
  }
  return b.finish();
}

fmt::Result debug_file(const void* value, fmt::Formatter& f) {
  return debug_fd_as("File", static_cast<const File*>(value)->as_raw_fd(), f);
}

}  // namespace detail

}  // namespace kelp::sys::fs::unix
