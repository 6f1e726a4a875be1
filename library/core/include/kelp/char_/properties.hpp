// Unicode properties of a character (Unicode 17.0.0).
//
//   kelp::char_::is_alphabetic(U'ж');     // true
//   kelp::char_::is_numeric(U'½');        // true (No)
//   kelp::char_::is_uppercase(U'Ⅷ');      // true
//
// ASCII is answered inline; other characters ask the library's tables.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/unicode/unicode_data.hpp>

namespace kelp::char_ {

// The Alphabetic property.
inline bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return ((c | 0x20) - U'a') < 26;
  return unicode::unicode_data::alphabetic::lookup_slow(c);
}

// The Lowercase property.
inline bool is_lowercase(char32_t c) noexcept {
  if (c < 0x80) return c - U'a' < 26;
  return unicode::unicode_data::lowercase::lookup(c);
}

// The Uppercase property.
inline bool is_uppercase(char32_t c) noexcept {
  if (c < 0x80) return c - U'A' < 26;
  return unicode::unicode_data::uppercase::lookup(c);
}

// Numeric: general category Nd, Nl or No (so '½' and 'Ⅷ' count, not only digits).
inline bool is_numeric(char32_t c) noexcept {
  if (c < 0x80) return c - U'0' < 10;
  return unicode::unicode_data::n::lookup_slow(c);
}

// Alphabetic or numeric.
inline bool is_alphanumeric(char32_t c) noexcept { return is_alphabetic(c) || is_numeric(c); }

// A titlecase letter (general category Lt), such as U+01C5.
inline bool is_titlecase(char32_t c) noexcept {
  return c >= 0x1C5 && unicode::unicode_data::lt::lookup_slow(c);
}

// Lowercase, uppercase or a titlecase letter.
inline bool is_cased(char32_t c) noexcept {
  if (c < 0x80) return ((c | 0x20) - U'a') < 26;
  return unicode::unicode_data::lowercase::lookup(c) || unicode::unicode_data::uppercase::lookup(c) ||
         is_titlecase(c);
}

// The Case_Ignorable property: the ASCII ones are ' . : ^ and `.
inline bool is_case_ignorable(char32_t c) noexcept {
  if (c < 0x80) return c == U'\'' || c == U'.' || c == U':' || c == U'^' || c == U'`';
  return c >= 0xA8 && unicode::unicode_data::case_ignorable::lookup_slow(c);
}

// The Grapheme_Extend property (combining marks and the like).
inline bool is_grapheme_extended(char32_t c) noexcept {
  return c >= 0x300 && unicode::unicode_data::grapheme_extend::lookup_slow(c);
}

}  // namespace kelp::char_

#include <kelp/detail/epilogue.hpp>
