// Display of text, truth values, characters, messages and locations.
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/str/count.hpp>

namespace kelp::fmt {

namespace {

constexpr char32_t REPLACEMENT = U'\uFFFD';

bool is_scalar_value(char32_t c) noexcept {
  auto v = static_cast<std::uint32_t>(c);
  return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// The length of the well-formed prefix and of the invalid sequence after it
// (0 when the input ends in the middle of a sequence).
struct Utf8Prefix {
  std::size_t valid;
  std::size_t invalid;
};

Utf8Prefix valid_prefix(const std::uint8_t* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t w = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (w == 0) return {i, 1};
    unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t k = 1; k < w; ++k) {
      if (i + k >= n) return {i, n - i};
      std::uint8_t c = p[i + k];
      bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) return {i, k};
    }
    i += w;
  }
  return {n, 0};
}

// Walks bytes as valid runs and replacement characters, stopping after
// `max_chars` characters; calls `run(Str)` for each piece.
template <class F>
Result for_each_lossy_piece(const std::uint8_t* p, std::size_t n, std::size_t max_chars, std::size_t& chars, F&& run) {
  chars = 0;
  while (n > 0 && chars < max_chars) {
    Utf8Prefix pre = valid_prefix(p, n);
    if (pre.valid > 0) {
      Str text = Str::from_utf8_unchecked(reinterpret_cast<const char*>(p), pre.valid);
      std::size_t count = str::count::count_chars(text);
      if (chars + count > max_chars) {
        // Keep only the characters that fit.
        std::size_t keep = max_chars - chars, k = 0, bytes = 0;
        while (k < keep) {
          std::uint8_t lead = p[bytes];
          bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
          ++k;
        }
        text = Str::from_utf8_unchecked(reinterpret_cast<const char*>(p), bytes);
        count = keep;
      }
      KELP_FMT_TRY(run(text));
      chars += count;
    }
    if (pre.invalid == 0 || chars >= max_chars) break;
    KELP_FMT_TRY(run(Str("\xEF\xBF\xBD")));
    ++chars;
    p += pre.valid + pre.invalid;
    n -= pre.valid + pre.invalid;
  }
  return Result::ok();
}

struct NullSink final : Write {
  Result write_str(Str) override { return Result::ok(); }
};

}  // namespace

Result display_char(char32_t c, Formatter& f) {
  if (!is_scalar_value(c)) c = REPLACEMENT;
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
  return kelp::format_to(f.sink(), "{}:{}:{}"_f, loc.file(), loc.line(), loc.column());
}

Result display_bytes_lossy(const char* bytes, std::size_t len, Formatter& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  Utf8Prefix pre = valid_prefix(p, len);
  if (pre.valid == len) return f.pad(Str::from_utf8_unchecked(bytes, len));

  std::uint32_t fl = f.options().flags();
  std::size_t max_chars = (fl & flags::PRECISION) ? f.options().precision_field() : ~std::size_t{0};
  std::size_t chars = 0;
  auto write_piece = [&](Str s) { return f.write_str(s); };
  if (!(fl & flags::WIDTH)) return for_each_lossy_piece(p, len, max_chars, chars, write_piece);

  NullSink none;
  KELP_FMT_TRY(for_each_lossy_piece(p, len, max_chars, chars, [&](Str s) { return none.write_str(s); }));
  std::size_t width = f.options().width_field();
  std::size_t padding = chars < width ? width - chars : 0;
  Option<Alignment> align = f.align();
  std::size_t before = 0;
  if (align.is_some() && *align == Alignment::Right) before = padding;
  if (align.is_some() && *align == Alignment::Center) before = padding / 2;
  char32_t fill = f.fill();
  for (std::size_t i = 0; i < before; ++i) KELP_FMT_TRY(f.write_char(fill));
  KELP_FMT_TRY(for_each_lossy_piece(p, len, max_chars, chars, write_piece));
  for (std::size_t i = before; i < padding; ++i) KELP_FMT_TRY(f.write_char(fill));
  return Result::ok();
}

}  // namespace detail
}  // namespace kelp::fmt
