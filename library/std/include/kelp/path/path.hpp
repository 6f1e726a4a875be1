// kelp::path::Path (a borrowed path) and kelp::path::PathBuf (an owned one):
// byte strings read, compared and edited as sequences of components.
//
//   kelp::Path p = "/home/me/notes.tar.gz";
//   p.file_name();        // Some("notes.tar.gz")
//   p.extension();        // Some("gz")
//   p.parent();           // Some("/home/me")
//   kelp::PathBuf q = p.parent().unwrap().join("todo");
//   q.set_extension("md");                       // /home/me/todo.md
//   kelp::String s = kelp::format("{}", q.display());
//
// Paths compare by components, so a/b, a//b, a/./b and a/b/ are equal (and
// hash equally); /a sorts before a. A Path is made implicitly from C
// strings, std::string_view, std::string, kelp::Str, kelp::String and OS
// strings, and views as std::string_view (`as_string_view()`) and std::span
// (`as_bytes()`). Like std::string_view, a Path must not outlive the bytes it
// views. Conversions from and to std::filesystem::path are in
// <kelp/path/std_filesystem.hpp>, so that this header needs no <filesystem>.
//
// Only "/" separates components. A NUL byte is allowed in a path and is
// refused only when the path goes to the operating system.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <kelp/borrow/cow_str.hpp>
#include <kelp/config.hpp>
#include <kelp/detail/string_fwd.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/path/components.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>

namespace kelp::path {

class PathBuf;
class Display;

// The error of strip_prefix. Display: "prefix not found".
struct StripPrefixError {
  friend constexpr bool operator==(StripPrefixError, StripPrefixError) noexcept = default;
};

// The error of normalize_lexically. Display: "parent reference `..` points
// outside of base directory".
struct NormalizeError {
  friend constexpr bool operator==(NormalizeError, NormalizeError) noexcept = default;
};

class KELP_GSL_POINTER Path {
 public:
  // The empty path.
  constexpr Path() noexcept = default;
  constexpr Path(const char* s) noexcept : inner_(s) {}
  constexpr Path(std::string_view s) noexcept : inner_(s) {}
  constexpr Path(Str s) noexcept : inner_(s) {}
  Path(const String& s) noexcept : inner_(s) {}
  // A std::string (declared, not included: a caller holding one has <string>).
  template <class Traits, class Alloc>
  Path(const std::basic_string<char, Traits, Alloc>& s) noexcept : inner_(s) {}
  constexpr Path(ffi::OsStr s) noexcept : inner_(s) {}
  Path(const ffi::OsString& s) noexcept : inner_(s.as_os_str()) {}

  constexpr ffi::OsStr as_os_str() const noexcept { return inner_; }
  std::span<const std::uint8_t> as_bytes() const noexcept { return inner_.as_bytes(); }
  constexpr std::string_view as_string_view() const noexcept { return inner_.as_string_view(); }
  constexpr const char* data() const noexcept { return inner_.data(); }
  constexpr std::size_t len() const noexcept { return inner_.len(); }
  constexpr bool is_empty() const noexcept { return inner_.is_empty(); }
  Option<Str> to_str() const noexcept { return inner_.to_str(); }
  borrow::CowStr to_string_lossy() const { return inner_.to_string_lossy(); }
  // An exact-size copy.
  PathBuf to_path_buf() const;
  // A wrapper whose Display is the lossy form.
  path::Display display() const noexcept;

  // Whether the path starts with "/" (here the same as has_root()).
  constexpr bool is_absolute() const noexcept { return !is_empty() && data()[0] == '/'; }
  constexpr bool is_relative() const noexcept { return !is_absolute(); }
  constexpr bool has_root() const noexcept { return is_absolute(); }
  // Whether the last byte is "/".
  constexpr bool has_trailing_sep() const noexcept { return !is_empty() && data()[len() - 1] == '/'; }

  // The path without its last component; None for "/" and the empty path.
  // /a has the parent /, a the empty path.
  KELP_API Option<Path> parent() const noexcept;
  // The last component when it is Normal: a/b/. has b, .. and / have none.
  KELP_API Option<ffi::OsStr> file_name() const noexcept;
  // The file name without its extension: .bashrc for .bashrc, foo.tar for
  // foo.tar.gz, .. for ...
  KELP_API Option<ffi::OsStr> file_stem() const noexcept;
  // The file name up to its first dot after the first byte: foo for
  // foo.tar.gz.
  KELP_API Option<ffi::OsStr> file_prefix() const noexcept;
  // The bytes after the last dot of the file name, unless that dot is its
  // first byte: gz for foo.tar.gz, none for .bashrc, empty for a. .
  KELP_API Option<ffi::OsStr> extension() const noexcept;

