#include <kelp/char_/whitespace.hpp>

namespace kelp::char_::detail {

namespace {
struct Range {
  char32_t first, last;
};
// White_Space above U+007F from PropList.txt of Unicode 17.0.0; the table
// generator will take this over.
constexpr Range WHITE_SPACE[] = {
    {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};
}  // namespace

bool is_unicode_whitespace(char32_t c) noexcept {
  if (c < 0x85 || c > 0x3000) return false;
  for (const Range& r : WHITE_SPACE)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace kelp::char_::detail
