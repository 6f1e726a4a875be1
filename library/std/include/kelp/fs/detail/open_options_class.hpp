// Part of <kelp/fs/open_options.hpp>: the class kelp::fs::OpenOptions alone,
// for kelp/fs/file.hpp (File::options() returns one). Programs include
// <kelp/fs/open_options.hpp>, which adds File (what open() returns).
//
//   kelp::fs::OpenOptions o = kelp::fs::OpenOptions().read(true);
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/path/path.hpp>
#include <kelp/sys/fs/unix/open_options.hpp>

namespace kelp::fs {

class File;
namespace detail {
struct Inner;
}  // namespace detail

class OpenOptions {
 public:
  constexpr OpenOptions() noexcept = default;

  constexpr OpenOptions& read(bool v) noexcept { return inner_.read(v), *this; }
  constexpr OpenOptions& write(bool v) noexcept { return inner_.write(v), *this; }
  // Every write goes to the end of the file.
  constexpr OpenOptions& append(bool v) noexcept { return inner_.append(v), *this; }
  // An existing file is cut to length 0 (needs write access).
  constexpr OpenOptions& truncate(bool v) noexcept { return inner_.truncate(v), *this; }
  // The file is created when missing (needs write or append access).
  constexpr OpenOptions& create(bool v) noexcept { return inner_.create(v), *this; }
  // The file is created and must not exist yet; overrides create and
  // truncate.
  constexpr OpenOptions& create_new(bool v) noexcept { return inner_.create_new(v), *this; }
  // Extra open(2) flags (O_NOFOLLOW, O_DIRECT, ...); access-mode bits in
  // them are ignored.
  constexpr OpenOptions& custom_flags(std::int32_t flags) noexcept { return inner_.custom_flags(flags), *this; }
  // Permission bits of a created file, before the umask.
  constexpr OpenOptions& mode(std::uint32_t mode) noexcept { return inner_.mode(mode), *this; }

  // Opens `path` with these options.
  KELP_API io::Result<File> open(const path::Path& path) const;

  friend constexpr bool operator==(const OpenOptions&, const OpenOptions&) noexcept = default;

 private:
  friend struct detail::Inner;
  sys::fs::unix::OpenOptions inner_;
};

namespace detail {
KELP_API fmt::Result debug_open_options(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::fs

namespace kelp::fmt {
// The inner options' rendering: `OpenOptions { read: true, ..., mode: 0o000666 }`.
template <> struct Debug<fs::OpenOptions> { static constexpr RenderFn erased = &fs::detail::debug_open_options; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
