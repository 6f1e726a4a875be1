// The mode word of a file as the kernel reports it, and the three views of
// it: kelp::sys::fs::unix::FileType (the type bits), FilePermissions (the
// permission bits) and Mode (the whole word, for its Debug rendering).
// Mode's public name is kelp::fs::Mode (under -std=gnu++20 `unix` is a
// macro); the other two are reached through kelp::fs::FileType and
// kelp::fs::Permissions.
//
//   kelp::fs::Mode m(0100644);
//   kelp::format("{:?}", m);   // 0o100644 (-rw-r--r--)
//
// Only the type bits (mask 0o170000) decide what a FileType is.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::sys::fs::unix {

using mode_t = std::uint32_t;

inline constexpr mode_t S_TYPE_MASK = 0170000;
inline constexpr mode_t S_TYPE_SOCKET = 0140000;
inline constexpr mode_t S_TYPE_SYMLINK = 0120000;
inline constexpr mode_t S_TYPE_FILE = 0100000;
inline constexpr mode_t S_TYPE_BLOCK = 0060000;
inline constexpr mode_t S_TYPE_DIR = 0040000;
inline constexpr mode_t S_TYPE_CHAR = 0020000;
inline constexpr mode_t S_TYPE_FIFO = 0010000;

// A mode word rendered for people: the octal value and, for the common
// types, an `ls -l` style listing.
class Mode {
 public:
  constexpr explicit Mode(mode_t mode) noexcept : mode_(mode) {}
  constexpr mode_t bits() const noexcept { return mode_; }
  friend constexpr bool operator==(Mode, Mode) noexcept = default;

 private:
  mode_t mode_;
};

class FilePermissions {
 public:
  constexpr explicit FilePermissions(mode_t mode) noexcept : mode_(mode) {}
  constexpr mode_t mode() const noexcept { return mode_; }
  // Read-only means no write bit for anyone.
  constexpr bool readonly() const noexcept { return (mode_ & 0222) == 0; }
  // Clears every write bit, or sets all three (the umask is not consulted:
  // the mode is applied as given by set_permissions).
  constexpr void set_readonly(bool readonly) noexcept {
    if (readonly) mode_ &= ~mode_t{0222};
    else mode_ |= 0222;
  }
  friend constexpr bool operator==(FilePermissions, FilePermissions) noexcept = default;

 private:
  mode_t mode_;
};

class FileType {
 public:
  constexpr explicit FileType(mode_t mode) noexcept : mode_(mode) {}
  constexpr mode_t mode() const noexcept { return mode_; }
  constexpr bool is(mode_t type) const noexcept { return (mode_ & S_TYPE_MASK) == type; }
  constexpr bool is_file() const noexcept { return is(S_TYPE_FILE); }
  constexpr bool is_dir() const noexcept { return is(S_TYPE_DIR); }
  constexpr bool is_symlink() const noexcept { return is(S_TYPE_SYMLINK); }
  constexpr bool is_fifo() const noexcept { return is(S_TYPE_FIFO); }
  constexpr bool is_char_device() const noexcept { return is(S_TYPE_CHAR); }
  constexpr bool is_block_device() const noexcept { return is(S_TYPE_BLOCK); }
  constexpr bool is_socket() const noexcept { return is(S_TYPE_SOCKET); }
  // Two file types are equal when their type bits are.
  friend constexpr bool operator==(FileType a, FileType b) noexcept {
    return (a.mode_ & S_TYPE_MASK) == (b.mode_ & S_TYPE_MASK);
  }

 private:
  mode_t mode_;
};

namespace detail {
KELP_API fmt::Result debug_mode(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_file_permissions(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_file_type(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sys::fs::unix

namespace kelp::fs {
using Mode = sys::fs::unix::Mode;
}  // namespace kelp::fs

namespace kelp::fmt {
// `0o100644 (-rw-r--r--)`; sockets and unknown types only `0o140755`.
template <> struct Debug<sys::fs::unix::Mode> { static constexpr RenderFn erased = &sys::fs::unix::detail::debug_mode; };
// `FilePermissions { mode: 0o100644 (-rw-r--r--) }`.
template <> struct Debug<sys::fs::unix::FilePermissions> {
  static constexpr RenderFn erased = &sys::fs::unix::detail::debug_file_permissions;
};
// `FileType { mode: 0o040755 (drwxr-xr-x) }`.
template <> struct Debug<sys::fs::unix::FileType> {
  static constexpr RenderFn erased = &sys::fs::unix::detail::debug_file_type;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
