// The bool and char parsers' out-of-line halves.
#include <kelp/str/converts.hpp>
#include <kelp/str/parse.hpp>
#include <kelp/str/utf8_decode.hpp>

namespace kelp::str::detail {

Result<char32_t, char_::ParseCharError> parse_char(const char* text, std::size_t len) noexcept {
  using char_::CharErrorKind;
  using char_::ParseCharError;
  // Must come first: decode_front below needs at least one byte to read.
  if (len == 0) return Err(ParseCharError(CharErrorKind::EmptyString));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  const auto valid = from_utf8(std::span<const std::uint8_t>(bytes, len));
  if (valid.is_ok()) {
    const char* p = text;
    const char32_t c = decode_front(p);
    // decode_front moves p past the character it read, so bytes left over mean a second character.
    if (p != text + len) return Err(ParseCharError(CharErrorKind::TooManyChars));
    return c;
  }
  // One invalid sequence and nothing else is one U+FFFD.
  const Utf8Error& e = valid.error();
  // The error must start at byte 0 and cover the input. An error without a length counts as
  // reaching the end; a one-byte error in a two-byte input fails, since 1 != 2.
  const bool whole = e.valid_up_to() == 0 && (e.error_len().is_none() || *e.error_len() == len);
  if (!whole) return Err(ParseCharError(CharErrorKind::TooManyChars));
  return U'\uFFFD';
}

fmt::Result display_parse_bool_error(const void*, fmt::Formatter& f) {
  return f.pad("provided string was not `true` or `false`");
}

fmt::Result debug_parse_bool_error(const void*, fmt::Formatter& f) { return f.write_str("ParseBoolError"); }

}  // namespace kelp::str::detail
