/*
 * Answers metadata queries by path or by descriptor, trying statx first and falling back to the
 * stat64 family where statx can't be used. run_statx makes the call and decides, through the
 * shared statx_state, whether a failure belongs to the file or to statx itself; stat_with and
 * try_statx turn its answer into a result. Both kinds of record end up in one FileAttr, but
 * creation time comes from a statx record alone.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include <kelp/sys/fs/unix/file_attr.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/with_cstr.hpp>

namespace kelp::sys::fs::unix {

namespace {

// Moves only from Untested to Available or to Unavailable. Relaxed: two
// threads that both probe reach the same answer.
constinit std::atomic<std::uint8_t> statx_state{static_cast<std::uint8_t>(StatxAvailability::Untested)};

void set_state(StatxAvailability s) noexcept { statx_state.store(static_cast<std::uint8_t>(s), std::memory_order_relaxed); }

// The C library's makedev layout.
constexpr std::uint64_t compose_dev(std::uint32_t major, std::uint32_t minor) noexcept {
  // Major 8 and minor 0x123 give 0x100823: 8 moves up to 0x800, the low byte 0x23 stays, and 0x100
  // moves up to 0x100000. The widening comes before the shifts because the upper bits of major
  // move by 32, which a 32-bit operand can't do.
  return ((std::uint64_t{major} & 0x00000fffu) << 8) | ((std::uint64_t{major} & 0xfffff000u) << 32) |
         (std::uint64_t{minor} & 0x000000ffu) | ((std::uint64_t{minor} & 0xffffff00u) << 12);
}

io::Result<time::SystemTime> system_time(std::int64_t secs, std::uint64_t nsec) {
  // Callers cast a signed tv_nsec to unsigned, so a negative value arrives as a huge one and this
  // single comparison rejects it too. It also makes the narrowing to 32 bits below lossless.
  if (nsec >= sys::pal::unix::time::NSEC_PER_SEC)
    return Err(KELP_IO_CONST_ERROR(io::ErrorKind::InvalidData, "invalid timestamp"));
  return time::SystemTime::from_timespec({secs, static_cast<std::uint32_t>(nsec)});
}

}  // namespace

FileAttr FileAttr::from_stat64(const struct stat64& st) noexcept {
  FileAttr a;
  a.stat_ = st;
  return a;
}

FileAttr FileAttr::from_statx(const struct statx& stx) noexcept {
  FileAttr a;
  struct stat64& st = a.stat_;
  st.st_dev = compose_dev(stx.stx_dev_major, stx.stx_dev_minor);
  st.st_ino = stx.stx_ino;
  st.st_nlink = stx.stx_nlink;
  st.st_mode = stx.stx_mode;
  st.st_uid = stx.stx_uid;
  st.st_gid = stx.stx_gid;
  st.st_rdev = compose_dev(stx.stx_rdev_major, stx.stx_rdev_minor);
  st.st_size = static_cast<off64_t>(stx.stx_size);
  st.st_blksize = static_cast<blksize_t>(stx.stx_blksize);
  st.st_blocks = static_cast<blkcnt64_t>(stx.stx_blocks);
  st.st_atim.tv_sec = stx.stx_atime.tv_sec;
  st.st_atim.tv_nsec = stx.stx_atime.tv_nsec;
  st.st_mtim.tv_sec = stx.stx_mtime.tv_sec;
  st.st_mtim.tv_nsec = stx.stx_mtime.tv_nsec;
  st.st_ctim.tv_sec = stx.stx_ctime.tv_sec;
  st.st_ctim.tv_nsec = stx.stx_ctime.tv_nsec;
  // The mask has to travel with the birth time, as it alone tells whether the filesystem supplied
  // one. from_stat64 sets no such extra, which created() reports as a different error.
  a.statx_extra_ = StatxExtraFields{stx.stx_mask, stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec};
  return a;
}

io::Result<time::SystemTime> FileAttr::modified() const {
  return system_time(stat_.st_mtim.tv_sec, static_cast<std::uint64_t>(stat_.st_mtim.tv_nsec));
}

io::Result<time::SystemTime> FileAttr::accessed() const {
  return system_time(stat_.st_atim.tv_sec, static_cast<std::uint64_t>(stat_.st_atim.tv_nsec));
}

io::Result<time::SystemTime> FileAttr::created() const {
  if (statx_extra_.is_none())
    return Err(KELP_IO_CONST_ERROR(io::ErrorKind::Unsupported,
                                   "creation time is not available on this platform currently"));
  // Without this test the zeros of an unfilled birth time would pass for a real time at the epoch.
  if ((statx_extra_->stx_mask & STATX_MASK_BTIME) == 0)
    return Err(KELP_IO_CONST_ERROR(io::ErrorKind::Unsupported, "creation time is not available for the filesystem"));
  return system_time(statx_extra_->btime_sec, statx_extra_->btime_nsec);
}

StatxAvailability statx_availability() noexcept {
  return static_cast<StatxAvailability>(statx_state.load(std::memory_order_relaxed));
}

// Declared for the unit tests in <kelp/sys/syscall_testing.hpp>; not
// exported from the shared object.
namespace detail {
void reset_statx_availability_for_testing() noexcept { set_state(StatxAvailability::Untested); }
}  // namespace detail

namespace {

enum class StatxAnswer : std::uint8_t { Record, Error, Fallback };

// One statx call into `buf`, with the probe on a first failure. Record:
// `buf` holds the answer; Error: `error` holds the errno that is the
// answer; Fallback: use the classic call.
StatxAnswer run_statx(int dirfd, const char* path, int flags, struct statx& buf, int& error) {
  // Read once, so that the checks below agree with each other even if another thread changes the
  // state during the call.
  const StatxAvailability state = statx_availability();
  if (state == StatxAvailability::Unavailable) return StatxAnswer::Fallback;

  std::memset(&buf, 0, sizeof buf);
  if (syscalls().statx(dirfd, path, flags, STATX_MASK_ALL, &buf) == 0) {
    if (state == StatxAvailability::Untested) set_state(StatxAvailability::Available);
    return StatxAnswer::Record;
  }
  // Saved before the probe, which overwrites errno.
  error = errno;
  // With statx known to work, a failure is the file's own and costs no second call.
  if (state == StatxAvailability::Available) return StatxAnswer::Error;

  // The first failure: is it this file, or statx itself? With a null
  // buffer a working statx answers EFAULT; a missing one ENOSYS, a
  // filtered one EPERM (or whatever the filter chose).
  const int probe = syscalls().statx(0, nullptr, 0, STATX_MASK_ALL, nullptr);
  // If the very first call fails with ENOENT, the probe still gets EFAULT: statx works, and ENOENT
  // in `error` is the answer. Had both calls given ENOSYS, the caller would fall back.
  if (probe == -1 && errno == EFAULT) {
    set_state(StatxAvailability::Available);
    return StatxAnswer::Error;
  }
  // From here on calls go straight to the classic functions, without trying statx again.
  set_state(StatxAvailability::Unavailable);
  return StatxAnswer::Fallback;
}

// statx, else `classic(&record)` (fstat64, stat64 or lstat64).
template <class Classic>
io::Result<FileAttr> stat_with(int dirfd, const char* path, int flags, Classic classic) {
  struct statx buf;
  int error = 0;
  switch (run_statx(dirfd, path, flags, buf, error)) {
    case StatxAnswer::Record: return FileAttr::from_statx(buf);
    case StatxAnswer::Error: return Err(io::Error::from_errno(error));
    case StatxAnswer::Fallback: break;
  }
  struct stat64 st;
  std::memset(&st, 0, sizeof st);
  // The errno of this call is the one reported; the code statx left in `error` is dropped on a
  // fallback.
  if (classic(&st) == -1) return Err(io::Error::last_errno());
  return FileAttr::from_stat64(st);
}

}  // namespace

// None means that statx can't be used and the caller must ask in another way. An error inside the
// Option is the final answer for this file, so it shouldn't lead to a second attempt.
Option<io::Result<FileAttr>> try_statx(int dirfd, const char* path, int flags) {
  struct statx buf;
  int error = 0;
  switch (run_statx(dirfd, path, flags, buf, error)) {
    case StatxAnswer::Record: return Option<io::Result<FileAttr>>(io::Result<FileAttr>(FileAttr::from_statx(buf)));
    case StatxAnswer::Error: return Option<io::Result<FileAttr>>(io::Result<FileAttr>(Err(io::Error::from_errno(error))));
    case StatxAnswer::Fallback: break;
  }
  return None;
}

io::Result<FileAttr> fstat(int fd) {
  // The empty path with AT_EMPTY_PATH makes statx describe `fd` itself rather than a name below
  // it.
  return stat_with(fd, "", AT_EMPTY_PATH, [fd](struct stat64* st) { return syscalls().fstat64(fd, st); });
}

io::Result<FileAttr> stat(const path::Path& p) {
  return with_cstr(p.as_bytes(), [](const char* path) {
    return stat_with(AT_FDCWD, path, 0, [path](struct stat64* st) { return syscalls().stat64(path, st); });
  });
}

io::Result<FileAttr> lstat(const path::Path& p) {
  return with_cstr(p.as_bytes(), [](const char* path) {
    // The flag must match the classic call: AT_SYMLINK_NOFOLLOW pairs with lstat64 as 0 pairs with
    // stat64 above. Otherwise the treatment of a final link would depend on whether statx is
    // available.
    return stat_with(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW,
                     [path](struct stat64* st) { return syscalls().lstat64(path, st); });
  });
}

}  // namespace kelp::sys::fs::unix
