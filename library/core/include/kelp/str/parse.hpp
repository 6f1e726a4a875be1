// kelp::str::parse<T>(text): a value from its text form, for every type with
// a FromStr specialisation: the integers, the floats, bool, char32_t and
// NonZero integers here, and the user's own.
//
//   auto n = kelp::str::parse<std::uint16_t>("8080");    // Result<uint16_t, ParseIntError>
//   auto x = kelp::str::parse<double>("-1.5e3");         // Result<double, ParseFloatError>
//   auto b = kelp::str::parse<bool>("true");             // Result<bool, ParseBoolError>
//   auto c = kelp::str::parse<char32_t>("é");            // Result<char32_t, ParseCharError>
//   if (n.is_err()) kelp::String m = kelp::format("{}", n.error());
//
// The text may be a kelp::Str, std::string_view, std::string, a string
// literal or a NUL-terminated const char*; a null pointer panics at the
// caller's location. The bytes need not be valid UTF-8: a number parser
// rejects them as any byte outside its grammar, and a character parse takes
// each invalid sequence for one U+FFFD.
//
// A user type opts in by specialising FromStr:
//
//   template <> struct kelp::str::FromStr<Point> {
//     using Err = PointError;
//     static kelp::Result<Point, PointError> from_str(std::string_view text);
//   };
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <string_view>

#include <kelp/char_/convert.hpp>
#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/num/nonzero.hpp>
#include <kelp/num/parse.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/result/result.hpp>

namespace kelp::str {

// "provided string was not `true` or `false`"; Debug `ParseBoolError`.
class ParseBoolError {
 public:
  constexpr ParseBoolError() noexcept = default;
  friend constexpr bool operator==(ParseBoolError, ParseBoolError) noexcept { return true; }
};

// The customisation point: `Err` and `static Result<T, Err> from_str(std::string_view)`.
template <class T>
struct FromStr;

template <num::Integer T>
struct FromStr<T> {
  using Err = num::ParseIntError;
  static Result<T, Err> from_str(std::string_view text) { return num::from_str<T>(text); }
};

template <num::ParseableFloat T>
struct FromStr<T> {
  using Err = num::ParseFloatError;
  static Result<T, Err> from_str(std::string_view text) { return num::from_str<T>(text); }
};

template <num::Integer T>
struct FromStr<num::NonZero<T>> {
  using Err = num::ParseIntError;
  static Result<num::NonZero<T>, Err> from_str(std::string_view text) {
    auto r = num::from_str<T>(text);
    if (r.is_err()) return kelp::Err(r.error());
    if (*r == 0) return kelp::Err(num::ParseIntError(num::IntErrorKind::Zero));
    return num::NonZero<T>::new_unchecked(*r);
  }
};

// "true" or "false", exactly.
template <>
struct FromStr<bool> {
  using Err = ParseBoolError;
  static constexpr Result<bool, Err> from_str(std::string_view text) noexcept {
    if (text == "true") return true;
    if (text == "false") return false;
    return kelp::Err(ParseBoolError());
  }
};

namespace detail {
// The one character of the text; each invalid UTF-8 sequence counts as one
// U+FFFD.
KELP_API Result<char32_t, char_::ParseCharError> parse_char(const char* text, std::size_t len) noexcept;
KELP_API fmt::Result display_parse_bool_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_parse_bool_error(const void* value, fmt::Formatter& f);
}  // namespace detail

// Exactly one character.
template <>
struct FromStr<char32_t> {
  using Err = char_::ParseCharError;
  static Result<char32_t, Err> from_str(std::string_view text) noexcept {
    return detail::parse_char(text.data(), text.size());
  }
};

// The value of type T that `text` writes, or FromStr<T>'s error.
template <class T, num::detail::TextArg S>
Result<T, typename FromStr<T>::Err> parse(const S& text, const panic::Location& loc = panic::Location::caller()) {
  return FromStr<T>::from_str(num::detail::text_bytes(text, loc));
}

}  // namespace kelp::str

namespace kelp::fmt {
template <> struct Display<str::ParseBoolError> {
  static constexpr RenderFn erased = &str::detail::display_parse_bool_error;
};
template <> struct Debug<str::ParseBoolError> {
  static constexpr RenderFn erased = &str::detail::debug_parse_bool_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
