// kelp::fs::ReadDir and kelp::fs::DirEntry (listing a directory),
// kelp::fs::Dir (a directory handle that opens files relative to itself)
// and kelp::fs::DirBuilder (creating directories, one or a whole chain).
//
//   #include <kelp/fs/dir.hpp>
//   auto listing = kelp::fs::read_dir(".");
//   if (listing.is_ok()) {
//     for (kelp::io::Result<kelp::fs::DirEntry>& entry : listing.value()) {
//       if (entry.is_err()) break;
//       auto type = entry.value().file_type();   // no system call when the kernel filled it in
//       kelp::String line = kelp::format("{:?} {}", entry.value().file_name(), type.is_ok() && type.value().is_dir());
//     }
//   }
//   kelp::io::Result<void> made = kelp::fs::DirBuilder().recursive(true).create("build/out/logs");
//
// A listing never yields "." or ".."; the order is the file system's. The
// C library's directory stream stays open while the ReadDir or any entry
// from it is alive (entries share it, counted), and is closed once after
// the last of them goes. Every descriptor opened here is close-on-exec.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fs/file.hpp>
#include <kelp/fs/metadata.hpp>
#include <kelp/fs/open_options.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/path/path.hpp>

namespace kelp::sys::fs::unix {
// The shared directory stream (defined in the library).
struct InnerReadDir;
}  // namespace kelp::sys::fs::unix

namespace kelp::fs {

namespace detail {
// The first member of every shared directory stream: the count of the
// ReadDir and entries holding it, kept inline so that handing out an entry
// costs no call.
struct DirStreamCount {
  std::size_t refs;
};
inline std::size_t* dir_stream_refs(sys::fs::unix::InnerReadDir* d) noexcept {
  return &reinterpret_cast<DirStreamCount*>(d)->refs;
}
inline void retain_dir_stream(sys::fs::unix::InnerReadDir* d) noexcept {
  // More references than the largest signed count can only be a leak gone
  // wild: stop at once.
  if (__atomic_fetch_add(dir_stream_refs(d), 1, __ATOMIC_RELAXED) > static_cast<std::size_t>(PTRDIFF_MAX))
    __builtin_trap();
}
// Closes the stream (closedir) and frees it; for the last reference.
KELP_API void drop_dir_stream(sys::fs::unix::InnerReadDir* d);
inline void release_dir_stream(sys::fs::unix::InnerReadDir* d) {
  if (__atomic_fetch_sub(dir_stream_refs(d), 1, __ATOMIC_ACQ_REL) == 1) drop_dir_stream(d);
}
}  // namespace detail

class ReadDir;

// One name in a directory. Copies share the directory stream. Names of up
// to INLINE_NAME - 1 bytes (nearly all) are kept inside the entry; longer
// ones on the heap.
class KELP_API DirEntry {
 public:
  static constexpr std::size_t INLINE_NAME = 48;

  DirEntry(const DirEntry& other) : dir_(other.dir_), ino_(other.ino_), len_(other.len_), type_(other.type_) {
    set_name(other.name_ptr(), other.len_);
    detail::retain_dir_stream(dir_);
  }
  DirEntry(DirEntry&& other) noexcept
      : dir_(std::exchange(other.dir_, nullptr)), ino_(other.ino_), len_(other.len_), type_(other.type_) {
    take_name(other);
  }
  DirEntry& operator=(DirEntry other) noexcept {
    std::swap(dir_, other.dir_);
    ino_ = other.ino_;
    type_ = other.type_;
    free_name();
    len_ = other.len_;
    take_name(other);
    return *this;
  }
  ~DirEntry() KELP_MAY_PANIC {
    free_name();
    if (dir_ != nullptr) detail::release_dir_stream(dir_);
  }

