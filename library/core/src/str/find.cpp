/*
 * Finds the byte offset of the first occurrence of a string or character in a text, handing the
 * work to the pattern searchers and turning their missing match into NOT_FOUND.
 */
#include <kelp/str/pattern.hpp>
#include <kelp/str/str.hpp>

namespace kelp::str::detail {

std::size_t find_bytes(const char* text, std::size_t len, const char* needle, std::size_t needle_len) noexcept {
  // An empty needle matches at 0, even in empty text, and never reaches the dereference below.
  if (needle_len == 0) return 0;
  if (needle_len > len) return NOT_FOUND;
  if (needle_len == 1)
    return pattern::detail::byte_find(reinterpret_cast<const std::uint8_t*>(text), len, static_cast<std::uint8_t>(*needle));
  pattern::StrSearcher s =
      pattern::StrSearcher::new_(Str::from_utf8_unchecked(text, len), Str::from_utf8_unchecked(needle, needle_len));
  const Option<pattern::Match> hit = s.next_match();
  return hit.is_some() ? hit->start : NOT_FOUND;
}

std::size_t find_char(const char* text, std::size_t len, char32_t c) noexcept {
  pattern::CharSearcher s(Str::from_utf8_unchecked(text, len), c);
  const Option<pattern::Match> hit = s.next_match();
  return hit.is_some() ? hit->start : NOT_FOUND;
}

}  // namespace kelp::str::detail
