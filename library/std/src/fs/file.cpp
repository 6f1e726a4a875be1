/*
 * Implements open file handles on top of the platform file object: opening, metadata, locks, and
 * stream and positioned I/O. Opening goes through OpenOptions to the platform open, and
 * detail::Inner wraps the result. Single operations go straight to inner_, looping ones such as
 * read_exact and write_all run through by_ref(), and non-const overrides such as read and seek
 * forward to the const forms. Reads to the end share helpers that first reserve room for what is
 * left after the current position. The positioned calls take an explicit offset, and read_exact_at
 * and write_all_at repeat them until the span is empty.
 */
#include <kelp/fs/file.hpp>
#include <kelp/fs/inner.hpp>
#include <kelp/io/read.hpp>

#include <utility>

namespace kelp::fs {

io::Result<File> OpenOptions::open(const path::Path& path) const {
  KELP_TRY(sys::fs::unix::File inner, sys::fs::unix::File::open(path, inner_));
  return detail::Inner::make(std::move(inner));
}


io::Result<File> File::open(const path::Path& path) { return OpenOptions().read(true).open(path); }

// Asks for write access without read access, and truncate discards what an existing file held. A
// caller that wants to read the data back has to build its own OpenOptions.
io::Result<File> File::create(const path::Path& path) {
  return OpenOptions().write(true).create(true).truncate(true).open(path);
}

// Needs no truncate: create_new refuses a path that already exists, so the file starts out empty.
io::Result<File> File::create_new(const path::Path& path) {
  return OpenOptions().read(true).write(true).create_new(true).open(path);
}

io::Result<void> File::sync_all() const { return inner_.fsync(); }
io::Result<void> File::sync_data() const { return inner_.datasync(); }
io::Result<void> File::set_len(std::uint64_t size) const { return inner_.truncate(size); }

io::Result<Metadata> File::metadata() const {
  KELP_TRY(sys::fs::unix::FileAttr attr, inner_.file_attr());
  return detail::Inner::make(attr);
}

// Duplicated descriptors share one file position, so a seek or read through the copy also moves
// the original.
io::Result<File> File::try_clone() const {
  KELP_TRY(sys::fs::unix::File copy, inner_.duplicate());
  return File(std::move(copy));
}

io::Result<void> File::set_permissions(Permissions perm) const { return inner_.set_permissions(detail::Inner::of(perm)); }
io::Result<void> File::set_times(const FileTimes& times) const { return inner_.set_times(detail::Inner::of(times)); }
// The FileTimes built here names the modification time alone, so no access time is requested.
io::Result<void> File::set_modified(time::SystemTime t) const { return set_times(FileTimes().set_modified(t)); }

io::Result<void> File::lock() const { return inner_.lock(); }
io::Result<void> File::lock_shared() const { return inner_.lock_shared(); }
// The error type differs from that of lock() so that callers can tell a lock held elsewhere,
// through is_would_block(), from an I/O failure.
Result<void, TryLockError> File::try_lock() const { return inner_.try_lock(); }
Result<void, TryLockError> File::try_lock_shared() const { return inner_.try_lock_shared(); }
io::Result<void> File::unlock() const { return inner_.unlock(); }

// The stream operations: the const forms do the work, through a FileRef
// for the loops of the interfaces; the overrides forward to them.

namespace {

// Reserves before the first read, so a failed reservation returns OutOfMemory with the file
// position unmoved. A missing hint reserves nothing but still reaches the loop as None. The loop
// is called as io::default_read_to_end and not as r.read_to_end, because FileRef::read_to_end
// leads back to this helper and would recurse.
io::Result<std::size_t> sized_read_to_end(const File& f, Vec<std::uint8_t>& buf) {
  const Option<std::size_t> hint = buffer_capacity_required(f);
  if (buf.try_reserve(hint.unwrap_or(0)).is_err()) return Err(io::Error(io::ErrorKind::OutOfMemory));
  FileRef r(f);
  return io::default_read_to_end(r, buf, hint);
}

io::Result<std::size_t> sized_read_to_string(const File& f, String& buf) {
  const Option<std::size_t> hint = buffer_capacity_required(f);
  if (buf.try_reserve(hint.unwrap_or(0)).is_err()) return Err(io::Error(io::ErrorKind::OutOfMemory));
  FileRef r(f);
  return io::default_read_to_string(r, buf, hint);
}

}  // namespace

io::Result<std::size_t> File::read(std::span<std::uint8_t> buf) const { return inner_.read(buf); }
io::Result<std::size_t> File::read_vectored(std::span<io::IoSliceMut> bufs) const {
  return inner_.read_vectored(bufs);
}
io::Result<void> File::read_buf(io::BorrowedCursor& cursor) const { return inner_.read_buf(cursor); }
io::Result<std::size_t> File::read_to_end(Vec<std::uint8_t>& buf) const { return sized_read_to_end(*this, buf); }
io::Result<std::size_t> File::read_to_string(String& buf) const { return sized_read_to_string(*this, buf); }
io::Result<void> File::read_exact(std::span<std::uint8_t> buf) const { return by_ref().read_exact(buf); }
io::Result<void> File::read_buf_exact(io::BorrowedCursor& cursor) const { return by_ref().read_buf_exact(cursor); }
io::Result<std::size_t> File::write(std::span<const std::uint8_t> buf) const { return inner_.write(buf); }
io::Result<std::size_t> File::write_vectored(std::span<const io::IoSlice> bufs) const {
  return inner_.write_vectored(bufs);
}
io::Result<void> File::write_all(std::span<const std::uint8_t> buf) const { return by_ref().write_all(buf); }
io::Result<void> File::write_all_vectored(std::span<io::IoSlice> bufs) const {
  return by_ref().write_all_vectored(bufs);
}
io::Result<void> File::write_fmt(fmt::Arguments args) const { return by_ref().write_fmt(args); }
// Has nothing to push out, since write() hands its bytes directly to the platform file. It does
// not wait for the data to reach the disk; sync_all and sync_data are the calls for that.
io::Result<void> File::flush() const { return {}; }
io::Result<std::uint64_t> File::seek(io::SeekFrom pos) const { return inner_.seek(pos); }
io::Result<void> File::rewind() const { return by_ref().rewind(); }
io::Result<std::uint64_t> File::stream_len() const { return inner_.size(); }
io::Result<std::uint64_t> File::stream_position() const { return inner_.tell(); }
io::Result<void> File::seek_relative(std::int64_t offset) const { return by_ref().seek_relative(offset); }

// as_const selects the const overload; a plain read(buf) here would pick this same function again
// and recurse without end. The other forwarding overrides use it for the same reason.
io::Result<std::size_t> File::read(std::span<std::uint8_t> buf) { return std::as_const(*this).read(buf); }
io::Result<std::size_t> File::read_vectored(std::span<io::IoSliceMut> bufs) {
  return std::as_const(*this).read_vectored(bufs);
}
bool File::is_read_vectored() const { return true; }
io::Result<void> File::read_buf(io::BorrowedCursor& cursor) { return std::as_const(*this).read_buf(cursor); }
// Calls the helper directly, which takes a const File&, so no as_const is needed to avoid
// recursion.
io::Result<std::size_t> File::read_to_end(Vec<std::uint8_t>& buf) { return sized_read_to_end(*this, buf); }
io::Result<std::size_t> File::read_to_string(String& buf) { return sized_read_to_string(*this, buf); }
io::Result<std::size_t> File::write(std::span<const std::uint8_t> buf) { return std::as_const(*this).write(buf); }
io::Result<std::size_t> File::write_vectored(std::span<const io::IoSlice> bufs) {
  return std::as_const(*this).write_vectored(bufs);
}
bool File::is_write_vectored() const { return true; }
io::Result<void> File::flush() { return {}; }
io::Result<std::uint64_t> File::seek(io::SeekFrom pos) { return std::as_const(*this).seek(pos); }
io::Result<std::uint64_t> File::stream_len() { return std::as_const(*this).stream_len(); }
io::Result<std::uint64_t> File::stream_position() { return std::as_const(*this).stream_position(); }

// Overridden so that reading through a reference gets the same up-front reservation as reading
// through the File itself.
io::Result<std::size_t> FileRef::read_to_end(Vec<std::uint8_t>& buf) { return sized_read_to_end(*file_, buf); }
io::Result<std::size_t> FileRef::read_to_string(String& buf) { return sized_read_to_string(*file_, buf); }

io::Result<std::size_t> File::read_at(std::span<std::uint8_t> buf, std::uint64_t offset) const {
  return inner_.read_at(buf, offset);
}

io::Result<std::size_t> File::write_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const {
  return inner_.write_at(buf, offset);
}

io::Result<std::size_t> File::read_vectored_at(std::span<io::IoSliceMut> bufs, std::uint64_t offset) const {
  return inner_.read_vectored_at(bufs, offset);
}

io::Result<std::size_t> File::write_vectored_at(std::span<const io::IoSlice> bufs, std::uint64_t offset) const {
  return inner_.write_vectored_at(bufs, offset);
}

io::Result<void> File::read_buf_at(io::BorrowedCursor& cursor, std::uint64_t offset) const {
  return inner_.read_buf_at(cursor, offset);
}

// Each short read shrinks the span and advances the offset by the same amount: for 10 bytes at
// offset 100, a read of 4 leaves 6 to fetch at offset 104. An empty buffer succeeds without a
// read. On an error, bytes from earlier rounds are already in the caller's buffer.
io::Result<void> File::read_exact_at(std::span<std::uint8_t> buf, std::uint64_t offset) const {
  while (!buf.empty()) {
    io::Result<std::size_t> r = read_at(buf, offset);
    if (r.is_err()) {
      // buf and offset are untouched at this point, so continuing repeats the same request.
      if (r.error().is_interrupted()) continue;
      return Err(std::move(r).error());
    }
    // The buffer is not empty here, so a count of zero means the end of the file; going on would
    // loop forever.
    if (r.value_unchecked() == 0) return Err(io::read_exact_eof());
    buf = buf.subspan(r.value_unchecked());
    offset += r.value_unchecked();
  }
  return {};
}

// Follows the same scheme as read_exact_at. After an error, pieces written in earlier rounds stay
// in the file, and the result does not say how many bytes that was.
io::Result<void> File::write_all_at(std::span<const std::uint8_t> buf, std::uint64_t offset) const {
  while (!buf.empty()) {
    io::Result<std::size_t> r = write_at(buf, offset);
    if (r.is_err()) {
      if (r.error().is_interrupted()) continue;
      return Err(std::move(r).error());
    }
    // A zero count makes no progress, so it is turned into an error instead of being retried
    // endlessly.
    if (r.value_unchecked() == 0) return Err(io::write_zero_error());
    buf = buf.subspan(r.value_unchecked());
    offset += r.value_unchecked();
  }
  return {};
}

// Gives the bytes between the current position and the end: size 1000 at position 300 yields 700.
// If either query fails the result is None, which means "unknown" and differs from a known 0; the
// error itself is dropped because the size is merely a hint.
Option<std::size_t> buffer_capacity_required(const File& file) {
  io::Result<sys::fs::unix::FileAttr> attr = detail::Inner::of(file).file_attr();
  if (attr.is_err()) return None;
  io::Result<std::uint64_t> pos = detail::Inner::of(file).tell();
  if (pos.is_err()) return None;
  const std::uint64_t size = attr.value_unchecked().size();
  // A position may lie past the end after a seek; the comparison yields 0 there instead of letting
  // the unsigned subtraction wrap.
  const std::uint64_t left = size > pos.value_unchecked() ? size - pos.value_unchecked() : 0;
  return static_cast<std::size_t>(left);
}

namespace detail {

// The pointer is cast without a check, so value must point to a File.
fmt::Result debug_file(const void* value, fmt::Formatter& f) {
  return sys::fs::unix::detail::debug_fd_as("File", static_cast<const File*>(value)->as_raw_fd(), f);
}

fmt::Result debug_open_options(const void* value, fmt::Formatter& f) {
  return sys::fs::unix::detail::debug_open_options(&detail::Inner::of(*static_cast<const OpenOptions*>(value)), f);
}

}  // namespace detail

}  // namespace kelp::fs
