// kelp::fs::detail::Inner: the library's own access to the platform value
// inside the public file-system types, and the public values
// made from platform ones. Public code gets descriptors
// (File::as_fd, File::into_fd) and the accessors of each type instead: the
// sys operations behind these values are not exported from the shared
// library.
//
//   const kelp::sys::fs::unix::File& f = kelp::fs::detail::Inner::of(file);
//   KELP_TRY(kelp::sys::fs::unix::FileAttr attr, f.file_attr());
#pragma once
#include <kelp/detail/prologue.hpp>

#include <utility>

#include <kelp/fs/file.hpp>
#include <kelp/fs/metadata.hpp>
#include <kelp/fs/open_options.hpp>

namespace kelp::fs::detail {

struct Inner {
  // The public values around platform ones.
  static File make(sys::fs::unix::File f) noexcept { return File(std::move(f)); }
  static Metadata make(const sys::fs::unix::FileAttr& a) noexcept { return Metadata(a); }
  static constexpr Permissions make(sys::fs::unix::FilePermissions p) noexcept { return Permissions(p); }
  static constexpr FileType make(sys::fs::unix::FileType t) noexcept { return FileType(t); }

  // The platform values inside public ones.
  static const sys::fs::unix::File& of(const File& f) noexcept { return f.inner_; }
  static sys::fs::unix::File& of(File& f) noexcept { return f.inner_; }
  static sys::fs::unix::File take(File&& f) noexcept { return std::move(f.inner_); }
  static const sys::fs::unix::FileAttr& of(const Metadata& m) noexcept { return m.inner_; }
  static constexpr const sys::fs::unix::FilePermissions& of(const Permissions& p) noexcept { return p.inner_; }
  static constexpr const sys::fs::unix::FileType& of(const FileType& t) noexcept { return t.inner_; }
  static constexpr const sys::fs::unix::FileTimeUpdate& of(const FileTimes& t) noexcept { return t.inner_; }
  static constexpr const sys::fs::unix::OpenOptions& of(const OpenOptions& o) noexcept { return o.inner_; }
};

}  // namespace kelp::fs::detail

#include <kelp/detail/epilogue.hpp>
