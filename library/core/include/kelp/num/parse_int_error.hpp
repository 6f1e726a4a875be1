// kelp::num::ParseIntError: why a text is not an integer of the type asked.
//
//   kelp::num::ParseIntError e(kelp::num::IntErrorKind::PosOverflow);   // parsing "128" as int8_t
//   kelp::String m = kelp::format("{}", e);   // number too large to fit in target type
//   if (e.kind() == kelp::num::IntErrorKind::PosOverflow) { /* ... */ }
//
// The parsers are in <kelp/num/parse.hpp> and <kelp/str/parse.hpp>. One byte: the kind. Display writes the kind's message through
// Formatter::pad, so width, fill and precision apply; Debug writes
// `ParseIntError { kind: PosOverflow }`.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num {

enum class IntErrorKind : std::uint8_t {
  Empty,           // "cannot parse integer from empty string"
  InvalidDigit,    // "invalid digit found in string"
  PosOverflow,     // "number too large to fit in target type"
  NegOverflow,     // "number too small to fit in target type"
  Zero,            // "number would be zero for non-zero type"
  NotAPowerOfTwo,  // "number is not a power of two"
};

class ParseIntError {
 public:
  explicit constexpr ParseIntError(IntErrorKind kind) noexcept : kind_(kind) {}

  constexpr IntErrorKind kind() const noexcept { return kind_; }
  // The kind's message, as Display writes it.
  KELP_API Str description() const noexcept;

  friend constexpr bool operator==(ParseIntError, ParseIntError) noexcept = default;

 private:
  IntErrorKind kind_;
};

static_assert(sizeof(ParseIntError) == 1);

namespace detail {
KELP_API fmt::Result display_parse_int_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_parse_int_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_int_error_kind(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::num

namespace kelp::fmt {
template <> struct Display<num::ParseIntError> {
  static constexpr RenderFn erased = &num::detail::display_parse_int_error;
};
// `ParseIntError { kind: InvalidDigit }`.
template <> struct Debug<num::ParseIntError> {
  static constexpr RenderFn erased = &num::detail::debug_parse_int_error;
};
// The kind's name: `InvalidDigit`.
template <> struct Debug<num::IntErrorKind> {
  static constexpr RenderFn erased = &num::detail::debug_int_error_kind;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
