// Bytes to text: the one validation routine behind every conversion.
//
//   const std::uint8_t bytes[] = {'h', 'i'};
//   auto r = kelp::str::from_utf8(bytes);        // Result<Str, Utf8Error>
//   kelp::Str s = r.unwrap();
//
// Well-formed UTF-8 is exactly the Unicode standard's: no overlong forms, no
// surrogates (U+D800-U+DFFF), nothing above U+10FFFF.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <kelp/config.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_error.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::str {

namespace converts {

// The bytes as text, or where and why they are not valid UTF-8. Never panics.
KELP_API Result<Str, Utf8Error> from_utf8(std::span<const std::uint8_t> bytes) noexcept;
// The same for bytes the caller may go on modifying (in place, keeping them
// valid UTF-8).
KELP_API Result<Str, Utf8Error> from_utf8_mut(std::span<std::uint8_t> bytes) noexcept;

inline Result<Str, Utf8Error> from_utf8(std::string_view bytes) noexcept {
  return from_utf8(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace converts

using converts::from_utf8;
using converts::from_utf8_mut;

// The validation steps, exposed for tests and benchmarks. `run_utf8_validation`
// picks the fastest path the CPU has; the others are fixed paths with
// identical answers.
namespace detail {
KELP_API Result<void, Utf8Error> run_utf8_validation(const std::uint8_t* bytes, std::size_t len) noexcept;
KELP_API Result<void, Utf8Error> run_utf8_validation_scalar(const std::uint8_t* bytes, std::size_t len) noexcept;
KELP_API Result<void, Utf8Error> run_utf8_validation_sse2(const std::uint8_t* bytes, std::size_t len) noexcept;
// False when the CPU lacks AVX2; then the call falls back to SSE2.
KELP_API bool has_avx2_validation() noexcept;
KELP_API Result<void, Utf8Error> run_utf8_validation_avx2(const std::uint8_t* bytes, std::size_t len) noexcept;
}  // namespace detail

// The width of the UTF-8 sequence a byte starts: 1 to 4, or 0 for a byte
// that cannot start one (continuation bytes, C0, C1, F5-FF).
constexpr std::size_t utf8_char_width(std::uint8_t b) noexcept { return detail::utf8_sequence_width(b); }

}  // namespace kelp::str

#include <kelp/detail/epilogue.hpp>
