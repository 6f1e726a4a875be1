/*
 * Trims whitespace by moving a start or end offset over whole decoded characters, then builds the
 * result from the original pointer and those offsets.
 */
#include <kelp/char_/whitespace.hpp>
#include <kelp/str/trim.hpp>
#include <kelp/str/utf8_decode.hpp>

namespace kelp::str {

namespace {

std::size_t leading_whitespace(Str text) noexcept {
  const char* begin = text.data();
  const char* end = begin + text.len();
  const char* p = begin;
  while (p < end) {
    const char* next = p;
    // The decoder advances `next`, so `p` still points before the character that ends the run.
    if (!char_::is_whitespace(detail::decode_front(next))) break;
    p = next;
  }
  return static_cast<std::size_t>(p - begin);
}

// The end of `text` without its trailing whitespace.
std::size_t end_without_whitespace(Str text) noexcept {
  const char* begin = text.data();
  const char* end = begin + text.len();
  while (end > begin) {
    const char* prev = end;
    if (!char_::is_whitespace(detail::decode_back(prev))) break;
    end = prev;
  }
  return static_cast<std::size_t>(end - begin);
}

Str sub(Str text, std::size_t begin, std::size_t end) noexcept {
  return Str::from_utf8_unchecked(text.data() + begin, end - begin);
}

}  // namespace

Str trim_start(Str text) noexcept { return sub(text, leading_whitespace(text), text.len()); }

Str trim_end(Str text) noexcept { return sub(text, 0, end_without_whitespace(text)); }

Str trim(Str text) noexcept {
  std::size_t begin = leading_whitespace(text);
  // Text that is all whitespace must stop here: for two spaces begin is 2, but the backward scan
  // would return 0, and 0 - 2 wraps to a huge length.
  if (begin == text.len()) return sub(text, begin, begin);
  return sub(text, begin, end_without_whitespace(text));
}

}  // namespace kelp::str
