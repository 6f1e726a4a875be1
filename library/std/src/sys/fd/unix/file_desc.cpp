/*
 * Wraps an owned descriptor in read, write and flag operations that go through the syscall table
 * and return failures as io::Result errors. Plain, positioned and vectored transfers follow one
 * path: the length or slice count is capped, the call is made, and count_of turns the answer into
 * a byte count. The plain forms move the file position, while the _at forms take an offset and
 * leave it alone. Apart from read_to_end, a transfer is a single call, so callers must be ready
 * for a short count.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstddef>

#include <kelp/fmt/builders.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/sys/syscall_table.hpp>

// The slices are handed to the kernel as they are.
static_assert(sizeof(kelp::io::IoSlice) == sizeof(struct iovec));
static_assert(alignof(kelp::io::IoSlice) == alignof(struct iovec));
static_assert(sizeof(kelp::io::IoSliceMut) == sizeof(struct iovec));
static_assert(alignof(kelp::io::IoSliceMut) == alignof(struct iovec));
// as_iovec reinterprets whole slice arrays, so member offsets matter as well as size and
// alignment: the pointer comes first and the length directly after it, at offset 8 where pointers
// have 8 bytes.
static_assert(offsetof(struct iovec, iov_base) == 0 && offsetof(struct iovec, iov_len) == sizeof(void*));

namespace kelp::os::fd::detail {

void close_fd(RawFd fd) noexcept {
  // The descriptor is gone whatever close says (even on EINTR), so there is
  // nothing to retry and nothing to report.
  (void)sys::syscalls().close(fd);
}

// The lowest allowed number is 3, so a copy can't land on a standard stream even when 0, 1 or 2 is
// closed. The close-on-exec flag is set in the same call, which leaves no moment where a
// concurrent fork and exec could inherit the copy.
io::Result<OwnedFd> clone_fd(RawFd fd) {
  KELP_TRY(int copy, sys::check_ret(sys::syscalls().fcntl(fd, F_DUPFD_CLOEXEC, /* lowest */ 3)));
  return OwnedFd::from_raw_fd(copy);
}

}  // namespace kelp::os::fd::detail

