// kelp::sys::fd::unix::FileDesc: the library's descriptor type. It owns one
// OwnedFd and carries the read and write operations that files, sockets,
// pipes and the standard streams are built on. Its public name is
// kelp::os::fd::FileDesc: under -std=gnu++20 `unix` is a macro.
//
//   kelp::io::Result<std::size_t> slurp(int raw) {
//     auto fd = kelp::os::fd::FileDesc::from_raw_fd(raw);
//     kelp::Vec<std::uint8_t> all;
//     KELP_TRY(std::size_t n, fd.read_to_end(all));
//     return n;
//   }
// (example: not a function body)
//
// Each operation is one system call (through kelp::sys::syscalls()); a
// failure is the errno as an io::Error. None repeats on EINTR: an
// interrupted call is reported as Interrupted, and the generic loops
// (read_exact, write_all, read_to_end) retry it. The vectored forms pass at
// most 1024 buffers per call and ignore the rest.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::sys::fd::unix {

// The most buffers one readv/writev/preadv/pwritev is given (IOV_MAX).
inline constexpr std::size_t MAX_IOV = 1024;
// The largest count one read or write asks for (the largest signed size).
inline constexpr std::size_t READ_LIMIT = static_cast<std::size_t>(PTRDIFF_MAX);

class KELP_API FileDesc final : public io::Read, public io::Write {
 public:
  explicit FileDesc(kelp::os::fd::OwnedFd fd) noexcept : fd_(std::move(fd)) {}
  // Takes ownership of `fd`; -1 panics with "fd != -1".
  static FileDesc from_raw_fd(int fd, const panic::Location& loc = panic::Location::caller()) {
    return FileDesc(kelp::os::fd::OwnedFd::from_raw_fd(fd, loc));
  }

  FileDesc(FileDesc&&) noexcept = default;
  FileDesc& operator=(FileDesc&&) noexcept = default;

  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }
  kelp::os::fd::BorrowedFd as_fd() const noexcept { return fd_.as_fd(); }
  const kelp::os::fd::OwnedFd& as_inner() const noexcept { return fd_; }
  kelp::os::fd::OwnedFd into_inner() && noexcept { return std::move(fd_); }
  // Gives up ownership: the caller closes the descriptor.
  [[nodiscard]] int into_raw_fd() && noexcept { return std::move(fd_).into_raw_fd(); }

  // read(2) into `buf`.
  io::Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  // read(2) into the unfilled part of the cursor's buffer (possibly
  // uninitialised), at most READ_LIMIT bytes; advances the cursor.
  io::Result<void> read_buf(io::BorrowedCursor& cursor) override;
  // readv(2) with at most MAX_IOV buffers.
  io::Result<std::size_t> read_vectored(std::span<io::IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  // The generic read-to-end loop, without a size hint.
  io::Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;

  // pread64(2) at `offset`; the file position does not move.
  io::Result<std::size_t> read_at(std::span<std::uint8_t> buf, std::uint64_t offset);
  io::Result<void> read_buf_at(io::BorrowedCursor& cursor, std::uint64_t offset);
  // preadv(2) with at most MAX_IOV buffers.
  io::Result<std::size_t> read_vectored_at(std::span<io::IoSliceMut> bufs, std::uint64_t offset);

  // write(2) of `buf`.
  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  // writev(2) with at most MAX_IOV buffers.
  io::Result<std::size_t> write_vectored(std::span<const io::IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  // Nothing is buffered here.
  io::Result<void> flush() override { return {}; }

  // pwrite64(2) at `offset`.
  io::Result<std::size_t> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset);
  // pwritev(2) with at most MAX_IOV buffers.
  io::Result<std::size_t> write_vectored_at(std::span<const io::IoSlice> bufs, std::uint64_t offset);

  // Sets FD_CLOEXEC: fcntl(F_GETFD), then fcntl(F_SETFD) only when it is
  // not set yet.
  io::Result<void> set_cloexec();
  // ioctl(FIONBIO) with 1 or 0.
  io::Result<void> set_nonblocking(bool nonblocking);
  // fcntl(F_DUPFD_CLOEXEC, 3): the lowest free descriptor from 3 on.
  io::Result<FileDesc> try_clone() const;

 private:
  kelp::os::fd::OwnedFd fd_;
};

namespace detail {
KELP_API fmt::Result debug_file_desc(const void* value, fmt::Formatter& f);
}

}  // namespace kelp::sys::fd::unix

namespace kelp::os::fd {
using FileDesc = sys::fd::unix::FileDesc;
}  // namespace kelp::os::fd

namespace kelp::fmt {
// FileDesc(OwnedFd { fd: 3 })
template <> struct Debug<sys::fd::unix::FileDesc> {
  static constexpr RenderFn erased = &sys::fd::unix::detail::debug_file_desc;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
