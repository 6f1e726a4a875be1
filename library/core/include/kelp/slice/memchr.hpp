// Byte search a machine word at a time (the NUL and newline scans).
//
//   const std::uint8_t bytes[] = {'a', '\n', 'b', 0};
//   kelp::Option<std::size_t> nul = kelp::slice::memchr::memchr(0, bytes);      // Some(3)
//   kelp::Option<std::size_t> nl = kelp::slice::memchr::memrchr('\n', bytes);  // Some(1)
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/option/option.hpp>

namespace kelp::slice::memchr {

// The first (last) position of `x`: 32 bytes per compare with AVX2 where
// the CPU has it, else 16 with SSE2.
KELP_API Option<std::size_t> memchr_aligned(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
KELP_API Option<std::size_t> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
// The same searches a machine word at a time: byte by byte to the first
// 8-byte-aligned position, then two words per step, then byte by byte.
// Short inputs (below 16 bytes) of the SSE2 forms take these.
KELP_API Option<std::size_t> memchr_words(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
KELP_API Option<std::size_t> memrchr_words(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;

// The fixed paths the two searches above choose between, for tests and
// benchmarks: SSE2, and AVX2 (which falls back to SSE2 on a CPU without it,
// and below 32 bytes). Identical answers.
namespace detail {
KELP_API Option<std::size_t> memchr_sse2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
KELP_API Option<std::size_t> memrchr_sse2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
KELP_API Option<std::size_t> memchr_avx2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
KELP_API Option<std::size_t> memrchr_avx2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept;
}  // namespace detail

// The first position of `x`; short inputs byte by byte.
inline Option<std::size_t> memchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  if (text.size() < 16) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == x) return i;
    return None;
  }
  // Passed as pointer and length: copying the span would make the compiler
  // check the constraints of its range constructor (the std::ranges
  // concepts), nine tenths of what this header costs to compile.
  return memchr_aligned(x, {text.data(), text.size()});
}

}  // namespace kelp::slice::memchr

#include <kelp/detail/epilogue.hpp>
