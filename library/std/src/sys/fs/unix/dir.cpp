// Directory listings, directory handles and directory creation.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <type_traits>
#include <cstddef>
#include <cstring>

#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fs/dir.hpp>
#include <kelp/fs/fs.hpp>
#include <kelp/fs/inner.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/fs/unix/file.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/with_cstr.hpp>

namespace kelp::sys::fs::unix {

// The C library's stream and the root path, shared by the ReadDir and every
// entry it handed out.
struct InnerReadDir {
  // Must stay the first member: a pointer to the whole struct is also used as a pointer to the
  // count, which standard layout allows only for the first one.
  kelp::fs::detail::DirStreamCount count;
  // Owned here and closed by drop_dir_stream.
  DIR* dir;
  // The path as given to read_dir; DirEntry::path joins the entry names to it.
  path::PathBuf root;
};
static_assert(std::is_standard_layout_v<InnerReadDir>, "the count is reached through a pointer to the whole");

// The mode value of an entry's type byte; 0 when the kernel did not say.
constexpr mode_t d_type_mode(std::uint8_t t) noexcept {
  switch (t) {
    case DT_FIFO: return S_TYPE_FIFO;
    case DT_CHR: return S_TYPE_CHAR;
    case DT_DIR: return S_TYPE_DIR;
    case DT_BLK: return S_TYPE_BLOCK;
    case DT_REG: return S_TYPE_FILE;
    case DT_LNK: return S_TYPE_SYMLINK;
    case DT_SOCK: return S_TYPE_SOCKET;
    // Covers DT_UNKNOWN, which some file systems report for every entry; file_type then falls back
    // to a stat call.
    default: return 0;
  }
}

// Each byte is looked at only after the one before it proved to be a dot, so the test can't run
// past the terminator. "." and ".." match, "..." and ".a" do not.
inline bool is_dot_or_dotdot(const char* n) noexcept {
  return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

}  // namespace kelp::sys::fs::unix

using namespace kelp::literals;

namespace kelp::fs {

using sys::syscalls;
using sys::fs::unix::InnerReadDir;

namespace detail {

// Must run only once no ReadDir or DirEntry uses the stream, since entries still need its
// descriptor and root path.
void drop_dir_stream(InnerReadDir* d) {
  const int r = syscalls().closedir(d->dir);
  // Saved at once, because the destructor and the deallocation below may change errno.
  const int err = errno;
  d->~InnerReadDir();
  __kelp_dealloc(d, sizeof(InnerReadDir), alignof(InnerReadDir));
  // Everything is already released here, so the panic leaks nothing. EINTR is let through because
  // the descriptor is gone in that case too.
  if (r == -1 && err != EINTR) {
    const io::Error e = io::Error::from_errno(err);
    panicking::panic_fmt(format_args("unexpected error during closedir: {:?}"_f, e));
  }
}

}  // namespace detail

// Opens the stream before allocating the shared state, so a path that can't be opened returns its
// error with nothing to undo.
io::Result<ReadDir> read_dir(const path::Path& path) {
  KELP_TRY(DIR * dir, sys::with_cstr(path.as_bytes(), [](const char* p) -> io::Result<DIR*> {
             DIR* d = syscalls().opendir(p);
             if (d == nullptr) return Err(io::Error::last_errno());
             return d;
           }));
  void* mem = __kelp_alloc(sizeof(InnerReadDir), alignof(InnerReadDir));
  if (mem == nullptr) [[unlikely]]
    alloc::handle_alloc_error({sizeof(InnerReadDir), alignof(InnerReadDir)});
  // The initial count of 1 is the reference held by the returned ReadDir.
  auto* inner = new (mem) InnerReadDir{{1}, dir, path::PathBuf(path)};
  return ReadDir(inner);
}

path::Path ReadDir::root() const noexcept { return dir_->root.as_path(); }

Option<io::Result<DirEntry>> ReadDir::next() {
  if (end_ || dir_ == nullptr) return None;
  for (;;) {
    // readdir64 returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it first is what makes the check below able to tell the two apart.
    errno = 0;
    const struct dirent64* e = syscalls().readdir64(dir_->dir);
    if (e == nullptr) {
      // Set for an error as well, so a failed listing yields its error once and None from then on.
      end_ = true;
      if (errno != 0) return Option<io::Result<DirEntry>>(io::Result<DirEntry>(Err(io::Error::last_errno())));
      return None;
    }
    if (sys::fs::unix::is_dot_or_dotdot(e->d_name)) continue;
    // The entry gets its own reference, which keeps the stream and root alive even if the ReadDir
    // goes first.
    detail::retain_dir_stream(dir_);
    return Option<io::Result<DirEntry>>(io::Result<DirEntry>(
        DirEntry(dir_, static_cast<std::uint64_t>(e->d_ino), e->d_type, e->d_name, std::strlen(e->d_name))));
  }
}

void ReadDir::next_into(Option<io::Result<DirEntry>>& slot) {
  // The range loop's own entry: while it still belongs to this stream its
  // reference is the one the next entry needs, so the name is replaced in
  // place (no count taken and dropped, no entry moved).
  DirEntry* reuse = nullptr;
  // Reuse needs a slot that holds an entry, not None or an error, and one from this same stream;
  // an entry of another listing holds a reference to the wrong stream.
  if (slot.is_some() && slot.value_unchecked().is_ok() && dir_ != nullptr &&
      slot.value_unchecked().value_unchecked().dir_ == dir_)
    reuse = &slot.value_unchecked().value_unchecked();
  // When the listing has ended, next() returns None and the assignment clears the old entry out of
  // the slot.
  if (reuse == nullptr || end_) {
    slot = next();
    return;
  }
  for (;;) {
    errno = 0;
    const struct dirent64* e = syscalls().readdir64(dir_->dir);
    if (e == nullptr) {
      end_ = true;
      // Copied before slot is assigned, since dropping the old entry may overwrite errno.
      const int err = errno;
      if (err != 0)
        slot = Option<io::Result<DirEntry>>(io::Result<DirEntry>(Err(io::Error::from_errno(err))));
      else
        slot = None;
      return;
    }
    if (sys::fs::unix::is_dot_or_dotdot(e->d_name)) continue;
    reuse->reuse_for(static_cast<std::uint64_t>(e->d_ino), e->d_type, e->d_name, std::strlen(e->d_name));
    return;
  }
}

// Copies the name, because the buffer behind readdir64 may be overwritten by the next call on the
// stream. It doesn't release an earlier heap name.
void DirEntry::set_name(const std::uint8_t* name, std::size_t len) {
  std::uint8_t* to = name_.inline_;
  // The terminator needs a byte too: a name of INLINE_NAME - 1 bytes fills INLINE_NAME bytes
  // inline, and one byte more goes to the heap.
  if (len >= INLINE_NAME) {
    to = static_cast<std::uint8_t*>(__kelp_alloc(len + 1, 1));
    if (to == nullptr) [[unlikely]]
      alloc::handle_alloc_error({len + 1, 1});
    name_.heap = to;
  }
  std::memcpy(to, name, len);
  to[len] = 0;
}

// Valid only while the name is on the heap and len_ still holds the length it was allocated for,
// as the size is worked out from it again.
void DirEntry::free_heap_name() noexcept { __kelp_dealloc(name_.heap, len_ + 1, 1); }

path::PathBuf DirEntry::path() const { return dir_->root.as_path().join(path::Path(file_name_ref())); }

// Looks the name up relative to the open directory instead of through the full path, so it still
// works after the directory has been renamed. A symlink is described itself, not its target.
io::Result<Metadata> DirEntry::metadata() const {
  const int fd = syscalls().dirfd(dir_->dir);
  if (fd == -1) return Err(io::Error::last_errno());
  const char* name = reinterpret_cast<const char*>(name_ptr());
  Option<io::Result<sys::fs::unix::FileAttr>> attr = sys::fs::unix::try_statx(fd, name, AT_SYMLINK_NOFOLLOW);
  // An answer from statx, success or error, is final; only None goes on to fstatat64.
  if (attr.is_some()) {
    KELP_TRY(sys::fs::unix::FileAttr a, std::move(*attr));
    return detail::Inner::make(a);
  }
  struct stat64 st;
  std::memset(&st, 0, sizeof st);
  if (syscalls().fstatat64(fd, name, &st, AT_SYMLINK_NOFOLLOW) == -1) return Err(io::Error::last_errno());
  return detail::Inner::make(sys::fs::unix::FileAttr::from_stat64(st));
}

// Uses the type byte from the listing where it is known, which saves a system call; a mode of 0
// means unknown and costs a full metadata lookup.
io::Result<FileType> DirEntry::file_type() const {
  if (const sys::fs::unix::mode_t m = sys::fs::unix::d_type_mode(type_); m != 0)
    return detail::Inner::make(sys::fs::unix::FileType(m));
  KELP_TRY(Metadata m, metadata());
  return m.file_type();
}

// Directory handles.

io::Result<Dir> Dir::open(const path::Path& path, const OpenOptions& options) {
  const sys::fs::unix::OpenOptions& o = detail::Inner::of(options);
  KELP_TRY(const int flags, o.open_flags());
  return sys::with_cstr(path.as_bytes(), [&](const char* p) -> io::Result<Dir> {
    // O_DIRECTORY makes the open fail with ENOTDIR when the path names something else, so a Dir
    // always starts from a real directory.
    KELP_TRY(const int fd, sys::check_ret_retry(
                               [&] { return syscalls().open64(p, flags | O_DIRECTORY | O_CLOEXEC, o.get_mode()); }));
    return Dir(os::fd::OwnedFd::from_raw_fd(fd));
  });
}

io::Result<Dir> Dir::open(const path::Path& path) {
  OpenOptions o;
  o.read(true);
  return open(path, o);
}

// A relative path is resolved against this handle and not the working directory; for an absolute
// path openat64 ignores dirfd.
io::Result<File> Dir::open_file(const path::Path& path, const OpenOptions& options) const {
  const sys::fs::unix::OpenOptions& o = detail::Inner::of(options);
  KELP_TRY(const int flags, o.open_flags());
  const int dirfd = fd_.as_raw_fd();
  return sys::with_cstr(path.as_bytes(), [&](const char* p) -> io::Result<File> {
    KELP_TRY(const int fd, sys::check_ret_retry(
                               [&] { return syscalls().openat64(dirfd, p, flags | O_CLOEXEC, o.get_mode()); }));
    return File::from_fd(os::fd::OwnedFd::from_raw_fd(fd));
  });
}

io::Result<File> Dir::open_file(const path::Path& path) const {
  OpenOptions o;
  o.read(true);
  return open_file(path, o);
}

// Directory creation.

namespace {

// The kernel still removes the umask bits from mode: 0777 with a umask of 022 creates 0755.
io::Result<void> mkdir_one(path::Path p, std::uint32_t mode) {
  return sys::with_cstr(p.as_bytes(), [mode](const char* c) -> io::Result<void> {
    KELP_TRY_VOID(sys::check_ret(syscalls().mkdir(c, static_cast<::mode_t>(mode))));
    return {};
  });
}

// A failed lookup counts as not being a directory.
bool is_dir_now(path::Path p) {
  io::Result<Metadata> m = fs::metadata(p);
  return m.is_ok() && m.value_unchecked().is_dir();
}

// An ancestor the walk stops at without calling mkdir.
bool walk_ends_at(path::Path p) { return p.is_empty() || p.parent().is_none(); }

}  // namespace

// Tries the full path first and climbs only while a parent is missing. For a/b/c with nothing
// there, a/b/c and a/b fail with NotFound (missing is 2), a is created, and the second loop makes
// a/b and then a/b/c.
io::Result<void> DirBuilder::create(const path::Path& path) const {
  if (!recursive_) return mkdir_one(path, mode_);
  // An empty path or a root counts as success in recursive mode, without a system call.
  if (walk_ends_at(path)) return {};
  // Upwards: how many of the path and its parents are missing.
  std::size_t missing = 0;
  for (path::Path a = path; !walk_ends_at(a); a = *a.parent()) {
    io::Result<void> r = mkdir_one(a, mode_);
    if (r.is_ok()) break;
    const io::ErrorKind kind = r.error().kind();
    if (kind == io::ErrorKind::NotFound) {
      ++missing;
      continue;
    }
    // An existing directory ends the climb, including one another process has just made. If a
    // plain file has the name, the error is returned.
    if (kind == io::ErrorKind::AlreadyExists && is_dir_now(a)) break;
    return r;
  }
  if (missing == 0) return {};
  Vec<path::Path> todo = Vec<path::Path>::with_capacity(missing);
  path::Path a = path;
  // Filled from the deepest path up, so the highest index is the outermost directory.
  for (std::size_t i = 0; i < missing; ++i, a = *a.parent()) todo.push(a);
  // Downwards, outermost first.
  for (std::size_t i = missing; i-- > 0;) {
    io::Result<void> r = mkdir_one(todo[i], mode_);
    // Someone else may create the same directory between the two loops; that counts as success as
    // long as it is a directory.
    if (r.is_err() && !(r.error().kind() == io::ErrorKind::AlreadyExists && is_dir_now(todo[i]))) return r;
  }
  return {};
}

namespace detail {

fmt::Result debug_dir_entry(const void* value, fmt::Formatter& f) {
  const path::PathBuf p = static_cast<const DirEntry*>(value)->path();
  return f.debug_tuple("DirEntry").field(p).finish();
}

fmt::Result debug_read_dir(const void* value, fmt::Formatter& f) {
  const path::Path root = static_cast<const ReadDir*>(value)->root();
  return fmt::Debug<path::Path>::erased(&root, f);
}

fmt::Result debug_dir(const void* value, fmt::Formatter& f) {
  return sys::fs::unix::detail::debug_fd_as("Dir", static_cast<const Dir*>(value)->as_raw_fd(), f);
}

// The mode is printed in octal, as permission bits are usually read.
fmt::Result debug_dir_builder(const void* value, fmt::Formatter& f) {
  const DirBuilder& b = *static_cast<const DirBuilder*>(value);
  const std::uint32_t mode = b.get_mode();
  const bool recursive = b.is_recursive();
  return f.debug_struct("DirBuilder")
      .field_with("mode", [mode](fmt::Formatter& g) { return g.write_fmt(format_args("{:#o}"_f, mode).args()); })
      .field("recursive", recursive)
      .finish();
}

}  // namespace detail

}  // namespace kelp::fs