  // Whether `base`'s components are the first (last) of this path's.
  KELP_API bool starts_with(Path base) const noexcept;
  KELP_API bool ends_with(Path child) const noexcept;
  // The rest of the path after `base`'s components.
  KELP_API Result<Path, StripPrefixError> strip_prefix(Path base) const noexcept;

  Components components() const noexcept { return Components(inner_); }
  Iter iter() const noexcept { return Iter(inner_); }

  // This path with `p` pushed, allocated once.
  KELP_API PathBuf join(Path p) const;
  // A copy with the file name replaced (see PathBuf::set_file_name).
  KELP_API PathBuf with_file_name(ffi::OsStr name) const;
  // A copy with the extension replaced, allocated once with exactly the
  // size of the result (see PathBuf::set_extension).
  KELP_API PathBuf with_extension(ffi::OsStr ext, const panic::Location& loc = panic::Location::caller()) const;
  // A copy with one more extension (see PathBuf::add_extension).
  KELP_API PathBuf with_added_extension(ffi::OsStr ext,
                                        const panic::Location& loc = panic::Location::caller()) const;
  // The path with "." dropped and each ".." removing the component before
  // it, without touching the filesystem: /a/../b gives /b, ./a/.. gives ".".
  // A ".." that would climb above the start (../a, a/../..) is an error.
  KELP_API Result<PathBuf, NormalizeError> normalize_lexically() const;

  // A hash that agrees with equality: equal paths hash equally.
  KELP_API std::size_t hash() const noexcept;

  // Asked of the file system (defined with kelp::fs). is_dir and is_file
  // follow symbolic links, is_symlink does not; any error gives false.
  // exists: false on any error; try_exists: NotFound is false, another
  // error is returned.
  KELP_API bool is_dir() const;
  KELP_API bool is_file() const;
  KELP_API bool is_symlink() const;
  KELP_API bool exists() const;
  KELP_API io::Result<bool> try_exists() const;

  friend bool operator==(Path a, Path b) noexcept {
    if (a.as_string_view() == b.as_string_view()) return true;
    return path_bytes_equal(a.inner_, b.inner_);
  }
  friend std::weak_ordering operator<=>(Path a, Path b) noexcept { return compare_path_bytes(a.inner_, b.inner_); }
  friend PathBuf operator/(Path a, Path b);

 private:
  ffi::OsStr inner_;
};

static_assert(sizeof(Path) == 2 * sizeof(void*));

// The result of display(): Display is the lossy form with padding applied;
// Debug is the path's Debug.
class Display {
 public:
  explicit Display(Path p) noexcept : path_(p) {}
  Path path() const noexcept { return path_; }

 private:
  Path path_;
};

class KELP_GSL_OWNER KELP_API PathBuf {
 public:
  // The empty path, without allocating.
  PathBuf() noexcept = default;
  // An exact-size copy.
  explicit PathBuf(Path p) : inner_(p.as_os_str()) {}
  explicit PathBuf(const char* p) : PathBuf(Path(p)) {}
  // Takes over the bytes, without a copy.
  explicit PathBuf(ffi::OsString s) noexcept : inner_(std::move(s)) {}
  explicit PathBuf(String s) noexcept : inner_(ffi::OsString::from_string(std::move(s))) {}
  static PathBuf from(Path p) { return PathBuf(p); }
  static PathBuf with_capacity(std::size_t capacity) { return PathBuf(ffi::OsString::with_capacity(capacity)); }

  Path as_path() const noexcept { return Path(inner_.as_os_str()); }
  operator Path() const noexcept { return as_path(); }
  ffi::OsStr as_os_str() const noexcept { return inner_.as_os_str(); }
  const ffi::OsString& as_os_string() const noexcept { return inner_; }
  ffi::OsString& as_mut_os_string() noexcept { return inner_; }
  std::span<const std::uint8_t> as_bytes() const noexcept { return inner_.as_bytes(); }
  std::string_view as_string_view() const noexcept { return inner_.as_string_view(); }
  const char* data() const noexcept { return inner_.data(); }
  std::size_t len() const noexcept { return inner_.len(); }
  bool is_empty() const noexcept { return inner_.is_empty(); }
  std::size_t capacity() const noexcept { return inner_.capacity(); }

