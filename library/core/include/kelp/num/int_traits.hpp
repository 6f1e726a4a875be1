// The library's own integer traits. Under strict -std=c++20 the standard
// traits do not list __int128, under -std=gnu++20 they do; these list it
// always, so templates behave the same in the library and in its consumers.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <type_traits>

namespace kelp::num {

using i128 = __int128;
using u128 = unsigned __int128;

namespace detail {
template <class T> struct IntInfo { static constexpr bool integer = false; };
#define KELP_INT_INFO(T, U, S, BITS)                                           \
  template <> struct IntInfo<T> {                                              \
    static constexpr bool integer = true;                                      \
    static constexpr bool is_signed = S;                                       \
    static constexpr int bits = BITS;                                          \
    using unsigned_type = U;                                                   \
  };
KELP_INT_INFO(signed char, unsigned char, true, 8)
KELP_INT_INFO(unsigned char, unsigned char, false, 8)
KELP_INT_INFO(short, unsigned short, true, 16)
KELP_INT_INFO(unsigned short, unsigned short, false, 16)
KELP_INT_INFO(int, unsigned int, true, 32)
KELP_INT_INFO(unsigned int, unsigned int, false, 32)
KELP_INT_INFO(long, unsigned long, true, 64)
KELP_INT_INFO(unsigned long, unsigned long, false, 64)
KELP_INT_INFO(long long, unsigned long long, true, 64)
KELP_INT_INFO(unsigned long long, unsigned long long, false, 64)
KELP_INT_INFO(__int128, unsigned __int128, true, 128)
KELP_INT_INFO(unsigned __int128, unsigned __int128, false, 128)
#undef KELP_INT_INFO
}  // namespace detail

// True for every integer type of the platform, __int128 included. `char`,
// `bool`, `char8_t`, `char16_t`, `char32_t` and `wchar_t` are not integers
// here: they are characters or truth values.
template <class T>
inline constexpr bool is_integer_v = detail::IntInfo<std::remove_cv_t<T>>::integer;

template <class T>
concept Integer = is_integer_v<T>;

template <Integer T>
inline constexpr bool is_signed_v = detail::IntInfo<std::remove_cv_t<T>>::is_signed;

template <Integer T>
inline constexpr int bits_v = detail::IntInfo<std::remove_cv_t<T>>::bits;

template <Integer T>
using make_unsigned_t = typename detail::IntInfo<std::remove_cv_t<T>>::unsigned_type;

// The unsigned value of the same width with the same bits.
template <Integer T>
constexpr make_unsigned_t<T> to_unsigned_bits(T v) noexcept {
  return static_cast<make_unsigned_t<T>>(v);
}

// The magnitude of a value: the unsigned value of its wrapping negation when
// negative, so the most negative value needs no special case.
template <Integer T>
constexpr make_unsigned_t<T> unsigned_abs(T v) noexcept {
  auto u = static_cast<make_unsigned_t<T>>(v);
  if constexpr (is_signed_v<T>) {
    if (v < 0) return static_cast<make_unsigned_t<T>>(0u - u);
  }
  return u;
}

}  // namespace kelp::num

#include <kelp/detail/epilogue.hpp>
