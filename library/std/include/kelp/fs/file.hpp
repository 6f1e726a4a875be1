// kelp::fs::File: an open file. It owns one descriptor and nothing else (no
// path, no position, no buffer); dropping it closes the descriptor.
//
//   kelp::io::Result<void> save(std::span<const std::uint8_t> bytes) {
//     KELP_TRY(kelp::fs::File f, kelp::fs::File::create("out.txt"));
//     KELP_TRY_VOID(f.write_all(bytes));
//     KELP_TRY_VOID(f.sync_all());
//     return {};
//   }
// (example: not a function body)
//
//   KELP_TRY(kelp::fs::File g, kelp::fs::File::open("out.txt"));
//   kelp::String text;
//   KELP_TRY(std::size_t n, g.read_to_string(text));
//
// A File is an io::Read, io::Write and io::Seek. Every operation is a single
// system call (or a loop of one retried on EINTR where noted), so a File
// may be shared between threads; reads and writes then share its one
// position. The positioned calls (read_at, write_at, ...) neither use nor
// move the position.
//
// Sharing needs no mutable access: every stream operation also works on a
// const File, and by_ref() gives the stream objects of a shared one:
//
//   void log_to(const kelp::fs::File& f) {
//     (void)kelp::io::write(f, "{} items\n", n);   // through a const File
//     kelp::fs::FileRef r = f.by_ref();            // an io::Read, io::Write
//     consume(r);                                  // and io::Seek
//   }
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fs/metadata.hpp>
#include <kelp/fs/detail/open_options_class.hpp>
#include <kelp/fs/try_lock_error.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/seek.hpp>
#include <kelp/io/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/path/path.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sys/fs/unix/file.hpp>
#include <kelp/time/system_time.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::fs {

class FileRef;

class KELP_API File final : public io::Read, public io::Write, public io::Seek {
 public:
  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;
  ~File() = default;

  // Opens an existing file for reading.
  static io::Result<File> open(const path::Path& path);
  // Opens for writing, creating the file or truncating it (mode 0o666
  // before the umask).
  static io::Result<File> create(const path::Path& path);
  // Opens for reading and writing a file that must not exist yet.
  static io::Result<File> create_new(const path::Path& path);
  static constexpr OpenOptions options() noexcept { return OpenOptions(); }

  // fsync(2) / fdatasync(2), retried on EINTR.
  io::Result<void> sync_all() const;
  io::Result<void> sync_data() const;
  // Truncates or extends to `size` bytes; sizes above the signed 64-bit
  // range are an InvalidInput error before any system call.
  io::Result<void> set_len(std::uint64_t size) const;
  io::Result<Metadata> metadata() const;
  // A second descriptor for the same open file (same position, same locks),
  // the lowest free one from 3 up, close-on-exec.
  io::Result<File> try_clone() const;
  io::Result<void> set_permissions(Permissions perm) const;
  io::Result<void> set_times(const FileTimes& times) const;
  io::Result<void> set_modified(time::SystemTime t) const;

  // Advisory whole-file locks (flock(2)): exclusive or shared, blocking
  // until granted; the try_ forms answer WouldBlock instead.
  io::Result<void> lock() const;
  io::Result<void> lock_shared() const;
  Result<void, TryLockError> try_lock() const;
  Result<void, TryLockError> try_lock_shared() const;
  io::Result<void> unlock() const;

  // io::Read. read_to_end and read_to_string size the buffer once from the
  // remaining length of the file.
  io::Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  // At most 1024 buffers are passed on.
  io::Result<std::size_t> read_vectored(std::span<io::IoSliceMut> bufs) override;
  bool is_read_vectored() const override;
  io::Result<void> read_buf(io::BorrowedCursor& cursor) override;
  io::Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  io::Result<std::size_t> read_to_string(String& buf) override;
  using io::Read::read_buf_exact;
  using io::Read::read_exact;

  // io::Write. There is no buffer: flush does nothing.
  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  io::Result<std::size_t> write_vectored(std::span<const io::IoSlice> bufs) override;
  bool is_write_vectored() const override;
  io::Result<void> flush() override;
  using io::Write::write_all;
  using io::Write::write_all_vectored;
  using io::Write::write_fmt;

  // io::Seek.
  io::Result<std::uint64_t> seek(io::SeekFrom pos) override;
  // The metadata size; for files that report 0 (most of /proc), the end
  // offset, with the position left unchanged.
  io::Result<std::uint64_t> stream_len() override;
  io::Result<std::uint64_t> stream_position() override;
  using io::Seek::rewind;
  using io::Seek::seek_relative;