  ffi::OsString into_os_string() && noexcept { return std::move(inner_); }
  // The text without a copy when the bytes are valid UTF-8, else this path
  // back unchanged.
  Result<String, PathBuf> into_string() &&;
  // The same path with the allocation shrunk to the length (freed when
  // empty).
  PathBuf into_boxed_path() && {
    inner_.shrink_to_fit();
    return std::move(*this);
  }

  // Appends `p`: an absolute `p` replaces the whole path; otherwise one "/"
  // goes between when this path is not empty and does not end with one.
  // Pushing the empty path onto a gives a/. `p` may view this path itself.
  void push(Path p);
  void push(const Component& c) { push(Path(c.as_os_str())); }
  PathBuf& operator/=(Path p) {
    push(p);
    return *this;
  }
  // Drops the last component (Normal, "." or ".."); false, and no change,
  // when there is none or only the root.
  bool pop();
  // Replaces the file name (pops a Normal last component, then pushes
  // `name`): a/b.txt becomes a/n, / becomes /n, a/.. becomes a/../n.
  void set_file_name(ffi::OsStr name);
  // Replaces the extension: truncates right after the file name's stem
  // (which also drops a trailing "/"), then appends "." and `ext` unless
  // `ext` is empty. False, and no change, without a file name (a path ending
  // in ".." keeps it, although its stem is ".."). Panics with "extension cannot
  // contain path separators: {:?}" when `ext` holds a "/".
  bool set_extension(ffi::OsStr ext, const panic::Location& loc = panic::Location::caller());
  // Appends "." and `ext` right after the file name: a.tar with gz becomes
  // a.tar.gz. False without a file name; an empty `ext` changes nothing.
  // The same panic as set_extension.
  bool add_extension(ffi::OsStr ext, const panic::Location& loc = panic::Location::caller());
  // Adds one "/" to a non-empty path that does not end with one.
  void push_trailing_sep();
  // Drops every trailing "/", except from a path that is only its root
  // (/ or //), which stays.
  void pop_trailing_sep();
  void set_trailing_sep(bool trailing) {
    if (trailing) push_trailing_sep();
    else pop_trailing_sep();
  }
  void reserve(std::size_t additional) { inner_.reserve(additional); }
  void reserve_exact(std::size_t additional) { inner_.reserve_exact(additional); }
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  void clear() noexcept { inner_.clear(); }

  // The queries of Path. The results view this buffer.
  bool is_absolute() const noexcept { return as_path().is_absolute(); }
  bool is_relative() const noexcept { return as_path().is_relative(); }
  bool has_root() const noexcept { return as_path().has_root(); }
  bool has_trailing_sep() const noexcept { return as_path().has_trailing_sep(); }
  Option<Path> parent() const noexcept { return as_path().parent(); }
  Option<ffi::OsStr> file_name() const noexcept { return as_path().file_name(); }
  bool is_dir() const { return as_path().is_dir(); }
  bool is_file() const { return as_path().is_file(); }
  bool is_symlink() const { return as_path().is_symlink(); }
  bool exists() const { return as_path().exists(); }
  io::Result<bool> try_exists() const { return as_path().try_exists(); }
  Option<ffi::OsStr> file_stem() const noexcept { return as_path().file_stem(); }
  Option<ffi::OsStr> file_prefix() const noexcept { return as_path().file_prefix(); }
  Option<ffi::OsStr> extension() const noexcept { return as_path().extension(); }
  bool starts_with(Path base) const noexcept { return as_path().starts_with(base); }
  bool ends_with(Path child) const noexcept { return as_path().ends_with(child); }
  Result<Path, StripPrefixError> strip_prefix(Path base) const noexcept { return as_path().strip_prefix(base); }
  Components components() const noexcept { return as_path().components(); }
  Iter iter() const noexcept { return as_path().iter(); }
  path::Display display() const noexcept;
  Option<Str> to_str() const noexcept { return as_path().to_str(); }
  borrow::CowStr to_string_lossy() const { return as_path().to_string_lossy(); }
  PathBuf to_path_buf() const { return PathBuf(as_path()); }
  PathBuf join(Path p) const { return as_path().join(p); }
  PathBuf with_file_name(ffi::OsStr name) const { return as_path().with_file_name(name); }
  PathBuf with_extension(ffi::OsStr ext, const panic::Location& loc = panic::Location::caller()) const {
    return as_path().with_extension(ext, loc);
  }
  PathBuf with_added_extension(ffi::OsStr ext, const panic::Location& loc = panic::Location::caller()) const {
    return as_path().with_added_extension(ext, loc);
  }
  Result<PathBuf, NormalizeError> normalize_lexically() const;
  std::size_t hash() const noexcept { return as_path().hash(); }

