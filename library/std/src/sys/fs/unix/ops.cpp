// The operations on names: tree removal, copying, renaming, links,
// permission, time and owner changes, and the existence queries.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <kelp/fs/fs.hpp>
#include <kelp/fs/inner.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/fs/unix/file.hpp>
#include <kelp/sys/io/kernel_copy.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/with_cstr.hpp>

namespace kelp::fs {

using sys::syscalls;

namespace {

// A call that fails by returning -1, on one path.
template <class F>
io::Result<void> on_path(const path::Path& p, F&& call) {
  return sys::with_cstr(p.as_bytes(), [&](const char* c) -> io::Result<void> {
    KELP_TRY_VOID(sys::check_ret(call(c)));
    return {};
  });
}

// The same on two paths, converted `a` first.
template <class F>
io::Result<void> on_paths(const path::Path& a, const path::Path& b, F&& call) {
  return sys::with_cstr(a.as_bytes(), [&](const char* ca) -> io::Result<void> {
    return sys::with_cstr(b.as_bytes(), [&](const char* cb) -> io::Result<void> {
      KELP_TRY_VOID(sys::check_ret(call(ca, cb)));
      return {};
    });
  });
}

::uid_t id_or_keep(Option<std::uint32_t> id) noexcept {
  return id.is_some() ? static_cast<::uid_t>(*id) : static_cast<::uid_t>(-1);
}

struct timespec to_timespec(const Option<time::SystemTime>& t) noexcept {
  struct timespec ts;
  if (t.is_none()) {
    ts.tv_sec = 0;
    ts.tv_nsec = UTIME_OMIT;
  } else {
    ts.tv_sec = static_cast<time_t>(t->as_timespec().tv_sec);
    ts.tv_nsec = static_cast<long>(t->as_timespec().tv_nsec);
  }
  return ts;
}

io::Result<void> utimens(const path::Path& p, const FileTimes& times, int flags) {
  const sys::fs::unix::FileTimeUpdate& t = detail::Inner::of(times);
  const struct timespec ts[2] = {to_timespec(t.accessed), to_timespec(t.modified)};
  return on_path(p, [&](const char* c) { return syscalls().utimensat(AT_FDCWD, c, ts, flags); });
}

// Closes a directory stream at the end of a scope; a failing close is
// ignored there (the removal's own result is what matters).
struct DirCloser {
  DIR* d;
  ~DirCloser() {
    if (d != nullptr) (void)syscalls().closedir(d);
  }
};

// Removes `name` below the directory `parent` (AT_FDCWD at the top): a
// directory with all it holds, anything else (a symbolic link included) as
// a name. The directory is opened relative to its parent with O_NOFOLLOW,
// so a link put in its place is never followed.
io::Result<void> remove_below(int parent, const char* name, bool top) {
  io::Result<int> opened = sys::check_ret_retry([&] {
    return syscalls().openat64(parent, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY, 0);
  });
  if (opened.is_err()) {
    const Option<std::int32_t> code = opened.error().os_code();
    if (!top && (code == Option<std::int32_t>(ENOTDIR) || code == Option<std::int32_t>(ELOOP))) {
      KELP_TRY_VOID(sys::check_ret(syscalls().unlinkat(parent, name, 0)));
      return {};
    }
    return Err(std::move(opened).error());
  }
  const int fd = opened.value_unchecked();
  DIR* d = syscalls().fdopendir(fd);
  if (d == nullptr) {
    io::Error e = io::Error::last_errno();
    (void)syscalls().close(fd);
    return Err(std::move(e));
  }
  {
    DirCloser closer{d};
    for (;;) {
      errno = 0;
      const struct dirent64* e = syscalls().readdir64(d);
      if (e == nullptr) {
        if (errno != 0) return Err(io::Error::last_errno());
        break;
      }
      const char* child = e->d_name;
      if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0'))) continue;
      io::Result<void> r = (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN)
                               ? remove_below(fd, child, false)
                               : [&]() -> io::Result<void> {
                                   KELP_TRY_VOID(sys::check_ret(syscalls().unlinkat(fd, child, 0)));
                                   return {};
                                 }();
      if (r.is_err() && r.error().os_code() != Option<std::int32_t>(ENOENT)) return r;
    }
  }
  io::Result<int> removed = sys::check_ret(syscalls().unlinkat(parent, name, AT_REMOVEDIR));
  if (removed.is_err() && removed.error().kind() != io::ErrorKind::NotFound) return Err(std::move(removed).error());
  return {};
}

}  // namespace

io::Result<bool> exists(const path::Path& path) {
  io::Result<sys::fs::unix::FileAttr> m = sys::fs::unix::stat(path);
  if (m.is_ok()) return true;
  if (m.error().kind() == io::ErrorKind::NotFound) return false;
  return Err(std::move(m).error());
}

io::Result<void> create_dir(const path::Path& path) { return DirBuilder().create(path); }
io::Result<void> create_dir_all(const path::Path& path) { return DirBuilder().recursive(true).create(path); }

io::Result<void> remove_file(const path::Path& path) {
  return on_path(path, [](const char* c) { return syscalls().unlink(c); });
}

io::Result<void> remove_dir(const path::Path& path) {
  return on_path(path, [](const char* c) { return syscalls().rmdir(c); });
}

io::Result<void> remove_dir_all(const path::Path& path) {
  KELP_TRY(const sys::fs::unix::FileAttr attr, sys::fs::unix::lstat(path));
  if (attr.file_type().is_symlink()) return remove_file(path);
  return sys::with_cstr(path.as_bytes(), [](const char* c) { return remove_below(AT_FDCWD, c, true); });
}

io::Result<void> rename(const path::Path& from, const path::Path& to) {
  return on_paths(from, to, [](const char* a, const char* b) { return syscalls().rename(a, b); });
}

io::Result<void> hard_link(const path::Path& existing, const path::Path& link) {
  return on_paths(existing, link,
                  [](const char* a, const char* b) { return syscalls().linkat(AT_FDCWD, a, AT_FDCWD, b, 0); });
}

io::Result<void> symlink(const path::Path& target, const path::Path& link) {
  return on_paths(target, link, [](const char* a, const char* b) { return syscalls().symlink(a, b); });
}

io::Result<path::PathBuf> read_link(const path::Path& path) {
  return sys::with_cstr(path.as_bytes(), [](const char* c) -> io::Result<path::PathBuf> {
    Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(256);
    for (;;) {
      const std::size_t cap = buf.capacity();
      const ssize_t n = syscalls().readlink(c, reinterpret_cast<char*>(buf.data()), cap);
      if (n == -1) return Err(io::Error::last_errno());
      if (static_cast<std::size_t>(n) < cap) {
        std::size_t old_len;
        raw_vec::RawVecInner raw = buf.into_raw_parts_unchecked(old_len);
        buf = Vec<std::uint8_t>::from_raw_parts_unchecked(raw, static_cast<std::size_t>(n));
        buf.shrink_to_fit();
        return path::PathBuf(ffi::OsString::from_vec(std::move(buf)));
      }
      // The target may have been cut: grow (at least doubling) and ask again.
      buf.reserve(cap + 1);
    }
  });
}

io::Result<path::PathBuf> canonicalize(const path::Path& path) {
  return sys::with_cstr(path.as_bytes(), [](const char* c) -> io::Result<path::PathBuf> {
    char* r = syscalls().realpath(c, nullptr);
    if (r == nullptr) return Err(io::Error::last_errno());
    path::PathBuf out{path::Path(std::string_view(r))};
    ::free(r);
    return out;
  });
}

io::Result<void> set_permissions(const path::Path& path, Permissions perm) {
  const ::mode_t mode = static_cast<::mode_t>(perm.mode());
  return sys::with_cstr(path.as_bytes(), [mode](const char* c) -> io::Result<void> {
    KELP_TRY_VOID(sys::check_ret_retry([&] { return syscalls().chmod(c, mode); }));
    return {};
  });
}

io::Result<void> set_permissions_nofollow(const path::Path& path, Permissions perm) {
  const ::mode_t mode = static_cast<::mode_t>(perm.mode());
  return sys::with_cstr(path.as_bytes(), [mode](const char* c) -> io::Result<void> {
    // Opened for reading (O_NONBLOCK so that a FIFO does not wait for a
    // writer); a final symbolic link is the ELOOP error.
    KELP_TRY(const int fd, sys::check_ret_retry([&] {
               return syscalls().open64(c, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
             }));
    const os::fd::OwnedFd owned = os::fd::OwnedFd::from_raw_fd(fd);
    KELP_TRY_VOID(sys::check_ret_retry([&] { return syscalls().fchmod(fd, mode); }));
    return {};
  });
}

io::Result<void> set_times(const path::Path& path, const FileTimes& times) { return utimens(path, times, 0); }
io::Result<void> set_times_nofollow(const path::Path& path, const FileTimes& times) {
  return utimens(path, times, AT_SYMLINK_NOFOLLOW);
}

io::Result<void> chown(const path::Path& path, Option<std::uint32_t> uid, Option<std::uint32_t> gid) {
  return on_path(path, [&](const char* c) { return syscalls().chown(c, id_or_keep(uid), id_or_keep(gid)); });
}

io::Result<void> lchown(const path::Path& path, Option<std::uint32_t> uid, Option<std::uint32_t> gid) {
  return on_path(path, [&](const char* c) { return syscalls().lchown(c, id_or_keep(uid), id_or_keep(gid)); });
}

io::Result<void> fchown(os::fd::BorrowedFd fd, Option<std::uint32_t> uid, Option<std::uint32_t> gid) {
  KELP_TRY_VOID(sys::check_ret(syscalls().fchown(fd.as_raw_fd(), id_or_keep(uid), id_or_keep(gid))));
  return {};
}

io::Result<void> chroot(const path::Path& path) {
  return on_path(path, [](const char* c) { return syscalls().chroot(c); });
}

io::Result<void> mkfifo(const path::Path& path, std::uint32_t mode) {
  return on_path(path, [mode](const char* c) { return syscalls().mkfifo(c, static_cast<::mode_t>(mode)); });
}

// Copying.

namespace {

io::Error not_a_regular_file() {
  return KELP_IO_CONST_ERROR(io::ErrorKind::InvalidInput,
                             "the source path is neither a regular file nor a symlink to a regular file");
}

io::Error same_file() {
  return KELP_IO_CONST_ERROR(io::ErrorKind::InvalidInput, "the source and destination are the same file");
}

io::Result<int> open_c(const char* path, int flags, ::mode_t mode) {
  return sys::check_ret_retry([&] { return syscalls().open64(path, flags, mode); });
}

}  // namespace

io::Result<std::uint64_t> copy(const path::Path& from, const path::Path& to) {
  namespace kc = sys::io::kernel_copy;
  // The source is opened without blocking: opening a FIFO for reading
  // otherwise waits for a writer, perhaps for ever. The type is then taken
  // from the open descriptor, so nothing can be swapped in between.
  KELP_TRY(const int in_fd, sys::with_cstr(from.as_bytes(), [](const char* c) {
             return open_c(c, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
           }));
  const os::fd::OwnedFd in(os::fd::OwnedFd::from_raw_fd(in_fd));
  KELP_TRY(const sys::fs::unix::FileAttr in_attr, sys::fs::unix::fstat(in_fd));
  if (!in_attr.file_type().is_file()) return Err(not_a_regular_file());
  // A regular file ignores O_NONBLOCK for reading; it is cleared anyway so
  // that nothing later sees a flag the file was not meant to have.
  (void)syscalls().fcntl(in_fd, F_SETFL, 0);
  const ::mode_t mode = static_cast<::mode_t>(in_attr.as_stat64().st_mode);

  // Opened without O_TRUNC: if `to` is the source itself (the same name, a
  // hard link, a symbolic link to it), truncating it would lose the data
  // before the check could see it. It is cut only once known to differ.
  KELP_TRY(const int out_fd, sys::with_cstr(to.as_bytes(), [mode](const char* c) {
             return open_c(c, O_WRONLY | O_CREAT | O_CLOEXEC, mode);
           }));
  const os::fd::OwnedFd out(os::fd::OwnedFd::from_raw_fd(out_fd));
  KELP_TRY(const sys::fs::unix::FileAttr out_attr, sys::fs::unix::fstat(out_fd));
  const struct stat64& is = in_attr.as_stat64();
  const struct stat64& os_ = out_attr.as_stat64();
  if (is.st_dev == os_.st_dev && is.st_ino == os_.st_ino) return Err(same_file());

  std::uint64_t total = 0;
  const bool sized = in_attr.size() != 0;
  if (out_attr.file_type().is_file()) {
    if (out_attr.size() != 0)
      KELP_TRY_VOID(sys::check_ret_retry([&] { return syscalls().ftruncate64(out_fd, 0); }));
    KELP_TRY_VOID(sys::check_ret_retry([&] { return syscalls().fchmod(out_fd, mode); }));
    if (sized) {
      kc::CopyResult r = kc::copy_regular_files(in_fd, out_fd, kc::NO_LIMIT);
      switch (r.kind()) {
        case kc::CopyResult::Kind::Ended: return r.count();
        case kc::CopyResult::Kind::Error: return Err(std::move(r).take_error());
        case kc::CopyResult::Kind::Fallback: total += r.count(); break;
      }
    }
  }
  if (sized && !out_attr.file_type().is_fifo() && !out_attr.file_type().is_socket()) {
    kc::CopyResult r = kc::sendfile_splice(kc::SpliceMode::Sendfile, in_fd, out_fd, kc::NO_LIMIT);
    switch (r.kind()) {
      case kc::CopyResult::Kind::Ended: return total + r.count();
      case kc::CopyResult::Kind::Error: return Err(std::move(r).take_error());
      case kc::CopyResult::Kind::Fallback: total += r.count(); break;
    }
  }
  const kc::FdMeta none_in{in_fd, None}, none_out{out_fd, None};
  KELP_TRY(const std::uint64_t rest, kc::copy_fds(none_in, none_out, kc::CopyPolicy{false}));
  return total + rest;
}

}  // namespace kelp::fs

namespace kelp::path {

bool Path::is_dir() const {
  io::Result<sys::fs::unix::FileAttr> m = sys::fs::unix::stat(*this);
  return m.is_ok() && m.value_unchecked().file_type().is_dir();
}

bool Path::is_file() const {
  io::Result<sys::fs::unix::FileAttr> m = sys::fs::unix::stat(*this);
  return m.is_ok() && m.value_unchecked().file_type().is_file();
}

bool Path::is_symlink() const {
  io::Result<sys::fs::unix::FileAttr> m = sys::fs::unix::lstat(*this);
  return m.is_ok() && m.value_unchecked().file_type().is_symlink();
}

bool Path::exists() const { return sys::fs::unix::stat(*this).is_ok(); }

io::Result<bool> Path::try_exists() const { return fs::exists(*this); }

}  // namespace kelp::path
