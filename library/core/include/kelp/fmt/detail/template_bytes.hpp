// The template bytes: their opcodes, reading them, and the capacity rule of
// formatting into a String. Shared by the compile-time builder, the
// interpreter and the run-time capacity estimate.
//
//   using namespace kelp::fmt::detail;
//   const std::uint8_t ok[] = {2, 'o', 'k', TEMPLATE_END};   // the literal "ok"
//   std::size_t n = placeholder_fields_len(PLACEHOLDER | PH_WIDTH | PH_INDEX);   // 4
//
// A template is a run of items closed by TEMPLATE_END:
//   1 to LITERAL_SHORT_MAX    that many literal bytes follow
//   LITERAL_LONG              a u16 length, then that many literal bytes
//   PLACEHOLDER | PH_* bits   a placeholder; its fields follow in this order:
//                             PH_OPTIONS u32 flags, PH_WIDTH u16, PH_PRECISION
//                             u16, PH_INDEX u16 entry. PH_WIDTH_IS_ENTRY and
//                             PH_PRECISION_IS_ENTRY say that the width or
//                             precision field names a count entry.
// Multi-byte fields are little-endian.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

namespace kelp::fmt::detail {

inline constexpr std::uint8_t TEMPLATE_END = 0x00;
inline constexpr std::uint8_t LITERAL_SHORT_MAX = 0x7F;
inline constexpr std::uint8_t LITERAL_LONG = 0x80;
inline constexpr std::uint8_t PLACEHOLDER = 0xC0;
inline constexpr std::uint8_t PH_OPTIONS = 0x01;
inline constexpr std::uint8_t PH_WIDTH = 0x02;
inline constexpr std::uint8_t PH_PRECISION = 0x04;
inline constexpr std::uint8_t PH_INDEX = 0x08;
inline constexpr std::uint8_t PH_WIDTH_IS_ENTRY = 0x10;
inline constexpr std::uint8_t PH_PRECISION_IS_ENTRY = 0x20;
// The longest literal of one LITERAL_LONG item.
inline constexpr std::size_t LITERAL_LONG_MAX = 0xFFFF;

inline std::uint16_t read_u16(const std::uint8_t* p) noexcept {
  std::uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}

inline std::uint32_t read_u32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

// The bytes of fields after a placeholder byte (options, width, precision,
// explicit index).
constexpr std::size_t placeholder_fields_len(std::uint8_t b) noexcept {
  return (b & PH_OPTIONS ? 4 : 0) + (b & PH_WIDTH ? 2 : 0) + (b & PH_PRECISION ? 2 : 0) + (b & PH_INDEX ? 2 : 0);
}

// Twice the literal text, or nothing when a placeholder leads and the text
// is short.
constexpr std::size_t template_capacity(std::size_t literal_len, bool starts_with_placeholder) noexcept {
  if (starts_with_placeholder && literal_len < 16) return 0;
  return 2 * literal_len;
}

}  // namespace kelp::fmt::detail

#include <kelp/detail/epilogue.hpp>
