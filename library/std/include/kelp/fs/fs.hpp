// kelp::fs: files, their metadata and the whole-file conveniences.
//
//   kelp::io::Result<kelp::String> describe() {
//     KELP_TRY_VOID(kelp::fs::write("greeting.txt", kelp::Str("hello\n")));
//     KELP_TRY(kelp::String text, kelp::fs::read_to_string("greeting.txt"));
//     KELP_TRY(kelp::fs::Metadata m, kelp::fs::metadata("greeting.txt"));
//     return kelp::format("{} bytes, modified {:?}", m.len(), m.modified().unwrap());
//   }
// (example: not a function body)
//
// Each convenience opens the file, does its work and closes the descriptor
// on every path, errors included. The operations on names (creating and
// removing directories and trees, copying, renaming, links, permission, time
// and owner changes) are one system call each unless said otherwise, and
// never retry unless said otherwise.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fs/dir.hpp>
#include <kelp/fs/file.hpp>
#include <kelp/fs/metadata.hpp>
#include <kelp/fs/open_options.hpp>
#include <kelp/fs/try_lock_error.hpp>
#include <kelp/io/error.hpp>
#include <kelp/path/path.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::fs {

namespace detail {
[[noreturn]] KELP_API void write_null_contents_failed(const panic::Location& loc);
}  // namespace detail

// The whole file, read into a buffer sized once from its metadata.
KELP_API io::Result<Vec<std::uint8_t>> read(const path::Path& path);
// The whole file as text; bytes that are not UTF-8 are the InvalidData
// error "stream did not contain valid UTF-8".
KELP_API io::Result<String> read_to_string(const path::Path& path);
// Replaces the file's contents with `contents`, creating the file (mode
// 0o666 before the umask) when missing.
KELP_API io::Result<void> write(const path::Path& path, std::span<const std::uint8_t> contents);
inline io::Result<void> write(const path::Path& path, Str contents) {
  return write(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.len()));
}
// The same for std::byte, and for the bytes of any string type of C++
// (std::string, std::string_view, a NUL-terminated const char*; String and
// literals go through Str); the bytes are written as they are, UTF-8 or
// not. A null pointer panics at the caller.
inline io::Result<void> write(const path::Path& path, std::span<const std::byte> contents) {
  return write(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
}
template <class S>
  requires(std::is_convertible_v<const S&, std::string_view> && !std::is_convertible_v<const S&, Str>)
io::Result<void> write(const path::Path& path, const S& contents,
                       const panic::Location& loc = panic::Location::caller()) {
  if constexpr (std::is_pointer_v<S>) {
    if (contents == nullptr) [[unlikely]]
      detail::write_null_contents_failed(loc);
  }
  const std::string_view bytes(contents);
  return write(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Metadata of `path`, following a final symbolic link.
KELP_API io::Result<Metadata> metadata(const path::Path& path);
// Metadata of `path` itself: a symbolic link describes the link.
KELP_API io::Result<Metadata> symlink_metadata(const path::Path& path);

// Whether `path` names something, following symbolic links: NotFound is
// false (a dangling link does not exist), any other error is returned.
KELP_API io::Result<bool> exists(const path::Path& path);
inline io::Result<bool> try_exists(const path::Path& path) { return exists(path); }

// mkdir with mode 0o777 before the umask; create_dir_all also makes every
// missing parent (DirBuilder::recursive).
KELP_API io::Result<void> create_dir(const path::Path& path);
KELP_API io::Result<void> create_dir_all(const path::Path& path);
// unlink(2) and rmdir(2).
KELP_API io::Result<void> remove_file(const path::Path& path);
KELP_API io::Result<void> remove_dir(const path::Path& path);
// Removes `path` and everything below it. A symbolic link is removed as a
// link, at the top or anywhere inside, and never followed: each directory
// is opened relative to its parent with O_NOFOLLOW, so a directory swapped
// for a link while the removal runs cannot lead it outside the tree.
// Entries that vanish meanwhile are fine. A regular file at the top is the
// ENOTDIR error.
KELP_API io::Result<void> remove_dir_all(const path::Path& path);

// Copies the contents and permission bits of the regular file `from` onto
// `to` (created or truncated) and gives the byte count, by copy_file_range,
// then sendfile, then read/write as the kernel allows. A source that is not
// a regular file is the InvalidInput error "the source path is neither a
// regular file nor a symlink to a regular file" (a FIFO is refused without
// waiting for a writer); `to` naming the same file as `from` (the same
// path, a hard link or a symbolic link to it) is the InvalidInput error
// "the source and destination are the same file", and the file is left as
// it was.
KELP_API io::Result<std::uint64_t> copy(const path::Path& from, const path::Path& to);

// rename(2).
KELP_API io::Result<void> rename(const path::Path& from, const path::Path& to);
// A new name for `existing`; a symbolic link is linked itself.
KELP_API io::Result<void> hard_link(const path::Path& existing, const path::Path& link);
// A symbolic link at `link` holding `target`.
KELP_API io::Result<void> symlink(const path::Path& target, const path::Path& link);
// The target of a symbolic link, whatever its length.
KELP_API io::Result<path::PathBuf> read_link(const path::Path& path);
// The absolute path with every link, "." and ".." resolved (realpath(3)).
KELP_API io::Result<path::PathBuf> canonicalize(const path::Path& path);

// chmod(2), retried on EINTR.
KELP_API io::Result<void> set_permissions(const path::Path& path, Permissions perm);
// The same on a final symbolic link's own name: opened with O_NOFOLLOW, so
// a symbolic link is the ELOOP error rather than its target changed.
KELP_API io::Result<void> set_permissions_nofollow(const path::Path& path, Permissions perm);
// utimensat(2): the times set in `times`, the others left alone; the
// _nofollow form changes a final symbolic link itself.
KELP_API io::Result<void> set_times(const path::Path& path, const FileTimes& times);
KELP_API io::Result<void> set_times_nofollow(const path::Path& path, const FileTimes& times);
// chown(2), lchown(2) (a final link itself), fchown(2); None leaves the id
// as it is.
KELP_API io::Result<void> chown(const path::Path& path, Option<std::uint32_t> uid, Option<std::uint32_t> gid);
KELP_API io::Result<void> lchown(const path::Path& path, Option<std::uint32_t> uid, Option<std::uint32_t> gid);
KELP_API io::Result<void> fchown(os::fd::BorrowedFd fd, Option<std::uint32_t> uid, Option<std::uint32_t> gid);
// chroot(2) and mkfifo(3).
KELP_API io::Result<void> chroot(const path::Path& path);
KELP_API io::Result<void> mkfifo(const path::Path& path, std::uint32_t mode);

}  // namespace kelp::fs

#include <kelp/detail/epilogue.hpp>
