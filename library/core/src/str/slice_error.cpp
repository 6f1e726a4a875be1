/*
 * Turns a failed string slice into a panic that names the first rule the range broke. The checks
 * run in order: each index against the length, start against end, then the character boundaries.
 * Only indexes within the length reach the boundary search, which keeps its walk inside the text.
 */
#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>
#include <kelp/str/escape.hpp>
#include <kelp/str/str.hpp>

#include "slice_range.hpp"

namespace kelp::str {

namespace {

// The character containing byte `index` of `text`, which is inside the text
// but not a boundary: back to its lead byte, forward to the next boundary.
struct Enclosing {
  std::size_t start, end;
};

Enclosing enclosing_char(Str text, std::size_t index) noexcept {
  // For bytes 61 C3 A9 and index 2, the walk back stops at 1 and the walk forward at 3, giving
  // 1..3.
  std::size_t start = index;
  while (start > 0 && !text.is_char_boundary(start)) --start;
  std::size_t end = index + 1;
  while (end < text.len() && !text.is_char_boundary(end)) ++end;
  return {start, end};
}

[[noreturn]] void not_a_boundary(Str text, Str which, std::size_t index, const panic::Location& loc) {
  using namespace kelp::literals;
  Enclosing c = enclosing_char(text, index);
  const char* p = text.data() + c.start;
  char32_t ch = detail::decode_front(p);
  panicking::panic_fmt(
      kelp::format_args("{} byte index {} is not a char boundary; it is inside {:?} (bytes {}..{} of string)"_f,
                        which, index, ch, c.start, c.end),
      loc);
}

}  // namespace

void detail::check_slice_range(std::size_t begin, std::size_t end, std::size_t len, const panic::Location& loc) {
  using namespace kelp::literals;
  if (begin > len)
    panicking::panic_fmt(kelp::format_args("start byte index {} is out of bounds for string of length {}"_f, begin, len),
                         loc);
  if (end > len)
    panicking::panic_fmt(kelp::format_args("end byte index {} is out of bounds for string of length {}"_f, end, len),
                         loc);
  if (begin > end) panicking::panic_fmt(kelp::format_args("byte range starts at {} but ends at {}"_f, begin, end), loc);
}

void slice_error_fail(Str text, std::size_t begin, std::size_t end, const panic::Location& loc) {
  detail::check_slice_range(begin, end, text.len(), loc);
  if (!text.is_char_boundary(begin)) not_a_boundary(text, "start", begin, loc);
  // The end is blamed without a test of its own: bounds, order and start have passed by now, so
  // callers must come here only with a range that really fails.
  not_a_boundary(text, "end", end, loc);
}

}  // namespace kelp::str
