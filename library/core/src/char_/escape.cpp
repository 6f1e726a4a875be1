// Escaping one character.
#include <kelp/char_/escape.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/unicode/printable.hpp>
#include <kelp/unicode/unicode_data.hpp>

#include "escape_impl.hpp"

namespace kelp::char_ {

namespace detail {

std::size_t unicode_escape(char32_t c, char* out) noexcept {
  static constexpr char HEX[] = "0123456789abcdef";
  auto v = static_cast<std::uint32_t>(c);
  // Hex digits without leading zeros, at least one.
  std::size_t digits = 1;
  while (digits < 8 && (v >> (4 * digits)) != 0) ++digits;
  std::size_t n = 0;
  out[n++] = '\\';
  out[n++] = 'u';
  out[n++] = '{';
  // Counts down to put the highest digit first; testing before the decrement lets the unsigned
  // index end cleanly at 0.
  for (std::size_t i = digits; i-- > 0;) out[n++] = HEX[(v >> (4 * i)) & 0xF];
  out[n++] = '}';
  return n;
}

// Fills exactly two bytes. Characters outside the four named cases are narrowed to char unchanged,
// so callers must pass only ASCII such as quotes or the backslash.
std::size_t backslash_escape(char32_t c, char* out) noexcept {
  char e = 0;
  switch (c) {
    case U'\0': e = '0'; break;
    case U'\t': e = 't'; break;
    case U'\n': e = 'n'; break;
    case U'\r': e = 'r'; break;
    default: e = static_cast<char>(c); break;
  }
  out[0] = '\\';
  out[1] = e;
  return 2;
}

}  // namespace detail

namespace {

// Values that are not scalar values (surrogates, above U+10FFFF) have no
// character to show; they stand for U+FFFD, as in Display.
using str::detail::scalar_or_replacement;

template <class E>
E from_unicode_escape(char32_t c) noexcept {
  char buf[detail::EscapeBuffer::CAPACITY];
  std::size_t n = detail::unicode_escape(c, buf);
  return E(Str::from_utf8_unchecked(buf, n));
}

template <class E>
E from_backslash(char32_t c) noexcept {
  char buf[2];
  detail::backslash_escape(c, buf);
  return E(Str::from_utf8_unchecked(buf, 2));
}

template <class E>
E from_char(char32_t c) noexcept {
  // Four bytes is the longest UTF-8 encoding of a scalar value.
  char buf[4];
  std::size_t n = fmt::encode_utf8(c, buf);
  return E(Str::from_utf8_unchecked(buf, n));
}

}  // namespace

// No character below U+0300 has the property, so the comparison spares common text the table
// search.
bool is_grapheme_extended(char32_t c) noexcept {
  return static_cast<std::uint32_t>(c) >= 0x300 && unicode::unicode_data::grapheme_extend::lookup_slow(c);
}

EscapeDebug escape_debug_ext(char32_t c, EscapeDebugExtArgs args) noexcept {
  // Replacing first means that classification and output both see a scalar value: U+D800 is
  // treated as U+FFFD throughout.
  c = scalar_or_replacement(c);
  switch (detail::debug_escape_class(c, args)) {
    case detail::EscapeClass::Backslash: return from_backslash<EscapeDebug>(c);
    case detail::EscapeClass::Unicode: return from_unicode_escape<EscapeDebug>(c);
    case detail::EscapeClass::Itself: break;
  }
  return from_char<EscapeDebug>(c);
}

EscapeDefault escape_default(char32_t c) noexcept {
  c = scalar_or_replacement(c);
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\r':
    case U'\\':
    case U'\'':
    case U'"': return from_backslash<EscapeDefault>(c);
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) return from_char<EscapeDefault>(c);
  return from_unicode_escape<EscapeDefault>(c);
}

EscapeUnicode escape_unicode(char32_t c) noexcept {
  return from_unicode_escape<EscapeUnicode>(scalar_or_replacement(c));
}

}  // namespace kelp::char_
