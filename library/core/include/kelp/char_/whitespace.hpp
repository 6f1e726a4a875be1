// Whitespace: U+0020, U+0009-U+000D, and above U+007F the characters with
// the Unicode White_Space property (Unicode 17.0.0).
//
//   kelp::char_::is_whitespace(U'\u3000');   // true
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>

namespace kelp::char_ {

namespace detail {
// White_Space above U+007F.
KELP_API bool is_unicode_whitespace(char32_t c) noexcept;
}  // namespace detail

inline bool is_whitespace(char32_t c) noexcept {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return detail::is_unicode_whitespace(c);
}

}  // namespace kelp::char_

#include <kelp/detail/epilogue.hpp>
