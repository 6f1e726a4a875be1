#include <kelp/char_/whitespace.hpp>
#include <kelp/str/trim.hpp>

namespace kelp::str {

namespace {

// The width of the character starting at `i`, its value in `c`.
std::size_t decode_at(const std::uint8_t* p, std::size_t i, char32_t& c) noexcept {
  std::uint8_t b = p[i];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  if (b < 0xE0) {
    c = (char32_t{b} & 0x1F) << 6 | (p[i + 1] & 0x3F);
    return 2;
  }
  if (b < 0xF0) {
    c = (char32_t{b} & 0x0F) << 12 | (char32_t{p[i + 1]} & 0x3F) << 6 | (p[i + 2] & 0x3F);
    return 3;
  }
  c = (char32_t{b} & 0x07) << 18 | (char32_t{p[i + 1]} & 0x3F) << 12 | (char32_t{p[i + 2]} & 0x3F) << 6 |
      (p[i + 3] & 0x3F);
  return 4;
}

std::size_t leading_whitespace(Str text) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.len()) {
    char32_t c;
    std::size_t w = decode_at(p, i, c);
    if (!char_::is_whitespace(c)) break;
    i += w;
  }
  return i;
}

// The end of `text` without its trailing whitespace.
std::size_t end_without_whitespace(Str text) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t end = text.len();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (p[start] & 0xC0) == 0x80) --start;
    char32_t c;
    decode_at(p, start, c);
    if (!char_::is_whitespace(c)) break;
    end = start;
  }
  return end;
}

Str sub(Str text, std::size_t begin, std::size_t end) noexcept {
  return Str::from_utf8_unchecked(text.data() + begin, end - begin);
}

}  // namespace

Str trim_start(Str text) noexcept { return sub(text, leading_whitespace(text), text.len()); }

Str trim_end(Str text) noexcept { return sub(text, 0, end_without_whitespace(text)); }

Str trim(Str text) noexcept {
  std::size_t begin = leading_whitespace(text);
  if (begin == text.len()) return sub(text, begin, begin);
  return sub(text, begin, end_without_whitespace(text));
}

}  // namespace kelp::str
