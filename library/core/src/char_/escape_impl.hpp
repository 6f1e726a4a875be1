// The escaping rules shared by the character and string escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kelp/char_/escape.hpp>
#include <kelp/unicode/printable.hpp>

namespace kelp::char_::detail {

enum class EscapeClass : std::uint8_t {
  Itself,     // written as it is
  Backslash,  // backslash and one character: \0 \t \n \r \\ \' \"
  Unicode,    // \u{..}
};

// How escape_debug_ext treats `c` (a scalar value), in the order of the rules.
inline EscapeClass debug_escape_class(char32_t c, EscapeDebugExtArgs args) noexcept {
  switch (c) {
    case U'\0':
    case U'\t':
    case U'\n':
    case U'\r':
    case U'\\': return EscapeClass::Backslash;
    case U'"': return args.escape_double_quote ? EscapeClass::Backslash : EscapeClass::Itself;
    case U'\'': return args.escape_single_quote ? EscapeClass::Backslash : EscapeClass::Itself;
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) return EscapeClass::Itself;
  if (args.escape_grapheme_extended && is_grapheme_extended(c)) return EscapeClass::Unicode;
  return unicode::printable::is_printable(c) ? EscapeClass::Itself : EscapeClass::Unicode;
}

// \u{..} of `c` into `out` (room for 10 bytes); returns the length.
std::size_t unicode_escape(char32_t c, char* out) noexcept;
// The two-character escape of \0 \t \n \r \\ \' \" into `out`; returns 2.
std::size_t backslash_escape(char32_t c, char* out) noexcept;

}  // namespace kelp::char_::detail
