// Escaping one byte as ASCII text.
#include <kelp/ascii/escape.hpp>

#include "escape_impl.hpp"

namespace kelp::ascii {

EscapeDefault escape_default(std::uint8_t byte) noexcept {
  char buf[4];
  return EscapeDefault(Str::from_utf8_unchecked(buf, detail::escape_byte(byte, buf)));
}

}  // namespace kelp::ascii
