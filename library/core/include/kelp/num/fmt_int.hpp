// Decimal digits of integers into caller-provided buffers, without a
// formatter:
//
//   char buf[40];
//   kelp::Str s = kelp::num::format_into(-5, buf);   // "-5", ending at buf + 40
//
//   std::uint8_t digits[20];
//   kelp::Str t = kelp::num::_fmt(std::uint64_t{1234}, digits, sizeof digits);
//
// Every integer type is accepted; `long long` and `unsigned long long` go to
// the 64-bit overloads.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num {

// Decimal digits of `value`, written so that they end at `buf + len`.
// `len` must be at least the digit count of the widest value of the type
// (3, 5, 10, 20, 39). Returns the digits.
KELP_API Str _fmt(std::uint8_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(std::uint16_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(std::uint32_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(std::uint64_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(u128 value, std::uint8_t* buf, std::size_t len) noexcept;

// Decimal form of `value` in `buf`: "-" when negative, then the digits of
// the magnitude, ending at byte 40. Returns that text.
KELP_API Str format_into(std::uint8_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::uint16_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::uint32_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::uint64_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(u128 value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int8_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int16_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int32_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int64_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(i128 value, char (&buf)[40]) noexcept;

namespace detail {
// The fixed-width type of the same width and signedness (`long long` and
// `long` are both 64-bit, only one of them is `std::int64_t`).
template <class T, bool S = is_signed_v<T>, int B = bits_v<T>> struct FixedWidth;
template <class T> struct FixedWidth<T, true, 8> { using type = std::int8_t; };
template <class T> struct FixedWidth<T, true, 16> { using type = std::int16_t; };
template <class T> struct FixedWidth<T, true, 32> { using type = std::int32_t; };
template <class T> struct FixedWidth<T, true, 64> { using type = std::int64_t; };
template <class T> struct FixedWidth<T, true, 128> { using type = i128; };
template <class T> struct FixedWidth<T, false, 8> { using type = std::uint8_t; };
template <class T> struct FixedWidth<T, false, 16> { using type = std::uint16_t; };
template <class T> struct FixedWidth<T, false, 32> { using type = std::uint32_t; };
template <class T> struct FixedWidth<T, false, 64> { using type = std::uint64_t; };
template <class T> struct FixedWidth<T, false, 128> { using type = u128; };
}  // namespace detail

// The fixed-width integer type with the same width and signedness as T.
template <Integer T>
using fixed_width_t = typename detail::FixedWidth<std::remove_cv_t<T>>::type;

// The integer types that are not one of the fixed-width ones (`long long`,
// `unsigned long long`) forward to the overload of their width; an exact
// non-template overload is always preferred over these.
template <Integer T>
  requires(!is_signed_v<T>)
KELP_ALWAYS_INLINE Str _fmt(T value, std::uint8_t* buf, std::size_t len) noexcept {
  return _fmt(static_cast<fixed_width_t<T>>(value), buf, len);
}
template <Integer T>
KELP_ALWAYS_INLINE Str format_into(T value, char (&buf)[40]) noexcept {
  return format_into(static_cast<fixed_width_t<T>>(value), buf);
}

}  // namespace kelp::num

#include <kelp/detail/epilogue.hpp>
