// kelp::fs::Metadata, kelp::fs::FileType, kelp::fs::Permissions and
// kelp::fs::FileTimes: what a file is and the parts of it that can be
// changed.
//
//   #include <kelp/fs/fs.hpp>
//   auto m = kelp::fs::metadata("/etc/hostname");
//   if (m.is_ok() && m.value().is_file())
//     kelp::String line = kelp::format("{} bytes, mode {:o}", m.value().len(), m.value().permissions().mode());
//
// The Unix accessors (dev, ino, mode, nlink, uid, gid, rdev, size, the times
// with their nanoseconds, blksize, blocks) read the fields of the record as
// the kernel filled them in.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/sys/fs/unix/file_attr.hpp>
#include <kelp/sys/fs/unix/mode.hpp>
#include <kelp/time/system_time.hpp>

namespace kelp::fs {

namespace detail {
// The library's own access to the platform values inside File, Metadata,
// Permissions, FileType, FileTimes and OpenOptions; defined in a header
// that is not installed (library/std/src/include/kelp/fs/inner.hpp).
struct Inner;
}  // namespace detail

// The type of a file; only the type bits of the mode decide it.
class FileType {
 public:
  constexpr bool is_dir() const noexcept { return inner_.is_dir(); }
  constexpr bool is_file() const noexcept { return inner_.is_file(); }
  constexpr bool is_symlink() const noexcept { return inner_.is_symlink(); }
  constexpr bool is_block_device() const noexcept { return inner_.is_block_device(); }
  constexpr bool is_char_device() const noexcept { return inner_.is_char_device(); }
  constexpr bool is_fifo() const noexcept { return inner_.is_fifo(); }
  constexpr bool is_socket() const noexcept { return inner_.is_socket(); }

  friend constexpr bool operator==(FileType, FileType) noexcept = default;

 private:
  friend struct detail::Inner;
  friend class Metadata;
  constexpr explicit FileType(sys::fs::unix::FileType inner) noexcept : inner_(inner) {}
  sys::fs::unix::FileType inner_;
};

// The permission bits of a file.
class Permissions {
 public:
  // The permissions of exactly `mode` (only the low 12 bits matter to the
  // kernel).
  static constexpr Permissions from_mode(std::uint32_t mode) noexcept {
    return Permissions(sys::fs::unix::FilePermissions(mode));
  }

  // No write bit for owner, group or others.
  constexpr bool readonly() const noexcept { return inner_.readonly(); }
  // Clears all three write bits, or sets all three. The umask is not
  // consulted: set_permissions applies the bits as given.
  constexpr void set_readonly(bool readonly) noexcept { inner_.set_readonly(readonly); }
  constexpr std::uint32_t mode() const noexcept { return inner_.mode(); }
  constexpr void set_mode(std::uint32_t mode) noexcept { inner_ = sys::fs::unix::FilePermissions(mode); }

  friend constexpr bool operator==(Permissions, Permissions) noexcept = default;

 private:
  friend struct detail::Inner;
  friend class Metadata;
  constexpr explicit Permissions(sys::fs::unix::FilePermissions inner) noexcept : inner_(inner) {}
  sys::fs::unix::FilePermissions inner_;
};

// The times File::set_times changes; an absent one is left as it is.
class FileTimes {
 public:
  constexpr FileTimes() noexcept = default;
  constexpr FileTimes& set_accessed(time::SystemTime t) noexcept {
    inner_.accessed = t;
    return *this;
  }
  constexpr FileTimes& set_modified(time::SystemTime t) noexcept {
    inner_.modified = t;
    return *this;
  }

 private:
  friend struct detail::Inner;
  sys::fs::unix::FileTimeUpdate inner_;
};

class Metadata {
 public:
  FileType file_type() const noexcept { return FileType(inner_.file_type()); }
  bool is_dir() const noexcept { return inner_.file_type().is_dir(); }
  bool is_file() const noexcept { return inner_.file_type().is_file(); }
  bool is_symlink() const noexcept { return inner_.file_type().is_symlink(); }
  // The size in bytes.
  std::uint64_t len() const noexcept { return inner_.size(); }
  Permissions permissions() const noexcept { return Permissions(inner_.perm()); }

  // The last modification, last access and birth times. A nanosecond field
  // out of range is the InvalidData error "invalid timestamp"; a birth time
  // the kernel or file system does not report is an Unsupported error.
  io::Result<time::SystemTime> modified() const { return inner_.modified(); }
  io::Result<time::SystemTime> accessed() const { return inner_.accessed(); }
  io::Result<time::SystemTime> created() const { return inner_.created(); }

  // Unix fields.
  std::uint64_t dev() const noexcept { return stat().st_dev; }
  std::uint64_t ino() const noexcept { return stat().st_ino; }
  std::uint32_t mode() const noexcept { return stat().st_mode; }
  std::uint64_t nlink() const noexcept { return stat().st_nlink; }
  std::uint32_t uid() const noexcept { return stat().st_uid; }
  std::uint32_t gid() const noexcept { return stat().st_gid; }
  std::uint64_t rdev() const noexcept { return stat().st_rdev; }
  std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(stat().st_size); }
  std::int64_t atime() const noexcept { return stat().st_atim.tv_sec; }
  std::int64_t atime_nsec() const noexcept { return stat().st_atim.tv_nsec; }
  std::int64_t mtime() const noexcept { return stat().st_mtim.tv_sec; }
  std::int64_t mtime_nsec() const noexcept { return stat().st_mtim.tv_nsec; }
  std::int64_t ctime() const noexcept { return stat().st_ctim.tv_sec; }
  std::int64_t ctime_nsec() const noexcept { return stat().st_ctim.tv_nsec; }
  std::uint64_t blksize() const noexcept { return static_cast<std::uint64_t>(stat().st_blksize); }
  std::uint64_t blocks() const noexcept { return static_cast<std::uint64_t>(stat().st_blocks); }

 private:
  friend struct detail::Inner;
  explicit Metadata(sys::fs::unix::FileAttr inner) noexcept : inner_(inner) {}
  const struct stat64& stat() const noexcept { return inner_.as_stat64(); }

  sys::fs::unix::FileAttr inner_;
};

namespace detail {
KELP_API fmt::Result debug_file_type(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_permissions(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_metadata(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::fs

namespace kelp::fmt {
// `FileType { is_file: true, is_dir: false, is_symlink: false, .. }`.
template <> struct Debug<fs::FileType> { static constexpr RenderFn erased = &fs::detail::debug_file_type; };
// `Permissions(FilePermissions { mode: 0o100644 (-rw-r--r--) })`.
template <> struct Debug<fs::Permissions> { static constexpr RenderFn erased = &fs::detail::debug_permissions; };
// `Metadata { file_type: .., permissions: .., len: 5, modified: .., accessed: .., created: .., .. }`.
template <> struct Debug<fs::Metadata> { static constexpr RenderFn erased = &fs::detail::debug_metadata; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
