// The rules of UTF-8 sequences, in one place: which bytes lead a sequence
// and how long it is, which second bytes each lead byte allows, what a
// continuation byte is, how a code point is laid out in bytes. Every
// validator, decoder and encoder of the library is written in these terms.
//
//   using namespace kelp::str::detail;
//   const char* p = "\xE2\x82\xAC";
//   std::size_t len = 3, i = 0;
//   utf8_sequence_width(0xE2);              // 3
//   utf8_second_byte_allowed(0xED, 0xA0);   // false: a surrogate
//   utf8_check_sequence(p, len, i).width;   // 0 when not well-formed
//
// Well-formed means the Unicode standard's form: no overlong encodings, no
// surrogates (U+D800-U+DFFF), nothing above U+10FFFF.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

namespace kelp::str::detail {

// Continuation bytes are 10xxxxxx.
inline constexpr std::uint8_t UTF8_CONT_MIN = 0x80;
inline constexpr std::uint8_t UTF8_CONT_MAX = 0xBF;
// Lead bytes: 110xxxxx (C0 and C1 could only start overlong forms),
// 1110xxxx, 11110xxx up to F4 (F5 and above would encode past U+10FFFF).
inline constexpr std::uint8_t UTF8_LEAD2_FIRST = 0xC0;
inline constexpr std::uint8_t UTF8_LEAD2_MIN = 0xC2;
inline constexpr std::uint8_t UTF8_LEAD3_FIRST = 0xE0;
inline constexpr std::uint8_t UTF8_LEAD4_FIRST = 0xF0;
inline constexpr std::uint8_t UTF8_LEAD4_MAX = 0xF4;
// The lead bytes whose second byte is narrower than a continuation byte.
inline constexpr std::uint8_t UTF8_LEAD_E0 = 0xE0;  // A0-BF: below is overlong
inline constexpr std::uint8_t UTF8_LEAD_ED = 0xED;  // 80-9F: above are surrogates
inline constexpr std::uint8_t UTF8_LEAD_F0 = 0xF0;  // 90-BF: below is overlong
inline constexpr std::uint8_t UTF8_LEAD_F4 = 0xF4;  // 80-8F: above is past U+10FFFF

// Whether `c` is a Unicode scalar value: a char32_t may also hold a
// surrogate or a value past U+10FFFF, which no text may contain.
constexpr bool is_scalar_value(char32_t c) noexcept { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }
// `c` when it is a scalar value, else U+FFFD.
constexpr char32_t scalar_or_replacement(char32_t c) noexcept { return is_scalar_value(c) ? c : U'\uFFFD'; }

// True for 10xxxxxx: as a signed byte, exactly the values below -0x40 (one
// compare, which vectorises in counting loops).
constexpr bool utf8_is_continuation(std::uint8_t b) noexcept { return static_cast<std::int8_t>(b) < -0x40; }

// The width of the well-formed sequence a byte starts: 1 to 4, or 0 for a
// byte that starts none (continuation bytes, C0, C1, F5-FF).
constexpr std::size_t utf8_sequence_width(std::uint8_t lead) noexcept {
  return lead < UTF8_CONT_MIN      ? 1
         : lead < UTF8_LEAD2_MIN   ? 0
         : lead < UTF8_LEAD3_FIRST ? 2
         : lead < UTF8_LEAD4_FIRST ? 3
         : lead <= UTF8_LEAD4_MAX  ? 4
                                   : 0;
}

// The width of a character from its lead byte, in text known to be valid
// (WTF-8 included): only the high bits are looked at.
constexpr std::size_t utf8_width_of_valid_lead(std::uint8_t lead) noexcept {
  return lead < UTF8_CONT_MIN ? 1 : lead < UTF8_LEAD3_FIRST ? 2 : lead < UTF8_LEAD4_FIRST ? 3 : 4;
}

struct Utf8ByteRange {
  std::uint8_t lo, hi;
  constexpr bool contains(std::uint8_t b) const noexcept { return b >= lo && b <= hi; }
};

// The bytes allowed after each lead byte of width 2 to 4.
inline constexpr Utf8ByteRange UTF8_SECOND_AFTER_E0{0xA0, UTF8_CONT_MAX};
inline constexpr Utf8ByteRange UTF8_SECOND_AFTER_ED{UTF8_CONT_MIN, 0x9F};
inline constexpr Utf8ByteRange UTF8_SECOND_AFTER_F0{0x90, UTF8_CONT_MAX};
inline constexpr Utf8ByteRange UTF8_SECOND_AFTER_F4{UTF8_CONT_MIN, 0x8F};
inline constexpr Utf8ByteRange UTF8_SECOND_AFTER_OTHER{UTF8_CONT_MIN, UTF8_CONT_MAX};

constexpr Utf8ByteRange utf8_second_byte_range(std::uint8_t lead) noexcept {
  switch (lead) {
    case UTF8_LEAD_E0: return UTF8_SECOND_AFTER_E0;
    case UTF8_LEAD_ED: return UTF8_SECOND_AFTER_ED;
    case UTF8_LEAD_F0: return UTF8_SECOND_AFTER_F0;
    case UTF8_LEAD_F4: return UTF8_SECOND_AFTER_F4;
    default: return UTF8_SECOND_AFTER_OTHER;
  }
}

// The same test, one constant range per case (what the validators' loops
// want: no range kept in registers).
constexpr bool utf8_second_byte_allowed(std::uint8_t lead, std::uint8_t second) noexcept {
  switch (lead) {
    case UTF8_LEAD_E0: return UTF8_SECOND_AFTER_E0.contains(second);
    case UTF8_LEAD_ED: return UTF8_SECOND_AFTER_ED.contains(second);
    case UTF8_LEAD_F0: return UTF8_SECOND_AFTER_F0.contains(second);
    case UTF8_LEAD_F4: return UTF8_SECOND_AFTER_F4.contains(second);
    default: return utf8_is_continuation(second);
  }
}

// The outcome of checking one sequence: its width when well-formed; else
// width 0 and either `error_len` bytes that form no character (1 to 3), or
// error_len 0 when the input ends inside a sequence that could still be
// completed.
struct Utf8Step {
  std::uint8_t width;
  std::uint8_t error_len;
};

// Checks the sequence starting at p[i], where p[0] to p[len - 1] are
// readable and i < len.
template <class Byte>
constexpr Utf8Step utf8_check_sequence(const Byte* p, std::size_t len, std::size_t i) noexcept {
  const auto first = static_cast<std::uint8_t>(p[i]);
  const std::size_t w = utf8_sequence_width(first);
  if (w == 0) return {0, 1};
  if (w == 1) return {1, 0};
  if (i + 1 >= len) return {0, 0};
  if (!utf8_second_byte_allowed(first, static_cast<std::uint8_t>(p[i + 1]))) return {0, 1};
  for (std::size_t k = 2; k < w; ++k) {
    if (i + k >= len) return {0, 0};
    if (!utf8_is_continuation(static_cast<std::uint8_t>(p[i + k]))) return {0, static_cast<std::uint8_t>(k)};
  }
  return {static_cast<std::uint8_t>(w), 0};
}

// The payload bits of a lead byte of a `width`-byte sequence, and the
// accumulation of one continuation byte.
constexpr char32_t utf8_lead_bits(std::uint8_t lead, std::size_t width) noexcept {
  return width == 1 ? char32_t{lead} : char32_t{lead} & (0x7Fu >> width);
}
constexpr char32_t utf8_append_continuation(char32_t acc, std::uint8_t cont) noexcept {
  return acc << 6 | (char32_t{cont} & 0x3F);
}

// The number of bytes code point `v` (at most U+10FFFF) takes.
constexpr std::size_t utf8_encoded_len(std::uint32_t v) noexcept {
  return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

// Writes code point `v` (at most U+10FFFF; surrogates are laid out like any
// other value, as WTF-8 stores them) into `buf`, which has room for four
// bytes; returns the length. `Byte` is char or an 8-bit unsigned type.
template <class Byte>
constexpr std::size_t utf8_encode_code_point(std::uint32_t v, Byte* buf) noexcept {
  const auto byte = [](std::uint32_t b) { return static_cast<Byte>(b); };
  if (v < 0x80) {
    buf[0] = byte(v);
    return 1;
  }
  if (v < 0x800) {
    buf[0] = byte(UTF8_LEAD2_FIRST | (v >> 6));
    buf[1] = byte(UTF8_CONT_MIN | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    buf[0] = byte(UTF8_LEAD3_FIRST | (v >> 12));
    buf[1] = byte(UTF8_CONT_MIN | ((v >> 6) & 0x3F));
    buf[2] = byte(UTF8_CONT_MIN | (v & 0x3F));
    return 3;
  }
  buf[0] = byte(UTF8_LEAD4_FIRST | (v >> 18));
  buf[1] = byte(UTF8_CONT_MIN | ((v >> 12) & 0x3F));
  buf[2] = byte(UTF8_CONT_MIN | ((v >> 6) & 0x3F));
  buf[3] = byte(UTF8_CONT_MIN | (v & 0x3F));
  return 4;
}

}  // namespace kelp::str::detail

#include <kelp/detail/epilogue.hpp>
