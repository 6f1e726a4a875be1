#include <cstring>

#include <kelp/fmt/write.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/str.hpp>

namespace kelp::str::detail {

std::size_t find_bytes(const char* text, std::size_t len, const char* needle, std::size_t needle_len) noexcept {
  if (needle_len == 0) return 0;
  if (needle_len > len) return NOT_FOUND;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  const auto first = static_cast<std::uint8_t>(needle[0]);
  const std::size_t last = len - needle_len;  // the last offset where a match fits
  for (std::size_t i = 0; i <= last;) {
    Option<std::size_t> hit = slice::memchr::memchr(first, {bytes + i, last - i + 1});
    if (hit.is_none()) return NOT_FOUND;
    i += *hit;
    if (std::memcmp(text + i + 1, needle + 1, needle_len - 1) == 0) return i;
    ++i;
  }
  return NOT_FOUND;
}

std::size_t find_char(const char* text, std::size_t len, char32_t c) noexcept {
  char utf8[4];
  const std::size_t n = fmt::encode_utf8(c, utf8);
  return find_bytes(text, len, utf8, n);
}

}  // namespace kelp::str::detail
