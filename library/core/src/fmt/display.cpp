// Display of text, truth values, characters, messages and locations.
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/count.hpp>
#include <kelp/str/utf8_chunks.hpp>

#include "piece_writer.hpp"

namespace kelp::fmt {

namespace {

constexpr char32_t REPLACEMENT = U'\uFFFD';


// Walks bytes as valid runs and replacement characters, stopping after
// `max_chars` characters; calls `run(Str)` for each piece.
template <class F>
Result for_each_lossy_piece(const std::uint8_t* p, std::size_t n, std::size_t max_chars, std::size_t& chars, F&& run) {
  // Counts the characters handed to `run`, replacements included, so a caller can measure the text
  // as well as write it.
  chars = 0;
  str::Utf8Chunks chunks(std::span<const std::uint8_t>(p, n));
  while (chars < max_chars) {
    Option<str::Utf8Chunk> chunk = chunks.next();
    if (chunk.is_none()) break;
    Str text = chunk->valid();
    if (!text.is_empty()) {
      std::size_t count = str::count::count_chars(text);
      if (chars + count > max_chars) {
        // Keep only the characters that fit.
        std::size_t keep = max_chars - chars, k = 0, bytes = 0;
        while (k < keep) {
          std::uint8_t lead = static_cast<std::uint8_t>(text.data()[bytes]);
          bytes += str::detail::utf8_width_of_valid_lead(lead);
          ++k;
        }
        text = Str::from_utf8_unchecked(text.data(), bytes);
        count = keep;
      }
      KELP_FMT_TRY(run(text));
      chars += count;
    }
    // No invalid bytes means the input has ended. The limit is tested again because the valid run
    // may have used it up, leaving no room for a replacement.
    if (chunk->invalid().empty() || chars >= max_chars) break;
    // The UTF-8 bytes of U+FFFD, written once per chunk however many invalid bytes it holds, and
    // counted as one character.
    KELP_FMT_TRY(run(Str("\xEF\xBF\xBD")));
    ++chars;
  }
  return Result::ok();
}

// Accepts and drops all text, for a pass that only counts.
struct NullSink final : Write {
  Result write_str(Str) override { return Result::ok(); }
};

}  // namespace

Result display_char(char32_t c, Formatter& f) {
  c = str::detail::scalar_or_replacement(c);
  // Only a width or a precision needs pad; otherwise the character goes straight out.
  if (!(f.options().flags() & (flags::WIDTH | flags::PRECISION))) return f.write_char(c);
  char buf[4];
  std::size_t n = encode_utf8(c, buf);
  return f.pad(Str::from_utf8_unchecked(buf, n));
}

namespace detail {

Result display_str(const void* value, Formatter& f) { return f.pad(*static_cast<const Str*>(value)); }

Result display_bool(const void* value, Formatter& f) {
  return f.pad(*static_cast<const bool*>(value) ? Str("true") : Str("false"));
}

Result display_char32(const void* value, Formatter& f) {
  return fmt::display_char(*static_cast<const char32_t*>(value), f);
}

Result display_char(const void* value, Formatter& f) {
  // Unsigned first, so that bytes from 0x80 up compare as large values and become the replacement
  // character.
  auto c = static_cast<unsigned char>(*static_cast<const char*>(value));
  return fmt::display_char(c < 0x80 ? static_cast<char32_t>(c) : REPLACEMENT, f);
}

Result display_arguments(const void* value, Formatter& f) {
  return f.write_fmt(*static_cast<const Arguments*>(value));
}

Result display_fmt_error(const void*, Formatter& f) {
  return f.pad("an error occurred when formatting an argument");
}

Result debug_fmt_error(const void*, Formatter& f) { return f.write_str("Error"); }

Result display_location(const void* value, Formatter& f) {
  using namespace kelp::literals;
  const auto& loc = *static_cast<const panic::Location*>(value);
  // Writes to the sink and not through `f`, so a width or precision set on `f` does not affect the
  // location.
  return kelp::format_to(f.sink(), "{}:{}:{}"_f, loc.file(), loc.line(), loc.column());
}

Result display_bytes_lossy(const char* bytes, std::size_t len, Formatter& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  // Valid text takes the ordinary padding route; the rest of the function applies width and
  // precision itself to text with replacements.
  if (str::from_utf8(std::span<const std::uint8_t>(p, len)).is_ok()) return f.pad(Str::from_utf8_unchecked(bytes, len));

  std::uint32_t fl = f.options().flags();
  // Without a precision the limit is the largest size_t, which amounts to none.
  std::size_t max_chars = (fl & flags::PRECISION) ? f.options().precision_field() : ~std::size_t{0};
  std::size_t chars = 0;
  // The pieces (valid runs, replacement characters) and the fill are
  // gathered into few writes.
  PieceWriter out(f.sink());
  auto write_piece = [&](Str s) { return out.write(s); };
  if (!(fl & flags::WIDTH)) {
    KELP_FMT_TRY(for_each_lossy_piece(p, len, max_chars, chars, write_piece));
    return out.flush();
  }

  NullSink none;
  // The fill before the text depends on its length in characters, so a first pass only counts. The
  // second pass, with the same limit, yields the same pieces.
  KELP_FMT_TRY(for_each_lossy_piece(p, len, max_chars, chars, [&](Str s) { return none.write_str(s); }));
  std::size_t width = f.options().width_field();
  // Text wider than the width gets no padding; the test keeps the unsigned subtraction from
  // wrapping.
  std::size_t padding = chars < width ? width - chars : 0;
  Option<Alignment> align = f.align();
  std::size_t before = 0;
  if (align.is_some() && *align == Alignment::Right) before = padding;
  // The odd character goes after the text: width 10 with 5 characters gives padding 5, 2 before
  // and 3 after. With no alignment set, `before` stays 0 and the text sits at the left.
  if (align.is_some() && *align == Alignment::Center) before = padding / 2;
  char32_t fill = f.fill();
  KELP_FMT_TRY(out.fill(fill, before));
  KELP_FMT_TRY(for_each_lossy_piece(p, len, max_chars, chars, write_piece));
  KELP_FMT_TRY(out.fill(fill, padding - before));
  return out.flush();
}

}  // namespace detail
}  // namespace kelp::fmt
