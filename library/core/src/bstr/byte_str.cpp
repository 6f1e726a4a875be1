// The lossy Display and Debug of byte strings.
#include <kelp/bstr/byte_str.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/str/escape.hpp>
#include <kelp/str/utf8_chunks.hpp>

#include "../fmt/piece_writer.hpp"

namespace kelp::bstr {

fmt::Result display_lossy(std::span<const std::uint8_t> bytes, fmt::Formatter& f) {
  return fmt::detail::display_bytes_lossy(reinterpret_cast<const char*>(bytes.data()), bytes.size(), f);
}

// Utf8Chunks splits the input into runs of valid text, each followed by the invalid bytes that
// ended it. The text goes through the string escaper, the bytes become \x with two uppercase
// digits. The bytes 61 FF 22 come out as "a\xFF\"", outer quotes included.
fmt::Result debug_lossy(std::span<const std::uint8_t> bytes, fmt::Formatter& f) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  fmt::detail::PieceWriter out(f.sink());
  KELP_FMT_TRY(out.write("\"", 1));
  str::Utf8Chunks chunks(bytes);
  for (Option<str::Utf8Chunk> chunk = chunks.next(); chunk.is_some(); chunk = chunks.next()) {
    // The output is delimited by double quotes, so only those need escaping; a single quote stays
    // as it is.
    KELP_FMT_TRY(str::detail::write_escaped_debug_pieces(
        out, chunk->valid(),
        {.escape_grapheme_extended = true, .escape_single_quote = false, .escape_double_quote = true}));
    for (std::uint8_t b : chunk->invalid()) {
      const char esc[4] = {'\\', 'x', HEX[b >> 4], HEX[b & 0xF]};
      KELP_FMT_TRY(out.write(esc, 4));
    }
  }
  KELP_FMT_TRY(out.write("\"", 1));
  // The flush comes after the closing quote, and its result is returned so that a late sink
  // failure still reaches the caller.
  return out.flush();
}

namespace detail {

fmt::Result display_byte_str(const void* value, fmt::Formatter& f) {
  return display_lossy(static_cast<const ByteStr*>(value)->as_bytes(), f);
}

fmt::Result debug_byte_str(const void* value, fmt::Formatter& f) {
  return debug_lossy(static_cast<const ByteStr*>(value)->as_bytes(), f);
}

}  // namespace detail
}  // namespace kelp::bstr
