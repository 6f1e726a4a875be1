// kelp::sys::fs::unix::FileAttr: what the kernel says about a file, from
// statx(2) where the kernel has it and from the stat64 family otherwise.
// kelp::fs::Metadata is the public front end.
//
//   #undef unix   // a macro under -std=gnu++20; programs use kelp::fs::metadata
//   auto attr = kelp::sys::fs::unix::stat(kelp::Path("/etc/hostname"));   // follows symbolic links
//   std::uint64_t size = 0;
//   if (attr.is_ok()) size = attr.value().size();
//
// Whether statx works is found out once per process: the first call that
// fails probes the kernel, and when statx is missing or filtered (ENOSYS,
// EPERM) every later call goes straight to the classic calls. Records from
// the classic calls have no birth time.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <sys/stat.h>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/path/path.hpp>
#include <kelp/sys/fs/unix/mode.hpp>
#include <kelp/time/system_time.hpp>

struct statx;

namespace kelp::sys::fs::unix {

// The part of a statx record that stat64 has no room for.
struct StatxExtraFields {
  // The STATX_* bits the kernel filled in.
  std::uint32_t stx_mask;
  std::int64_t btime_sec;
  std::uint32_t btime_nsec;
};

inline constexpr unsigned STATX_MASK_BASIC = 0x7ff;
inline constexpr unsigned STATX_MASK_BTIME = 0x800;
inline constexpr unsigned STATX_MASK_ALL = STATX_MASK_BASIC | STATX_MASK_BTIME;

class FileAttr {
 public:
  KELP_API static FileAttr from_stat64(const struct stat64& st) noexcept;
  KELP_API static FileAttr from_statx(const struct statx& stx) noexcept;

  std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(stat_.st_size); }
  FilePermissions perm() const noexcept { return FilePermissions(stat_.st_mode); }
  FileType file_type() const noexcept { return FileType(stat_.st_mode); }

  // The times as SystemTime; a nanosecond field of 10^9 or more is the
  // InvalidData error "invalid timestamp".
  KELP_API io::Result<time::SystemTime> modified() const;
  KELP_API io::Result<time::SystemTime> accessed() const;
  // Unsupported when the record came from the classic calls or the file
  // system does not keep a birth time.
  KELP_API io::Result<time::SystemTime> created() const;

  const struct stat64& as_stat64() const noexcept { return stat_; }
  const Option<StatxExtraFields>& statx_extra_fields() const noexcept { return statx_extra_; }

 private:
  FileAttr() noexcept = default;

  struct stat64 stat_ {};
  Option<StatxExtraFields> statx_extra_;
};

// The times File::set_times changes; an absent one stays as it is.
struct FileTimeUpdate {
  Option<time::SystemTime> accessed;
  Option<time::SystemTime> modified;
};

// The process-wide answer to "does statx work here".
enum class StatxAvailability : std::uint8_t { Untested = 0, Available = 1, Unavailable = 2 };
KELP_API StatxAvailability statx_availability() noexcept;

// statx(dirfd, path, flags) with every field asked for. None means "no
// answer, use the classic call": statx is unavailable, or its first failure
// showed that it is.
KELP_API Option<io::Result<FileAttr>> try_statx(int dirfd, const char* path, int flags);

// Metadata of an open descriptor, of a path (following a final symbolic
// link) and of a path itself (not following it).
KELP_API io::Result<FileAttr> fstat(int fd);
KELP_API io::Result<FileAttr> stat(const path::Path& p);
KELP_API io::Result<FileAttr> lstat(const path::Path& p);

}  // namespace kelp::sys::fs::unix

#include <kelp/detail/epilogue.hpp>