  // The directory given to read_dir joined with the name.
  path::PathBuf path() const;
  // A copy of the name; file_name_ref gives it without copying.
  ffi::OsString file_name() const { return ffi::OsString(file_name_ref()); }
  ffi::OsStr file_name_ref() const noexcept {
    return ffi::OsStr(std::string_view(reinterpret_cast<const char*>(name_ptr()), len_));
  }
  // The entry itself (a final symbolic link is not followed), asked of the
  // kernel relative to the open directory.
  io::Result<Metadata> metadata() const;
  // From the directory listing when the file system says (no system
  // call), else from metadata().
  io::Result<FileType> file_type() const;
  // The inode number the listing gave.
  std::uint64_t ino() const noexcept { return ino_; }

 private:
  friend class ReadDir;
  DirEntry(sys::fs::unix::InnerReadDir* dir, std::uint64_t ino, std::uint8_t type, const char* name,
           std::size_t len)
      : dir_(dir), ino_(ino), len_(static_cast<std::uint32_t>(len)), type_(type) {
    set_name(reinterpret_cast<const std::uint8_t*>(name), len);
  }
  bool inline_name() const noexcept { return len_ < INLINE_NAME; }
  // The name with its NUL.
  const std::uint8_t* name_ptr() const noexcept { return inline_name() ? name_.inline_ : name_.heap; }
  void set_name(const std::uint8_t* name, std::size_t len);
  void take_name(DirEntry& other) noexcept {
    if (inline_name()) {
      // The whole array, a fixed size the compiler copies in a few moves.
      std::memcpy(name_.inline_, other.name_.inline_, INLINE_NAME);
    } else {
      name_.heap = std::exchange(other.name_.heap, nullptr);
      other.len_ = 0;
      other.name_.inline_[0] = 0;
    }
  }
  // Makes this entry (which holds the stream already) the next name of
  // the same listing, keeping its reference: no count taken or dropped.
  void reuse_for(std::uint64_t ino, std::uint8_t type, const char* name, std::size_t len) {
    free_name();
    ino_ = ino;
    type_ = type;
    len_ = static_cast<std::uint32_t>(len);
    // `name` ends in its NUL: a short one is copied with it, no call.
    if (inline_name())
      std::memcpy(name_.inline_, name, len + 1);
    else
      set_name(reinterpret_cast<const std::uint8_t*>(name), len);
  }
  void free_name() noexcept {
    if (!inline_name() && name_.heap != nullptr) free_heap_name();
  }
  void free_heap_name() noexcept;

  sys::fs::unix::InnerReadDir* dir_;
  std::uint64_t ino_;
  std::uint32_t len_;
  std::uint8_t type_;
  union Name {
    std::uint8_t inline_[INLINE_NAME];
    std::uint8_t* heap;
  } name_;
};

// The entries of one directory, in the file system's order. next() gives
// None at the end and an error when readdir fails (after which it gives
// None); a ReadDir is also a range of io::Result<DirEntry>.
class KELP_API ReadDir {
 public:
  ReadDir(ReadDir&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)), end_(other.end_) {}
  ReadDir& operator=(ReadDir&& other) noexcept {
    std::swap(dir_, other.dir_);
    end_ = other.end_;
    return *this;
  }
  ReadDir(const ReadDir&) = delete;
  ReadDir& operator=(const ReadDir&) = delete;
  ~ReadDir() KELP_MAY_PANIC {
    if (dir_ != nullptr) detail::release_dir_stream(dir_);
  }

  Option<io::Result<DirEntry>> next();

  // The path given to read_dir.
  path::Path root() const noexcept;

  class Iterator {
   public:
    using value_type = io::Result<DirEntry>;
    using difference_type = std::ptrdiff_t;
    io::Result<DirEntry>& operator*() noexcept { return *cur_; }
    Iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept { return it.cur_.is_none(); }

