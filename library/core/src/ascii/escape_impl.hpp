// The byte escape shared by ascii::escape_default and slice::EscapeAscii.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::ascii::detail {

// True for the bytes written as they are: 0x20 to 0x7E except the quotes and
// the backslash.
constexpr bool byte_is_itself(std::uint8_t b) noexcept {
  return b >= 0x20 && b <= 0x7E && b != '"' && b != '\'' && b != '\\';
}

// The escape of `b` into `out` (room for 4 bytes); returns its length.
inline std::size_t escape_byte(std::uint8_t b, char* out) noexcept {
  static constexpr char HEX[] = "0123456789abcdef";
  switch (b) {
    case '\t': out[0] = '\\'; out[1] = 't'; return 2;
    case '\n': out[0] = '\\'; out[1] = 'n'; return 2;
    case '\r': out[0] = '\\'; out[1] = 'r'; return 2;
    case '\\':
    case '\'':
    case '"': out[0] = '\\'; out[1] = static_cast<char>(b); return 2;
    default: break;
  }
  if (b >= 0x20 && b <= 0x7E) {
    out[0] = static_cast<char>(b);
    return 1;
  }
  out[0] = '\\';
  out[1] = 'x';
  out[2] = HEX[b >> 4];
  out[3] = HEX[b & 0xF];
  return 4;
}

}  // namespace kelp::ascii::detail
