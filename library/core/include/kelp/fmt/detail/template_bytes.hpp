// Reading template bytes, and the capacity rule of formatting into a String:
// shared by the interpreter, the run-time capacity estimate and the
// compile-time builder.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::fmt::detail {

inline std::uint16_t read_u16(const std::uint8_t* p) noexcept {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline std::uint32_t read_u32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The bytes of fields after a placeholder byte (options, width, precision,
// explicit index).
constexpr std::size_t placeholder_fields_len(std::uint8_t b) noexcept {
  return (b & 0x01 ? 4 : 0) + (b & 0x02 ? 2 : 0) + (b & 0x04 ? 2 : 0) + (b & 0x08 ? 2 : 0);
}

// Twice the literal text, or nothing when a placeholder leads and the text
// is short.
constexpr std::size_t template_capacity(std::size_t literal_len, bool starts_with_placeholder) noexcept {
  if (starts_with_placeholder && literal_len < 16) return 0;
  return 2 * literal_len;
}

}  // namespace kelp::fmt::detail

#include <kelp/detail/epilogue.hpp>
