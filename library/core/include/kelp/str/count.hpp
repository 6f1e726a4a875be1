// Counting the characters of UTF-8 text without decoding it: the count is
// the number of bytes that are not continuation bytes (0x80-0xBF).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::str::count {

// Word-at-a-time on the aligned body; any length.
KELP_API std::size_t do_count_chars(Str text) noexcept;
// Byte by byte; the general case for short inputs.
KELP_API std::size_t char_count_general_case(const std::uint8_t* bytes, std::size_t len) noexcept;

// The counter `Formatter::pad` uses: byte by byte below 32 bytes.
inline std::size_t count_chars(Str text) noexcept {
  if (text.len() < 32) {
    std::size_t n = 0;
    for (char c : text) n += !detail::utf8_is_continuation(static_cast<std::uint8_t>(c));
    return n;
  }
  return do_count_chars(text);
}

}  // namespace kelp::str::count

#include <kelp/detail/epilogue.hpp>
