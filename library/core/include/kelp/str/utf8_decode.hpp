// Decoding of UTF-8 that is known to be valid (a Str, or bytes already
// checked): no error paths, just the bit arithmetic.
//
//   kelp::Str s = "añ";
//   const char* p = s.data();
//   char32_t c = kelp::str::detail::decode_front(p);   // p moves past it
//   const char* e = s.data() + s.len();
//   char32_t last = kelp::str::detail::decode_back(e);  // e moves before it
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/str/utf8_rules.hpp>

namespace kelp::str::detail {

// The number of bytes of the character whose first byte is `lead`.
constexpr std::size_t utf8_width(std::uint8_t lead) noexcept { return utf8_width_of_valid_lead(lead); }

// The character starting at `p`; moves `p` past it. `Byte` is char or an
// 8-bit unsigned type.
template <class Byte>
constexpr char32_t decode_front(const Byte*& p) noexcept {
  const auto b0 = static_cast<std::uint8_t>(p[0]);
  if (b0 < UTF8_CONT_MIN) {
    p += 1;
    return b0;
  }
  const auto cont = [&](std::size_t i) { return static_cast<std::uint8_t>(p[i]); };
  char32_t c;
  std::size_t n;
  if (b0 < UTF8_LEAD3_FIRST) {
    c = utf8_append_continuation(utf8_lead_bits(b0, 2), cont(1));
    n = 2;
  } else if (b0 < UTF8_LEAD4_FIRST) {
    c = utf8_append_continuation(utf8_append_continuation(utf8_lead_bits(b0, 3), cont(1)), cont(2));
    n = 3;
  } else {
    c = utf8_append_continuation(
        utf8_append_continuation(utf8_append_continuation(utf8_lead_bits(b0, 4), cont(1)), cont(2)), cont(3));
    n = 4;
  }
  p += n;
  return c;
}

// The character ending at `end`; moves `end` back to its first byte.
template <class Byte>
constexpr char32_t decode_back(const Byte*& end) noexcept {
  const Byte* p = end - 1;
  while (utf8_is_continuation(static_cast<std::uint8_t>(*p))) --p;
  end = p;
  return decode_front(p);
}

}  // namespace kelp::str::detail

#include <kelp/detail/epilogue.hpp>
