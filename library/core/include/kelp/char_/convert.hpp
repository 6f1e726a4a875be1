// Checked conversions between integers and characters, and their errors.
//
//   auto c = kelp::char_::try_from(std::uint32_t{0x1F600});      // Ok(U'😀')
//   auto bad = kelp::char_::try_from(std::uint32_t{0xD800});     // Err: a surrogate
//   auto b = kelp::num::try_from<std::uint8_t>(U'é');            // Ok(0xE9)
//   auto big = kelp::num::try_from<std::uint8_t>(U'€');          // Err(TryFromCharError)
//
// CharTryFromError: "converted integer out of range for `char`", Debug
// `CharTryFromError(())`. TryFromCharError: "unicode code point out of
// range", Debug `TryFromCharError(())`. ParseCharError (a text that is not
// exactly one character, see kelp::str::parse<char32_t>): "cannot parse char
// from empty string" or "too many characters in string", Debug
// `ParseCharError { kind: EmptyString }`. Every Display goes through
// Formatter::pad.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::char_ {

class CharTryFromError {
 public:
  constexpr CharTryFromError() noexcept = default;
  friend constexpr bool operator==(CharTryFromError, CharTryFromError) noexcept { return true; }
};

class TryFromCharError {
 public:
  constexpr TryFromCharError() noexcept = default;
  friend constexpr bool operator==(TryFromCharError, TryFromCharError) noexcept { return true; }
};

enum class CharErrorKind : std::uint8_t {
  EmptyString,   // "cannot parse char from empty string"
  TooManyChars,  // "too many characters in string"
};

class ParseCharError {
 public:
  explicit constexpr ParseCharError(CharErrorKind kind) noexcept : kind_(kind) {}
  constexpr CharErrorKind kind() const noexcept { return kind_; }
  friend constexpr bool operator==(ParseCharError, ParseCharError) noexcept = default;

 private:
  CharErrorKind kind_;
};

// The character of a code point: a Unicode scalar value (not a surrogate,
// not above U+10FFFF), or the error.
constexpr Result<char32_t, CharTryFromError> try_from(std::uint32_t code) noexcept {
  if (!str::detail::is_scalar_value(static_cast<char32_t>(code))) return Err(CharTryFromError());
  return static_cast<char32_t>(code);
}

// The same as an Option.
constexpr Option<char32_t> from_u32(std::uint32_t code) noexcept {
  if (!str::detail::is_scalar_value(static_cast<char32_t>(code))) return {};
  return static_cast<char32_t>(code);
}

namespace detail {
KELP_API fmt::Result display_char_try_from_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_char_try_from_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_try_from_char_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_try_from_char_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_parse_char_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_parse_char_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::char_

namespace kelp::num {
// A character's code point as an integer of 8 or 16 bits, when it fits. A
// char32_t that is no scalar value stands for U+FFFD, as everywhere in the
// library.
template <Integer To>
  requires(!is_signed_v<To> && (bits_v<To> == 8 || bits_v<To> == 16))
constexpr Result<To, char_::TryFromCharError> try_from(char32_t c) noexcept {
  const char32_t code = str::detail::scalar_or_replacement(c);
  if (code > static_cast<char32_t>(static_cast<To>(~To{0}))) return Err(char_::TryFromCharError());
  return static_cast<To>(code);
}
}  // namespace kelp::num

namespace kelp::fmt {
template <> struct Display<char_::CharTryFromError> {
  static constexpr RenderFn erased = &char_::detail::display_char_try_from_error;
};
template <> struct Debug<char_::CharTryFromError> {
  static constexpr RenderFn erased = &char_::detail::debug_char_try_from_error;
};
template <> struct Display<char_::TryFromCharError> {
  static constexpr RenderFn erased = &char_::detail::display_try_from_char_error;
};
template <> struct Debug<char_::TryFromCharError> {
  static constexpr RenderFn erased = &char_::detail::debug_try_from_char_error;
};
template <> struct Display<char_::ParseCharError> {
  static constexpr RenderFn erased = &char_::detail::display_parse_char_error;
};
template <> struct Debug<char_::ParseCharError> {
  static constexpr RenderFn erased = &char_::detail::debug_parse_char_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
