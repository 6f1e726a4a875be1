// The Linux half of io::Error: error numbers to kinds, and the C library's
// text for an error number.
//
//   kelp::sys::io::error::unix::decode_error_kind(ENOENT);   // ErrorKind::NotFound
//   kelp::String s = kelp::sys::io::error::unix::error_string(ENOENT);
//
// Include it only where needed: inside namespace kelp::sys, the name `io`
// then also means kelp::sys::io, so code there spells kelp::io:: in full.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/io/error_kind.hpp>
#include <kelp/string/string.hpp>

namespace kelp::sys::io::error::unix {

// The kind of a Linux error number; every number without an entry (0,
// negatives, above 122 and the gaps) is Uncategorized. A table lookup.
KELP_API kelp::io::ErrorKind decode_error_kind(std::int32_t errnum) noexcept;

// The C library's text for `errnum` (XSI strerror_r into a zeroed 128-byte
// buffer, up to the first NUL, invalid UTF-8 replaced by U+FFFD). Any result
// of strerror_r of 0 or above is accepted; a negative one panics with
// "strerror_r failure".
KELP_API String error_string(std::int32_t errnum);

// "{error_string} (os error {errnum})", straight to the formatter's sink.
KELP_API fmt::Result display_os_error(std::int32_t errnum, fmt::Formatter& f);

}  // namespace kelp::sys::io::error::unix

#include <kelp/detail/epilogue.hpp>
