// Debug of text, characters and truth values.
//
//   kelp::format("{:?}", "say \"hi\"\n");   // "say \"hi\"\n"
//   kelp::format("{:?}", U'\'');            // '\''
//   kelp::format("{:?}", true);             // true
//
// A string is written between double quotes and a character between single
// quotes, each character escaped as char_::escape_debug_ext says: grapheme
// extenders escaped in both, the double quote escaped in strings, the single
// quote in characters. The characters that need no escape go out in runs,
// one write_str per run; width and precision do not apply. std::string_view,
// std::string and C strings may hold any bytes: a byte that is not part of
// valid UTF-8 shows as \xNN (see bstr::debug_lossy). `char` is a character
// from U+0000 to U+007F (0x80 and above show as U+FFFD, as in Display);
// `char32_t` values that are not scalar values show as U+FFFD too. bool
// renders as in Display, padded.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstring>
#include <string_view>

#include <kelp/detail/string_fwd.hpp>
#include <kelp/config.hpp>
#include <kelp/fmt/detail/formatter_class.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::fmt {

namespace detail {
KELP_API Result debug_str(const void* value, Formatter& f);
KELP_API Result debug_char32(const void* value, Formatter& f);
KELP_API Result debug_char(const void* value, Formatter& f);
KELP_API Result debug_bool(const void* value, Formatter& f);
// Bytes of unknown encoding, quoted; invalid bytes as \xNN.
KELP_API Result debug_bytes_lossy(const char* bytes, std::size_t len, Formatter& f);
}  // namespace detail

// The Debug form of a string slice (quoted and escaped).
KELP_API Result debug_str(Str text, Formatter& f);
// The Debug form of a character (quoted and escaped).
KELP_API Result debug_char(char32_t c, Formatter& f);

template <> struct Debug<Str> { static constexpr RenderFn erased = &detail::debug_str; };
template <> struct Debug<char32_t> { static constexpr RenderFn erased = &detail::debug_char32; };
template <> struct Debug<char> { static constexpr RenderFn erased = &detail::debug_char; };
template <> struct Debug<bool> { static constexpr RenderFn erased = &detail::debug_bool; };

template <> struct Debug<std::string_view> {
  static Result fmt(std::string_view s, Formatter& f) { return detail::debug_bytes_lossy(s.data(), s.size(), f); }
};
template <class Traits, class Alloc> struct Debug<std::basic_string<char, Traits, Alloc>> {
  static Result fmt(const std::basic_string<char, Traits, Alloc>& s, Formatter& f) {
    return detail::debug_bytes_lossy(s.data(), s.size(), f);
  }
};
template <> struct Debug<const char*> {
  static Result fmt(const char* s, Formatter& f) {
    if (s == nullptr) [[unlikely]]
      detail::null_c_string(panic::Location::caller());
    return detail::debug_bytes_lossy(s, std::strlen(s), f);
  }
};
template <> struct Debug<char*> {
  static Result fmt(const char* s, Formatter& f) {
    if (s == nullptr) [[unlikely]]
      detail::null_c_string(panic::Location::caller());
    return detail::debug_bytes_lossy(s, std::strlen(s), f);
  }
};
// A char array (a string literal argument): the text up to the first NUL.
template <std::size_t N> struct Debug<char[N]> {
  static Result fmt(const char (&s)[N], Formatter& f) { return detail::debug_bytes_lossy(s, ::strnlen(s, N), f); }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
