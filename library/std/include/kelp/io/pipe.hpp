// kelp::io::pipe: an anonymous pipe, as a reading end and a writing end.
//
//   #include <kelp/io/pipe.hpp>
//   auto p = kelp::io::pipe();
//   if (p.is_ok()) {
//     kelp::io::Pipe& ends = p.value();
//     (void)ends.writer.write_all(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("hi"), 2));
//     { kelp::io::PipeWriter gone = std::move(ends.writer); }   // closed: the reader sees the end after "hi"
//     kelp::Vec<std::uint8_t> got;
//     (void)ends.reader.read_to_end(got);
//   }
//
// Both descriptors are close-on-exec (pipe2 with O_CLOEXEC). Each end owns
// its descriptor and closes it when dropped; reading reaches the end once
// every writing end is closed. Reads and writes are one system call each,
// also through a const end.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::io {

class KELP_API PipeReader final : public Read {
 public:
  explicit PipeReader(os::fd::OwnedFd fd) noexcept : fd_(std::move(fd)) {}
  PipeReader(PipeReader&&) noexcept = default;
  PipeReader& operator=(PipeReader&&) noexcept = default;

  Result<std::size_t> read(std::span<std::uint8_t> buf) override { return fd_.read(buf); }
  // At most 1024 buffers.
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override { return fd_.read_vectored(bufs); }
  bool is_read_vectored() const override { return true; }
  Result<void> read_buf(BorrowedCursor& cursor) override { return fd_.read_buf(cursor); }
  // The generic loop without a size hint.
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override { return fd_.read_to_end(buf); }
  using Read::read_exact;
  using Read::read_to_string;

  Result<std::size_t> read(std::span<std::uint8_t> buf) const { return fd_.read(buf); }
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) const { return fd_.read_to_end(buf); }

  // A second descriptor for the same end (F_DUPFD_CLOEXEC from 3).
  Result<PipeReader> try_clone() const;

  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }
  os::fd::BorrowedFd as_fd() const noexcept { return fd_.as_fd(); }
  os::fd::OwnedFd into_fd() && noexcept { return std::move(fd_).into_inner(); }

 private:
  mutable sys::fd::unix::FileDesc fd_;
};

class KELP_API PipeWriter final : public Write {
 public:
  explicit PipeWriter(os::fd::OwnedFd fd) noexcept : fd_(std::move(fd)) {}
  PipeWriter(PipeWriter&&) noexcept = default;
  PipeWriter& operator=(PipeWriter&&) noexcept = default;

  Result<std::size_t> write(std::span<const std::uint8_t> buf) override { return fd_.write(buf); }
  // At most 1024 buffers.
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override { return fd_.write_vectored(bufs); }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  using Write::write_all;
  using Write::write_fmt;

  Result<std::size_t> write(std::span<const std::uint8_t> buf) const { return fd_.write(buf); }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) const { return fd_.write_vectored(bufs); }

  Result<PipeWriter> try_clone() const;

  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }
  os::fd::BorrowedFd as_fd() const noexcept { return fd_.as_fd(); }
  os::fd::OwnedFd into_fd() && noexcept { return std::move(fd_).into_inner(); }

 private:
  mutable sys::fd::unix::FileDesc fd_;
};

struct Pipe {
  PipeReader reader;
  PipeWriter writer;
};

// pipe2(O_CLOEXEC).
KELP_API Result<Pipe> pipe();

namespace detail {
KELP_API fmt::Result debug_pipe_reader(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_pipe_writer(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::io

namespace kelp::fmt {
// `PipeReader(3)`, `PipeWriter(4)`.
template <> struct Debug<io::PipeReader> { static constexpr RenderFn erased = &io::detail::debug_pipe_reader; };
template <> struct Debug<io::PipeWriter> { static constexpr RenderFn erased = &io::detail::debug_pipe_writer; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
