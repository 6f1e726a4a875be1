// kelp::num::ParseFloatError: why a text is not a floating-point number.
//
//   kelp::num::ParseFloatError e(kelp::num::FloatErrorKind::Invalid);   // parsing "1e"
//   kelp::String m = kelp::format("{}", e);   // invalid float literal
//
// Only an empty text and a text outside the number grammar are errors: a
// magnitude out of range parses to infinity or zero. Display writes the
// message through Formatter::pad; Debug writes
// `ParseFloatError { kind: Invalid }`.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num {

enum class FloatErrorKind : std::uint8_t {
  Empty,    // "cannot parse float from empty string"
  Invalid,  // "invalid float literal"
};

class ParseFloatError {
 public:
  explicit constexpr ParseFloatError(FloatErrorKind kind) noexcept : kind_(kind) {}

  constexpr FloatErrorKind kind() const noexcept { return kind_; }
  // The message, as Display writes it.
  KELP_API Str description() const noexcept;

  friend constexpr bool operator==(ParseFloatError, ParseFloatError) noexcept = default;

 private:
  FloatErrorKind kind_;
};

static_assert(sizeof(ParseFloatError) == 1);

namespace detail {
KELP_API fmt::Result display_parse_float_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_parse_float_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::num

namespace kelp::fmt {
template <> struct Display<num::ParseFloatError> {
  static constexpr RenderFn erased = &num::detail::display_parse_float_error;
};
// `ParseFloatError { kind: Empty }`.
template <> struct Debug<num::ParseFloatError> {
  static constexpr RenderFn erased = &num::detail::debug_parse_float_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
