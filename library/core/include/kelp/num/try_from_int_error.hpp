// kelp::num::TryFromIntError: an integer did not fit the type it was being
// converted to.
//
//   auto r = kelp::num::try_from<std::int64_t>(std::uint64_t{1} << 63);
//   if (r.is_err()) std::puts(kelp::format("{}", r.error()).as_str().data());
//   // out of range integral type conversion attempted
//
// The error carries nothing but the fact. Display writes the message through
// Formatter::pad; Debug writes `TryFromIntError(())`.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/result/result.hpp>

namespace kelp::num {

class TryFromIntError {
 public:
  constexpr TryFromIntError() noexcept = default;
  friend constexpr bool operator==(TryFromIntError, TryFromIntError) noexcept { return true; }
};

namespace detail {
template <Integer T>
constexpr bool is_negative(T v) noexcept {
  if constexpr (is_signed_v<T>) return v < 0;
  else return false;
}
}  // namespace detail

// `value` as a `To` when it is in `To`'s range, else TryFromIntError.
// It fits exactly when the round trip gives it back with its sign.
template <Integer To, Integer From>
constexpr Result<To, TryFromIntError> try_from(From value) noexcept {
  const To narrowed = static_cast<To>(value);
  if (static_cast<From>(narrowed) != value || detail::is_negative(narrowed) != detail::is_negative(value))
    return Err(TryFromIntError());
  return narrowed;
}

namespace detail {
KELP_API fmt::Result display_try_from_int_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_try_from_int_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::num

namespace kelp::fmt {
// "out of range integral type conversion attempted".
template <> struct Display<num::TryFromIntError> {
  static constexpr RenderFn erased = &num::detail::display_try_from_int_error;
};
// `TryFromIntError(())`.
template <> struct Debug<num::TryFromIntError> {
  static constexpr RenderFn erased = &num::detail::debug_try_from_int_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
