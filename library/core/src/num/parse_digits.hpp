// Reading decimal digits eight at a time: the integer and the float parsers
// both test eight bytes for being all digits and convert them in a few
// multiplications (little-endian loads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::num::parse_digits {

[[gnu::always_inline]] inline std::uint64_t load8(const std::uint8_t* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// True when all eight bytes are '0' ... '9'.
[[gnu::always_inline]] inline bool is_8digits(std::uint64_t v) noexcept {
  const std::uint64_t a = v + 0x4646464646464646;  // a byte above '9' gets its top bit set
  const std::uint64_t b = v - 0x3030303030303030;  // a byte below '0' borrows, setting its top bit
  return ((a | b) & 0x8080808080808080) == 0;
}

// The value of eight digits, the first byte most significant.
[[gnu::always_inline]] inline std::uint32_t parse_8digits(std::uint64_t v) noexcept {
  constexpr std::uint64_t MASK = 0x000000FF000000FF;
  constexpr std::uint64_t MUL1 = 100 + (1000000ull << 32);
  constexpr std::uint64_t MUL2 = 1 + (10000ull << 32);
  v -= 0x3030303030303030;
  v = (v * 10) + (v >> 8);  // pairs of digits
  v = (((v & MASK) * MUL1) + (((v >> 16) & MASK) * MUL2)) >> 32;
  return static_cast<std::uint32_t>(v);
}

[[gnu::always_inline]] inline bool is_digit(std::uint8_t c) noexcept { return static_cast<std::uint8_t>(c - '0') < 10; }

}  // namespace kelp::num::parse_digits