  friend bool operator==(const PathBuf& a, const PathBuf& b) noexcept { return a.as_path() == b.as_path(); }
  friend bool operator==(const PathBuf& a, Path b) noexcept { return a.as_path() == b; }
  friend std::weak_ordering operator<=>(const PathBuf& a, const PathBuf& b) noexcept {
    return a.as_path() <=> b.as_path();
  }
  friend std::weak_ordering operator<=>(const PathBuf& a, Path b) noexcept { return a.as_path() <=> b; }
  friend PathBuf operator/(const PathBuf& a, Path b) { return a.join(b); }

 private:
  // Whether `bytes` lie in this buffer's allocation.
  bool views_buffer(ffi::OsStr bytes) const noexcept;
  // Truncates to `keep` bytes, then appends "." and `ext` unless it is empty.
  void append_extension(std::size_t keep, ffi::OsStr ext);
  // Panics when `ext` holds a separator.
  static void check_extension(ffi::OsStr ext, const panic::Location& loc);

  ffi::OsString inner_;
};

static_assert(sizeof(PathBuf) == 3 * sizeof(void*));

// `path` made absolute without reading the filesystem (only the working
// directory): a leading "." is dropped, a relative path goes after the
// working directory, "//" at the start (but not "///") stays, ".." stays,
// and a trailing "/" stays. a/./b/ in /home gives /home/a/b/; //x/y gives
// //x/y; ///x gives /x. The error is the one of getting the working
// directory.
KELP_API io::Result<PathBuf> absolute(Path path);

inline PathBuf Path::to_path_buf() const { return PathBuf(*this); }
inline path::Display Path::display() const noexcept { return path::Display(*this); }
inline path::Display PathBuf::display() const noexcept { return path::Display(as_path()); }
inline Result<PathBuf, NormalizeError> PathBuf::normalize_lexically() const { return as_path().normalize_lexically(); }
inline PathBuf operator/(Path a, Path b) { return a.join(b); }

inline Path Component::as_path() const noexcept { return Path(text_); }
inline Path Iter::as_path() const noexcept { return inner_.as_path(); }

namespace detail {
KELP_API fmt::Result display_path(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_path(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_strip_prefix_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_strip_prefix_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_normalize_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_normalize_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::path

namespace kelp {
using path::Path;
using path::PathBuf;
}  // namespace kelp

namespace kelp::fmt {
// Paths show through display(); Debug is the quoted lossy form.
template <> struct Debug<path::Path> { static constexpr RenderFn erased = &path::detail::debug_path; };
template <> struct Debug<path::PathBuf> {
  static Result fmt(const path::PathBuf& p, Formatter& f) {
    path::Path view = p.as_path();
    return path::detail::debug_path(&view, f);
  }
};
template <> struct Display<path::Display> {
  static Result fmt(const path::Display& d, Formatter& f) {
    path::Path view = d.path();
    return path::detail::display_path(&view, f);
  }
};
template <> struct Debug<path::Display> {
  static Result fmt(const path::Display& d, Formatter& f) {
    path::Path view = d.path();
    return path::detail::debug_path(&view, f);
  }
};
template <> struct Display<path::StripPrefixError> {
  static constexpr RenderFn erased = &path::detail::display_strip_prefix_error;
};
template <> struct Debug<path::StripPrefixError> {
  static constexpr RenderFn erased = &path::detail::debug_strip_prefix_error;
};
template <> struct Display<path::NormalizeError> {
  static constexpr RenderFn erased = &path::detail::display_normalize_error;
};
template <> struct Debug<path::NormalizeError> { static constexpr RenderFn erased = &path::detail::debug_normalize_error; };
}  // namespace kelp::fmt

// Hashes that agree with component equality, so paths work as keys of the
// unordered containers.
template <> struct std::hash<kelp::path::Path> {
  std::size_t operator()(kelp::path::Path p) const noexcept { return p.hash(); }
};
template <> struct std::hash<kelp::path::PathBuf> {
  std::size_t operator()(const kelp::path::PathBuf& p) const noexcept { return p.hash(); }
};

#include <kelp/detail/epilogue.hpp>