  // The same stream operations on a shared File, with the same effects:
  // the descriptor, and so the position, is the one open file either way.
  io::Result<std::size_t> read(std::span<std::uint8_t> buf) const;
  io::Result<std::size_t> read_vectored(std::span<io::IoSliceMut> bufs) const;
  io::Result<void> read_buf(io::BorrowedCursor& cursor) const;
  io::Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) const;
  io::Result<std::size_t> read_to_string(String& buf) const;
  io::Result<void> read_exact(std::span<std::uint8_t> buf) const;
  io::Result<void> read_buf_exact(io::BorrowedCursor& cursor) const;
  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) const;
  io::Result<std::size_t> write_vectored(std::span<const io::IoSlice> bufs) const;
  io::Result<void> write_all(std::span<const std::uint8_t> buf) const;
  io::Result<void> write_all_vectored(std::span<io::IoSlice> bufs) const;
  io::Result<void> write_fmt(fmt::Arguments args) const;
  io::Result<void> flush() const;
  io::Result<std::uint64_t> seek(io::SeekFrom pos) const;
  io::Result<void> rewind() const;
  io::Result<std::uint64_t> stream_len() const;
  io::Result<std::uint64_t> stream_position() const;
  io::Result<void> seek_relative(std::int64_t offset) const;

  // This file as an io::Read, io::Write and io::Seek object without
  // mutable access, for code that takes those interfaces.
  FileRef by_ref() const noexcept;

  // Positioned I/O at `offset`, not moving the position and not retried on
  // EINTR.
  io::Result<std::size_t> read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const;
  io::Result<std::size_t> write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const;
  io::Result<std::size_t> read_vectored_at(std::span<io::IoSliceMut> bufs, std::uint64_t offset) const;
  io::Result<std::size_t> write_vectored_at(std::span<const io::IoSlice> bufs, std::uint64_t offset) const;
  io::Result<void> read_buf_at(io::BorrowedCursor& cursor, std::uint64_t offset) const;
  // Loops of the above until `buf` is full or written, retrying EINTR:
  // UnexpectedEof "failed to fill whole buffer" at the end of the file,
  // WriteZero "failed to write whole buffer" when nothing is taken.
  io::Result<void> read_exact_at(std::span<std::uint8_t> buf, std::uint64_t offset) const;
  io::Result<void> write_all_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const;

  // The descriptor: borrowed, or taken over (the File is left empty and
  // closes nothing; the caller closes the descriptor).
  int as_raw_fd() const noexcept { return inner_.as_raw_fd(); }
  os::fd::BorrowedFd as_fd() const noexcept { return inner_.as_inner().as_fd(); }
  os::fd::OwnedFd into_fd() && noexcept { return std::move(inner_).into_inner().into_inner(); }
  [[nodiscard]] int into_raw_fd() && noexcept { return std::move(inner_).into_inner().into_raw_fd(); }
  // A File owning `fd`, which should be open on a file.
  static File from_fd(os::fd::OwnedFd fd) noexcept {
    return File(sys::fs::unix::File(sys::fd::unix::FileDesc(std::move(fd))));
  }

 private:
  friend struct detail::Inner;
  explicit File(sys::fs::unix::File inner) noexcept : inner_(std::move(inner)) {}
  sys::fs::unix::File inner_;
};

// A shared File as a stream: the io::Read, io::Write and io::Seek of a
// const File, as a value that a function taking io::Read& (or io::Write&,
// io::Seek&) accepts. It borrows the File, which must outlive it.
class KELP_API FileRef final : public io::Read, public io::Write, public io::Seek {
 public:
  explicit FileRef(const File& file) noexcept : file_(&file) {}

  io::Result<std::size_t> read(std::span<std::uint8_t> buf) override { return file_->read(buf); }
  io::Result<std::size_t> read_vectored(std::span<io::IoSliceMut> bufs) override {
    return file_->read_vectored(bufs);
  }
  bool is_read_vectored() const override { return true; }
  io::Result<void> read_buf(io::BorrowedCursor& cursor) override { return file_->read_buf(cursor); }
  io::Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  io::Result<std::size_t> read_to_string(String& buf) override;

  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override { return file_->write(buf); }
  io::Result<std::size_t> write_vectored(std::span<const io::IoSlice> bufs) override {
    return file_->write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  io::Result<void> flush() override { return {}; }

  io::Result<std::uint64_t> seek(io::SeekFrom pos) override { return file_->seek(pos); }
  io::Result<std::uint64_t> stream_len() override { return file_->stream_len(); }
  io::Result<std::uint64_t> stream_position() override { return file_->stream_position(); }

  const File& get_ref() const noexcept { return *file_; }

 private:
  const File* file_;
};

inline FileRef File::by_ref() const noexcept { return FileRef(*this); }

// The bytes left to read: the size minus the position, at least 0; None
// when either cannot be found out.
KELP_API Option<std::size_t> buffer_capacity_required(const File& file);

namespace detail {
KELP_API fmt::Result debug_file(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::fs

namespace kelp::io::detail {
// kelp::io::write(f, ...) with a const File writes through its FileRef.
template <> struct WriterAdapter<const fs::File> { using type = fs::FileRef; };
}  // namespace kelp::io::detail

namespace kelp::fmt {
// `File { fd: 3, path: "/tmp/x", read: false, write: true }`.
template <> struct Debug<fs::File> { static constexpr RenderFn erased = &fs::detail::debug_file; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
