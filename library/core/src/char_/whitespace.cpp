/*
 * Tests whether a character is Unicode whitespace by its 256-character page: pages 0x00 and 0x20
 * share one byte table, with a bit for each.
 */
#include <kelp/char_/whitespace.hpp>

#include "../unicode/unicode_data_tables.hpp"

namespace kelp::char_::detail {

bool is_unicode_whitespace(char32_t c) noexcept {
  using unicode::unicode_data::white_space::WHITESPACE_MAP;
  switch (c >> 8) {
    case 0x00: return (WHITESPACE_MAP[c & 0xFF] & 1) != 0;
    case 0x16: return c == 0x1680;
    case 0x20: return (WHITESPACE_MAP[c & 0xFF] & 2) != 0;
    case 0x30: return c == 0x3000;
    default: return false;
  }
}

}  // namespace kelp::char_::detail
