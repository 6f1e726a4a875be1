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
// on every path, errors included.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <kelp/config.hpp>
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

}  // namespace kelp::fs

#include <kelp/detail/epilogue.hpp>
