// kelp::str::Utf8Error: why a byte sequence is not valid UTF-8.
//
//   #include <kelp/str/converts.hpp>
//   const std::uint8_t bytes[] = {'a', 0xE2, 0x82};
//   auto r = kelp::str::from_utf8(bytes);
//   if (r.is_err()) {
//     std::size_t good = r.error().valid_up_to();   // bytes before the bad sequence
//     auto n = r.error().error_len();               // its length, or None at a truncated end
//   }
//
// Display: "invalid utf-8 sequence of {n} bytes from index {i}" or, when the
// input ends inside a sequence that could still be completed, "incomplete
// utf-8 byte sequence from index {i}". Debug: the fields as a structure,
// `Utf8Error { valid_up_to: 2, error_len: Some(1) }`.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>

namespace kelp::str {

class Utf8Error {
 public:
  constexpr Utf8Error(std::size_t valid_len, Option<std::uint8_t> invalid_len) noexcept
      : valid_len(valid_len), invalid_len(invalid_len) {}

  // The length of the longest valid prefix: where the bad sequence starts.
  constexpr std::size_t valid_up_to() const noexcept { return valid_len; }
  // The length of the invalid sequence (1 to 3), or None when the input
  // ends in the middle of a sequence that more bytes could complete.
  constexpr Option<std::uint8_t> error_len() const noexcept { return invalid_len; }

  friend constexpr bool operator==(const Utf8Error& a, const Utf8Error& b) noexcept {
    return a.valid_len == b.valid_len && a.invalid_len == b.invalid_len;
  }

  std::size_t valid_len;
  Option<std::uint8_t> invalid_len;
};

namespace detail {
KELP_API fmt::Result display_utf8_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_utf8_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::str

namespace kelp::fmt {
template <> struct Display<str::Utf8Error> { static constexpr RenderFn erased = &str::detail::display_utf8_error; };
template <> struct Debug<str::Utf8Error> { static constexpr RenderFn erased = &str::detail::debug_utf8_error; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
