// kelp::sys::fs::unix::File: an open file, owning exactly one descriptor.
// kelp::fs::File is the public front end; this is where the system calls
// are made.
//
// Every operation is one system call, or a loop of one retried on EINTR
// where the call is known to be interruptible without harm (open,
// ftruncate, fsync, fdatasync, fchmod). Nothing is cached: no path, no
// position, no buffer.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fs/try_lock_error.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/io/seek.hpp>
#include <kelp/path/path.hpp>
#include <kelp/result/result.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/sys/fs/unix/file_attr.hpp>
#include <kelp/sys/fs/unix/mode.hpp>
#include <kelp/sys/fs/unix/open_options.hpp>

namespace kelp::sys::fs::unix {

class File {
 public:
  explicit File(fd::unix::FileDesc fd) noexcept : fd_(std::move(fd)) {}

  // Opens `path` with the flags of `opts` and its mode; EINTR is retried.
  KELP_API static io::Result<File> open(const path::Path& path, const OpenOptions& opts);
  // The same with a path already NUL-terminated.
  KELP_API static io::Result<File> open_c(const char* path, const OpenOptions& opts);

  KELP_API io::Result<FileAttr> file_attr() const;
  KELP_API io::Result<void> fsync() const;
  KELP_API io::Result<void> datasync() const;
  KELP_API io::Result<void> truncate(std::uint64_t size) const;

  KELP_API io::Result<void> lock() const;
  KELP_API io::Result<void> lock_shared() const;
  KELP_API Result<void, kelp::fs::TryLockError> try_lock() const;
  KELP_API Result<void, kelp::fs::TryLockError> try_lock_shared() const;
  KELP_API io::Result<void> unlock() const;

  KELP_API io::Result<std::uint64_t> seek(io::SeekFrom pos) const;
  KELP_API io::Result<std::uint64_t> tell() const;
  // The length: the metadata size, or for files that report 0 (such as
  // most of /proc) the end offset found by seeking, with the position put
  // back where it was.
  KELP_API io::Result<std::uint64_t> size() const;

  // One read(2), readv(2) (at most 1024 buffers), write(2) or writev(2).
  io::Result<std::size_t> read(std::span<std::uint8_t> buf) const { return fd_.read(buf); }
  io::Result<std::size_t> read_vectored(std::span<io::IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
  io::Result<void> read_buf(io::BorrowedCursor& cursor) const { return fd_.read_buf(cursor); }
  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) const { return fd_.write(buf); }
  io::Result<std::size_t> write_vectored(std::span<const io::IoSlice> bufs) const { return fd_.write_vectored(bufs); }
  // pread64, preadv, pwrite64, pwritev: the position is neither used nor
  // moved.
  io::Result<std::size_t> read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const {
    return fd_.read_at(buf, offset);
  }
  io::Result<std::size_t> read_vectored_at(std::span<io::IoSliceMut> bufs, std::uint64_t offset) const {
    return fd_.read_vectored_at(bufs, offset);
  }
  io::Result<void> read_buf_at(io::BorrowedCursor& cursor, std::uint64_t offset) const {
    return fd_.read_buf_at(cursor, offset);
  }
  io::Result<std::size_t> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const {
    return fd_.write_at(buf, offset);
  }
  io::Result<std::size_t> write_vectored_at(std::span<const io::IoSlice> bufs, std::uint64_t offset) const {
    return fd_.write_vectored_at(bufs, offset);
  }

  KELP_API io::Result<File> duplicate() const;
  KELP_API io::Result<void> set_permissions(FilePermissions perm) const;
  KELP_API io::Result<void> set_times(const FileTimeUpdate& times) const;

  const fd::unix::FileDesc& as_inner() const noexcept { return fd_; }
  fd::unix::FileDesc& as_inner_mut() noexcept { return fd_; }
  fd::unix::FileDesc into_inner() && noexcept { return std::move(fd_); }
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

 private:
  // The descriptor number never changes after construction; the I/O calls
  // act on the kernel's open file, so they are const here even though the
  // descriptor type's own are not.
  mutable fd::unix::FileDesc fd_;
};

namespace detail {
// The Debug form shared by files and directory handles:
// `<name> { fd: 3, path: "/tmp/x", read: false, write: true }`, each field
// after fd left out when the kernel will not say.
KELP_API fmt::Result debug_fd_as(Str name, int fd, fmt::Formatter& f);
KELP_API fmt::Result debug_file(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sys::fs::unix

namespace kelp::fmt {
template <> struct Debug<sys::fs::unix::File> { static constexpr RenderFn erased = &sys::fs::unix::detail::debug_file; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
