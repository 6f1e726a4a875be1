// Display of text, truth values, characters and messages.
//
// Text types: kelp::Str is rendered as it is; std::string_view, std::string,
// C strings and char arrays may hold any bytes, and a sequence that is not
// valid UTF-8 renders as U+FFFD, so formatting never produces invalid UTF-8.
// `char` is a character from U+0000 to U+007F (0x80 and above render U+FFFD);
// `char32_t` is a character (a value that is not a scalar value renders
// U+FFFD).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstring>
#include <string_view>

#include <kelp/detail/string_fwd.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/str.hpp>

namespace kelp::fmt {

namespace detail {
KELP_API Result display_str(const void* value, Formatter& f);
KELP_API Result display_bool(const void* value, Formatter& f);
KELP_API Result display_char32(const void* value, Formatter& f);
KELP_API Result display_char(const void* value, Formatter& f);
KELP_API Result display_arguments(const void* value, Formatter& f);
KELP_API Result display_fmt_error(const void* value, Formatter& f);
KELP_API Result debug_fmt_error(const void* value, Formatter& f);
KELP_API Result display_location(const void* value, Formatter& f);
// Bytes of unknown encoding, each invalid sequence shown as U+FFFD.
KELP_API Result display_bytes_lossy(const char* bytes, std::size_t len, Formatter& f);
}  // namespace detail

// Displays a character (the rule of Display of char).
KELP_API Result display_char(char32_t c, Formatter& f);

template <> struct Display<Str> { static constexpr RenderFn erased = &detail::display_str; };
template <> struct Display<bool> { static constexpr RenderFn erased = &detail::display_bool; };
template <> struct Display<char32_t> { static constexpr RenderFn erased = &detail::display_char32; };
template <> struct Display<char> { static constexpr RenderFn erased = &detail::display_char; };
template <> struct Display<Arguments> { static constexpr RenderFn erased = &detail::display_arguments; };
template <> struct Debug<Arguments> { static constexpr RenderFn erased = &detail::display_arguments; };
template <> struct Display<Error> { static constexpr RenderFn erased = &detail::display_fmt_error; };
template <> struct Debug<Error> { static constexpr RenderFn erased = &detail::debug_fmt_error; };
template <> struct Display<panic::Location> { static constexpr RenderFn erased = &detail::display_location; };

template <> struct Display<std::string_view> {
  static Result fmt(std::string_view s, Formatter& f) { return detail::display_bytes_lossy(s.data(), s.size(), f); }
};
template <class Traits, class Alloc> struct Display<std::basic_string<char, Traits, Alloc>> {
  static Result fmt(const std::basic_string<char, Traits, Alloc>& s, Formatter& f) {
    return detail::display_bytes_lossy(s.data(), s.size(), f);
  }
};
template <> struct Display<const char*> {
  static Result fmt(const char* s, Formatter& f) {
    if (s == nullptr) [[unlikely]]
      detail::null_c_string(panic::Location::caller());
    return detail::display_bytes_lossy(s, std::strlen(s), f);
  }
};
template <> struct Display<char*> {
  static Result fmt(const char* s, Formatter& f) {
    if (s == nullptr) [[unlikely]]
      detail::null_c_string(panic::Location::caller());
    return detail::display_bytes_lossy(s, std::strlen(s), f);
  }
};
// A char array (a string literal argument): the text up to the first NUL.
template <std::size_t N> struct Display<char[N]> {
  static Result fmt(const char (&s)[N], Formatter& f) { return detail::display_bytes_lossy(s, ::strnlen(s, N), f); }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
