// Byte search a machine word at a time (the NUL and newline scans).
//
//   kelp::Option<std::size_t> nul = kelp::slice::memchr::memchr(0, bytes);
//   kelp::Option<std::size_t> nl = kelp::slice::memchr::memrchr('\n', bytes);
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/option/option.hpp>

namespace kelp::slice::memchr {

// The first position of `x`: byte by byte to the first 8-byte-aligned
// position, then 16 bytes (two words) per step, then byte by byte.
KELP_API Option<std::size_t> memchr_aligned(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
// The last position of `x`, the same way from the end.
KELP_API Option<std::size_t> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;

// The first position of `x`; short inputs byte by byte.
inline Option<std::size_t> memchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  if (text.size() < 16) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == x) return i;
    return None;
  }
  return memchr_aligned(x, text);
}

}  // namespace kelp::slice::memchr

#include <kelp/detail/epilogue.hpp>
