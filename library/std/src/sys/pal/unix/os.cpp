// The working directory, through the system-call seam.
#include <errno.h>
#include <string.h>

#include <kelp/sys/os.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::sys::os {

io::Result<path::PathBuf> getcwd() {
  Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(512);
  for (;;) {
    char* p = reinterpret_cast<char*>(buf.data());
    if (syscalls().getcwd(p, buf.capacity()) != nullptr) {
      std::size_t len = ::strnlen(p, buf.capacity());
      std::size_t ignored;
      raw_vec::RawVecInner raw = buf.into_raw_parts_unchecked(ignored);
      Vec<std::uint8_t> bytes = Vec<std::uint8_t>::from_raw_parts_unchecked(raw, len);
      bytes.shrink_to_fit();
      return path::PathBuf(ffi::OsString::from_vec(std::move(bytes)));
    }
    const int error = errno;
    if (error != ERANGE) return Err(io::Error::from_errno(error));
    // Too small: at least double (the length stays 0, so this asks for one
    // byte more than the whole capacity).
    buf.reserve(buf.capacity() + 1);
  }
}

}  // namespace kelp::sys::os