   private:
    friend class ReadDir;
    explicit Iterator(ReadDir* r) : r_(r) { advance(); }
    // The entry a loop body left in place is refilled with the next name
    // (it holds the stream already); one moved out or an error is replaced.
    void advance() { r_->next_into(cur_); }
    ReadDir* r_;
    Option<io::Result<DirEntry>> cur_;
  };
  Iterator begin() { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  friend KELP_API io::Result<ReadDir> read_dir(const path::Path& path);
  explicit ReadDir(sys::fs::unix::InnerReadDir* dir) noexcept : dir_(dir) {}
  // next() into `slot`, reusing the entry of this listing it holds.
  void next_into(Option<io::Result<DirEntry>>& slot);
  sys::fs::unix::InnerReadDir* dir_;
  bool end_ = false;
};

// opendir(path); the path is kept as the root of every entry's path().
KELP_API io::Result<ReadDir> read_dir(const path::Path& path);

// An open directory (one descriptor, close-on-exec).
class KELP_API Dir {
 public:
  // Opens `path` as a directory with the flags of `options` (the same
  // checks and messages as File) plus O_DIRECTORY; EINTR is retried.
  static io::Result<Dir> open(const path::Path& path, const OpenOptions& options);
  // Read-only.
  static io::Result<Dir> open(const path::Path& path);
  // Opens `path` relative to this directory (an absolute path is opened as
  // it is) with the flags of `options`.
  io::Result<File> open_file(const path::Path& path, const OpenOptions& options) const;
  // Read-only.
  io::Result<File> open_file(const path::Path& path) const;

  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }
  os::fd::BorrowedFd as_fd() const noexcept { return fd_.as_fd(); }
  os::fd::OwnedFd into_fd() && noexcept { return std::move(fd_); }
  // A Dir owning `fd`, which should be open on a directory.
  static Dir from_fd(os::fd::OwnedFd fd) noexcept { return Dir(std::move(fd)); }
  // Takes ownership of `fd`; -1 panics with "fd != -1".
  static Dir from_raw_fd(int fd, const panic::Location& loc = panic::Location::caller()) {
    return Dir(os::fd::OwnedFd::from_raw_fd(fd, loc));
  }

 private:
  explicit Dir(os::fd::OwnedFd fd) noexcept : fd_(std::move(fd)) {}
  os::fd::OwnedFd fd_;
};

// Creates directories with a mode (0o777 before the umask unless set),
// one at a time or, recursive, with every missing parent.
class KELP_API DirBuilder {
 public:
  DirBuilder() noexcept = default;
  DirBuilder& recursive(bool recursive) noexcept {
    recursive_ = recursive;
    return *this;
  }
  DirBuilder& mode(std::uint32_t mode) noexcept {
    mode_ = mode;
    return *this;
  }
  // Not recursive: mkdir, its error as it is (AlreadyExists included).
  // Recursive: mkdir from the path upwards until one exists or is made,
  // then the missing ones downwards; a directory already there (or made by
  // someone else meanwhile) is fine, anything else that exists is the
  // AlreadyExists error.
  io::Result<void> create(const path::Path& path) const;

  std::uint32_t get_mode() const noexcept { return mode_; }
  bool is_recursive() const noexcept { return recursive_; }

 private:
  std::uint32_t mode_ = 0777;
  bool recursive_ = false;
};

namespace detail {
KELP_API fmt::Result debug_dir_entry(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_read_dir(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_dir(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_dir_builder(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::fs

namespace kelp::fmt {
// `DirEntry("dir/name")`.
template <> struct Debug<fs::DirEntry> { static constexpr RenderFn erased = &fs::detail::debug_dir_entry; };
// `ReadDir("dir")`.
template <> struct Debug<fs::ReadDir> { static constexpr RenderFn erased = &fs::detail::debug_read_dir; };
// `Dir { fd: 3, path: "/tmp/d", read: true, write: false }`.
template <> struct Debug<fs::Dir> { static constexpr RenderFn erased = &fs::detail::debug_dir; };
// `DirBuilder { mode: 0o777, recursive: true }`.
template <> struct Debug<fs::DirBuilder> { static constexpr RenderFn erased = &fs::detail::debug_dir_builder; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
