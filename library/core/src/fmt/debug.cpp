// Debug of text, characters and truth values.
#include <kelp/bstr/byte_str.hpp>
#include <kelp/char_/escape.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/str/escape.hpp>

#include "piece_writer.hpp"

namespace kelp::fmt {

namespace {
// Only the quote that delimits the text needs a backslash: inside a string ' stays as it is and "
// becomes \".
constexpr char_::EscapeDebugExtArgs STR_ARGS{
    .escape_grapheme_extended = true, .escape_single_quote = false, .escape_double_quote = true};
// The reverse of STR_ARGS: between single quotes " stays and ' becomes \'.
constexpr char_::EscapeDebugExtArgs CHAR_ARGS{
    .escape_grapheme_extended = true, .escape_single_quote = true, .escape_double_quote = false};
}  // namespace

// The quotes and the escaped text join the same writes.
Result debug_str(Str text, Formatter& f) {
  detail::PieceWriter out(f.sink());
  KELP_FMT_TRY(out.write("\"", 1));
  KELP_FMT_TRY(str::detail::write_escaped_debug_pieces(out, text, STR_ARGS));
  KELP_FMT_TRY(out.write("\"", 1));
  // Hands on what the writer still holds; without it the closing quote could stay behind.
  return out.flush();
}

Result debug_char(char32_t c, Formatter& f) {
  detail::PieceWriter out(f.sink());
  KELP_FMT_TRY(out.write("'", 1));
  KELP_FMT_TRY(out.write(char_::escape_debug_ext(c, CHAR_ARGS).as_str()));
  KELP_FMT_TRY(out.write("'", 1));
  return out.flush();
}

namespace detail {

Result debug_str(const void* value, Formatter& f) { return fmt::debug_str(*static_cast<const Str*>(value), f); }

Result debug_char32(const void* value, Formatter& f) {
  return fmt::debug_char(*static_cast<const char32_t*>(value), f);
}

Result debug_char(const void* value, Formatter& f) {
  // The cast to unsigned comes first because plain char may be signed: byte 0xE9 would otherwise
  // be negative and pass the test below 0x80. Such a byte alone is no UTF-8 character and shows as
  // U+FFFD.
  auto c = static_cast<unsigned char>(*static_cast<const char*>(value));
  return fmt::debug_char(c < 0x80 ? static_cast<char32_t>(c) : U'\uFFFD', f);
}

Result debug_bool(const void* value, Formatter& f) {
  // Goes through pad, so the formatter's width and alignment apply to the word, as they do for
  // Display.
  return f.pad(*static_cast<const bool*>(value) ? Str("true") : Str("false"));
}

Result debug_bytes_lossy(const char* bytes, std::size_t len, Formatter& f) {
  return bstr::debug_lossy(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), len), f);
}

}  // namespace detail
}  // namespace kelp::fmt
