/*
 * Implements whole-file reads and writes by path, metadata lookups, and the text output of the
 * file-system types. Both read functions open the file, reserve the size its metadata reports, and
 * pass that size as a hint to the default read loop, which does the actual reading. The formatting
 * functions in detail receive an untyped pointer and cast it, so the caller must pass a pointer to
 * the matching type.
 */
#include <cstddef>
#include <cstdint>

#include <kelp/fmt/builders.hpp>
#include <kelp/fs/fs.hpp>
#include <kelp/fs/inner.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>
#include <kelp/panicking.hpp>

namespace kelp::fs {

namespace {

// The size of the file from its metadata; a metadata error only means no
// hint. The read loop still reads to the end if the file grew.
Option<std::size_t> size_hint(const File& f) {
  // The whole size serves as the hint because both callers pass a file they have just opened,
  // still at position 0. A file already partly read needs buffer_capacity_required, which
  // subtracts the position.
  io::Result<sys::fs::unix::FileAttr> attr = detail::Inner::of(f).file_attr();
  if (attr.is_err()) return None;
  return static_cast<std::size_t>(attr.value_unchecked().size());
}

// A larger buffer would have pointer differences that do not fit in ptrdiff_t, so such sizes are
// refused before reserving.
constexpr std::size_t MAX_ALLOCATION = static_cast<std::size_t>(PTRDIFF_MAX);

}  // namespace

io::Result<Vec<std::uint8_t>> read(const path::Path& path) {
  KELP_TRY(File f, File::open(path));
  const Option<std::size_t> size = size_hint(f);
  Vec<std::uint8_t> bytes;
  // Without a hint the reservation is skipped and the buffer grows during the read. A reported
  // size of 0 still goes on to the loop, which matters for files such as those under /proc that
  // report 0 yet have contents.
  if (size.is_some() && (*size > MAX_ALLOCATION || bytes.try_reserve_exact(*size).is_err()))
    return Err(io::Error(io::ErrorKind::OutOfMemory));
  KELP_TRY_VOID(io::default_read_to_end(f, bytes, size));
  return bytes;
}

io::Result<String> read_to_string(const path::Path& path) {
  KELP_TRY(File f, File::open(path));
  const Option<std::size_t> size = size_hint(f);
  String text;
  if (size.is_some() && (*size > MAX_ALLOCATION || text.try_reserve_exact(*size).is_err()))
    return Err(io::Error(io::ErrorKind::OutOfMemory));
  KELP_TRY_VOID(io::default_read_to_string(f, text, size));
  return text;
}

// Creating the file empties an existing one before the first byte is written, so an error part way
// leaves the new contents incomplete and the old ones gone.
io::Result<void> write(const path::Path& path, std::span<const std::uint8_t> contents) {
  KELP_TRY(File f, File::create(path));
  return io::default_write_all(f, contents);
}

namespace detail {
void write_null_contents_failed(const panic::Location& loc) {
  panicking::panic("fs::write of a null pointer", loc);
}
}  // namespace detail

io::Result<Metadata> metadata(const path::Path& path) {
  KELP_TRY(sys::fs::unix::FileAttr attr, sys::fs::unix::stat(path));
  return detail::Inner::make(attr);
}

// lstat describes a symbolic link itself, where stat in metadata() follows it to the target.
io::Result<Metadata> symlink_metadata(const path::Path& path) {
  KELP_TRY(sys::fs::unix::FileAttr attr, sys::fs::unix::lstat(path));
  return detail::Inner::make(attr);
}

namespace detail {

// All three flags can be false, as for a socket or a pipe.
fmt::Result debug_file_type(const void* value, fmt::Formatter& f) {
  const FileType& t = *static_cast<const FileType*>(value);
  const bool is_file = t.is_file(), is_dir = t.is_dir(), is_symlink = t.is_symlink();
  return f.debug_struct("FileType")
      .field("is_file", is_file)
      .field("is_dir", is_dir)
      .field("is_symlink", is_symlink)
      .finish_non_exhaustive();
}

fmt::Result debug_permissions(const void* value, fmt::Formatter& f) {
  return f.debug_tuple("Permissions").field(detail::Inner::of(*static_cast<const Permissions*>(value))).finish();
}

fmt::Result debug_metadata(const void* value, fmt::Formatter& f) {
  const Metadata& m = *static_cast<const Metadata*>(value);
  const FileType file_type = m.file_type();
  const Permissions permissions = m.permissions();
  const std::uint64_t len = m.len();
  fmt::DebugStruct b = f.debug_struct("Metadata");
  b.field("file_type", file_type).field("permissions", permissions).field("len", len);
  // A timestamp that cannot be obtained is left out instead of failing the whole output; the
  // creation time, for one, is not recorded by every file system.
  if (io::Result<time::SystemTime> t = m.modified(); t.is_ok()) b.field("modified", t.value_unchecked());
  if (io::Result<time::SystemTime> t = m.accessed(); t.is_ok()) b.field("accessed", t.value_unchecked());
  if (io::Result<time::SystemTime> t = m.created(); t.is_ok()) b.field("created", t.value_unchecked());
  return b.finish_non_exhaustive();
}

fmt::Result display_try_lock_error(const void* value, fmt::Formatter& f) {
  if (static_cast<const TryLockError*>(value)->is_would_block())
    return f.pad("lock acquisition failed because the operation would block");
  return f.pad("lock acquisition failed due to I/O error");
}

fmt::Result debug_try_lock_error(const void* value, fmt::Formatter& f) {
  const TryLockError& e = *static_cast<const TryLockError*>(value);
  // The Debug form of the text "WouldBlock", quotes included.
  if (e.is_would_block()) return f.write_str("\"WouldBlock\"");
  // error() is reached after the would-block case has returned, so an I/O error is present.
  return fmt::Debug<io::Error>::erased(&e.error(), f);
}

}  // namespace detail

}  // namespace kelp::fs