namespace kelp::sys::fd::unix {

namespace {

// The check has to come before the cast: -1 cast to size_t would look like an enormous byte count.
io::Result<std::size_t> count_of(ssize_t r) {
  KELP_TRY(ssize_t n, check_ret(r));
  return static_cast<std::size_t>(n);
}

// Slices past MAX_IOV are left out of the call instead of making the kernel refuse it; the
// returned count then covers only the slices that were passed.
int iov_count(std::size_t n) { return static_cast<int>(std::min(n, MAX_IOV)); }

const struct iovec* as_iovec(std::span<const io::IoSlice> bufs) {
  return reinterpret_cast<const struct iovec*>(bufs.data());
}
// The iovec array itself is only read, hence const, even though the kernel writes into the buffers
// it points to.
const struct iovec* as_iovec(std::span<io::IoSliceMut> bufs) {
  return reinterpret_cast<const struct iovec*>(bufs.data());
}

}  // namespace

// A result of 0 means end of file, or that buf was empty.
io::Result<std::size_t> FileDesc::read(std::span<std::uint8_t> buf) {
  return count_of(syscalls().read(as_raw_fd(), buf.data(), std::min(buf.size(), READ_LIMIT)));
}

io::Result<void> FileDesc::read_buf(io::BorrowedCursor& cursor) {
  const std::size_t count = std::min(cursor.capacity(), READ_LIMIT);
  KELP_TRY(std::size_t n, count_of(syscalls().read(as_raw_fd(), cursor.as_mut_ptr(), count)));
  // Reached only on success, and n is at most count, so the cursor stays within its capacity. A
  // failed read leaves it where it was.
  cursor.advance(n);
  return {};
}

io::Result<std::size_t> FileDesc::read_vectored(std::span<io::IoSliceMut> bufs) {
  return count_of(syscalls().readv(as_raw_fd(), as_iovec(bufs), iov_count(bufs.size())));
}

io::Result<std::size_t> FileDesc::read_to_end(Vec<std::uint8_t>& buf) {
  return io::default_read_to_end(*this, buf, None);
}

// An offset above the signed 64-bit range turns negative in the cast, and the kernel answers with
// EINVAL.
io::Result<std::size_t> FileDesc::read_at(std::span<std::uint8_t> buf, std::uint64_t offset) {
  return count_of(syscalls().pread64(as_raw_fd(), buf.data(), std::min(buf.size(), READ_LIMIT),
                                     static_cast<off64_t>(offset)));
}

io::Result<void> FileDesc::read_buf_at(io::BorrowedCursor& cursor, std::uint64_t offset) {
  const std::size_t count = std::min(cursor.capacity(), READ_LIMIT);
  KELP_TRY(std::size_t n, count_of(syscalls().pread64(as_raw_fd(), cursor.as_mut_ptr(), count,
                                                     static_cast<off64_t>(offset))));
  cursor.advance(n);
  return {};
}

io::Result<std::size_t> FileDesc::read_vectored_at(std::span<io::IoSliceMut> bufs, std::uint64_t offset) {
  return count_of(
      syscalls().preadv(as_raw_fd(), as_iovec(bufs), iov_count(bufs.size()), static_cast<off64_t>(offset)));
}

io::Result<std::size_t> FileDesc::write(std::span<const std::uint8_t> buf) {
  return count_of(syscalls().write(as_raw_fd(), buf.data(), std::min(buf.size(), READ_LIMIT)));
}

io::Result<std::size_t> FileDesc::write_vectored(std::span<const io::IoSlice> bufs) {
  return count_of(syscalls().writev(as_raw_fd(), as_iovec(bufs), iov_count(bufs.size())));
}

io::Result<std::size_t> FileDesc::write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) {
  return count_of(syscalls().pwrite64(as_raw_fd(), buf.data(), std::min(buf.size(), READ_LIMIT),
                                      static_cast<off64_t>(offset)));
}

io::Result<std::size_t> FileDesc::write_vectored_at(std::span<const io::IoSlice> bufs, std::uint64_t offset) {
  return count_of(
      syscalls().pwritev(as_raw_fd(), as_iovec(bufs), iov_count(bufs.size()), static_cast<off64_t>(offset)));
}

// Reads the flags first so that other descriptor flags survive, and skips the second call when the
// bit is already set.
io::Result<void> FileDesc::set_cloexec() {
  KELP_TRY(int flags, check_ret(syscalls().fcntl(as_raw_fd(), F_GETFD, 0)));
  const int wanted = flags | FD_CLOEXEC;
  if (wanted != flags) {
    KELP_TRY_VOID(check_ret(syscalls().fcntl(as_raw_fd(), F_SETFD, wanted)));
  }
  return {};
}

// FIONBIO switches the mode in one call, with no read and write back of the status flags. The mode
// belongs to the open file, so duplicates of this descriptor change with it.
io::Result<void> FileDesc::set_nonblocking(bool nonblocking) {
  int value = nonblocking ? 1 : 0;
  KELP_TRY_VOID(check_ret(syscalls().ioctl(as_raw_fd(), FIONBIO, &value)));
  return {};
}

io::Result<FileDesc> FileDesc::try_clone() const {
  KELP_TRY(kelp::os::fd::OwnedFd copy, fd_.try_clone());
  return FileDesc(std::move(copy));
}

namespace detail {

fmt::Result debug_file_desc(const void* value, fmt::Formatter& f) {
  const auto& fd = *static_cast<const FileDesc*>(value);
  return f.debug_tuple("FileDesc").field(fd.as_inner()).finish();
}

}  // namespace detail

}  // namespace kelp::sys::fd::unix
