// The errors of String's conversions from bytes and UTF-16.
//
//   kelp::Vec<std::uint8_t> bytes = {'a', 0xFF};
//   auto r = kelp::String::from_utf8(std::move(bytes));
//   if (r.is_err()) {
//     kelp::String fixed = std::move(r).error().into_utf8_lossy();   // "a\u{FFFD}"
//   }
//
// Display: FromUtf8Error shows its Utf8Error; FromUtf16Error "invalid
// utf-16: lone surrogate found" or "invalid utf-16: odd number of bytes"
// (padded); DecodeUtf16Error "unpaired surrogate found: {:x}".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <span>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/utf8_error.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::string {

class String;

// Bytes that String::from_utf8 refused, handed back with the reason.
class KELP_API FromUtf8Error {
 public:
  FromUtf8Error(Vec<std::uint8_t> bytes, str::Utf8Error error) noexcept
      : bytes_(std::move(bytes)), error_(error) {}

  std::span<const std::uint8_t> as_bytes() const noexcept { return bytes_.as_span(); }
  Vec<std::uint8_t> into_bytes() && noexcept { return std::move(bytes_); }
  const str::Utf8Error& utf8_error() const noexcept { return error_; }
  // The bytes as text, each invalid sequence replaced by U+FFFD.
  String into_utf8_lossy() &&;

 private:
  Vec<std::uint8_t> bytes_;
  str::Utf8Error error_;
};

class FromUtf16Error {
 public:
  enum class Kind : std::uint8_t { LoneSurrogate, OddBytes };
  explicit constexpr FromUtf16Error(Kind kind) noexcept : kind_(kind) {}
  constexpr Kind kind() const noexcept { return kind_; }
  friend constexpr bool operator==(FromUtf16Error, FromUtf16Error) = default;

 private:
  Kind kind_;
};

// A UTF-16 code unit in the surrogate range without its partner.
class DecodeUtf16Error {
 public:
  explicit constexpr DecodeUtf16Error(std::uint16_t unit) noexcept : unit_(unit) {}
  constexpr std::uint16_t unpaired_surrogate() const noexcept { return unit_; }
  friend constexpr bool operator==(DecodeUtf16Error, DecodeUtf16Error) = default;

 private:
  std::uint16_t unit_;
};

namespace detail {
KELP_API fmt::Result display_from_utf8_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_from_utf16_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_decode_utf16_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::string

namespace kelp::fmt {
template <> struct Display<string::FromUtf8Error> {
  static constexpr RenderFn erased = &string::detail::display_from_utf8_error;
};
template <> struct Display<string::FromUtf16Error> {
  static constexpr RenderFn erased = &string::detail::display_from_utf16_error;
};
template <> struct Display<string::DecodeUtf16Error> {
  static constexpr RenderFn erased = &string::detail::display_decode_utf16_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
