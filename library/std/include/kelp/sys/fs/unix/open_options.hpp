// kelp::sys::fs::unix::OpenOptions: the options of one open(2) call and the
// computation of its flags. kelp::fs::OpenOptions is the public front end.
//
//   #undef unix   // a macro under -std=gnu++20; programs use kelp::fs::OpenOptions
//   kelp::sys::fs::unix::OpenOptions o;
//   o.write(true); o.create(true);
//   auto flags = o.open_flags();   // O_WRONLY | O_CREAT | O_CLOEXEC
//
// Conflicting options are refused before any system call, with InvalidInput
// errors: no access mode at all gives "must specify at least one of read,
// write, or append access"; creating or truncating without write or append
// access gives "creating or truncating a file requires write or append
// access".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/sys/fs/unix/mode.hpp>

namespace kelp::sys::fs::unix {

class OpenOptions {
 public:
  constexpr OpenOptions() noexcept = default;

  constexpr void read(bool v) noexcept { read_ = v; }
  constexpr void write(bool v) noexcept { write_ = v; }
  constexpr void append(bool v) noexcept { append_ = v; }
  constexpr void truncate(bool v) noexcept { truncate_ = v; }
  constexpr void create(bool v) noexcept { create_ = v; }
  constexpr void create_new(bool v) noexcept { create_new_ = v; }
  // Extra open(2) flags; their access-mode bits (O_ACCMODE) are ignored.
  constexpr void custom_flags(std::int32_t flags) noexcept { custom_flags_ = flags; }
  // Permission bits of a created file, before the umask (default 0o666).
  constexpr void mode(mode_t mode) noexcept { mode_ = mode; }

  constexpr bool get_read() const noexcept { return read_; }
  constexpr bool get_write() const noexcept { return write_; }
  constexpr bool get_append() const noexcept { return append_; }
  constexpr bool get_truncate() const noexcept { return truncate_; }
  constexpr bool get_create() const noexcept { return create_; }
  constexpr bool get_create_new() const noexcept { return create_new_; }
  constexpr std::int32_t get_custom_flags() const noexcept { return custom_flags_; }
  constexpr mode_t get_mode() const noexcept { return mode_; }

  // O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND for append.
  KELP_API io::Result<int> get_access_mode() const;
  // O_CREAT, O_EXCL and O_TRUNC as asked, after checking that the access
  // mode allows them.
  KELP_API io::Result<int> get_creation_mode() const;
  // Everything passed to open(2): access mode, custom flags without their
  // access-mode bits, creation flags and O_CLOEXEC.
  KELP_API io::Result<int> open_flags() const;

  friend constexpr bool operator==(const OpenOptions&, const OpenOptions&) noexcept = default;

 private:
  bool read_ = false;
  bool write_ = false;
  bool append_ = false;
  bool truncate_ = false;
  bool create_ = false;
  bool create_new_ = false;
  std::int32_t custom_flags_ = 0;
  mode_t mode_ = 0666;
};

namespace detail {
KELP_API fmt::Result debug_open_options(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sys::fs::unix

namespace kelp::fmt {
// `OpenOptions { read: true, write: false, append: false, truncate: false,
// create: false, create_new: false, custom_flags: 0, mode: 0o000666 }`.
template <> struct Debug<sys::fs::unix::OpenOptions> {
  static constexpr RenderFn erased = &sys::fs::unix::detail::debug_open_options;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
