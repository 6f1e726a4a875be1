#include <fcntl.h>

#include <kelp/fmt/builders.hpp>
#include <kelp/sys/fs/unix/open_options.hpp>

namespace kelp::sys::fs::unix {

namespace {

io::Error no_access_mode() {
  return io::Error::new_(io::ErrorKind::InvalidInput, Str("must specify at least one of read, write, or append access"));
}
io::Error creation_needs_write() {
  return io::Error::new_(io::ErrorKind::InvalidInput,
                         Str("creating or truncating a file requires write or append access"));
}

}  // namespace

io::Result<int> OpenOptions::get_access_mode() const {
  if (append_) return read_ ? O_RDWR | O_APPEND : O_WRONLY | O_APPEND;
  if (read_ && write_) return O_RDWR;
  if (write_) return O_WRONLY;
  if (read_) return O_RDONLY;
  // Without any access the open could never succeed; say which option
  // made it look as if a file were meant to be written.
  if (create_ || create_new_ || truncate_) return Err(creation_needs_write());
  return Err(no_access_mode());
}

io::Result<int> OpenOptions::get_creation_mode() const {
  if (!append_) {
    if (!write_ && (truncate_ || create_ || create_new_)) return Err(creation_needs_write());
  } else if (truncate_ && !create_new_) {
    // Truncating a file that every write appends to is a contradiction,
    // unless the file is new anyway.
    return Err(creation_needs_write());
  }
  if (create_new_) return O_CREAT | O_EXCL;
  return (create_ ? O_CREAT : 0) | (truncate_ ? O_TRUNC : 0);
}

io::Result<int> OpenOptions::open_flags() const {
  KELP_TRY(const int access, get_access_mode());
  KELP_TRY(const int creation, get_creation_mode());
  return access | (custom_flags_ & ~O_ACCMODE) | creation | O_CLOEXEC;
}

namespace detail {

fmt::Result debug_open_options(const void* value, fmt::Formatter& f) {
  const auto& o = *static_cast<const OpenOptions*>(value);
  const Mode mode(o.get_mode());
  const bool read = o.get_read(), write = o.get_write(), append = o.get_append(), truncate = o.get_truncate(),
             create = o.get_create(), create_new = o.get_create_new();
  const std::int32_t custom_flags = o.get_custom_flags();
  return f.debug_struct("OpenOptions")
      .field("read", read)
      .field("write", write)
      .field("append", append)
      .field("truncate", truncate)
      .field("create", create)
      .field("create_new", create_new)
      .field("custom_flags", custom_flags)
      .field("mode", mode)
      .finish();
}

}  // namespace detail

}  // namespace kelp::sys::fs::unix
