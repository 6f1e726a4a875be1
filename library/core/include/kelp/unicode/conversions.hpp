// Case mapping of single characters (Unicode 17.0.0, full mappings without
// the language-specific and context rules).
//
//   auto up = kelp::unicode::conversions::to_upper(U'ß');   // {'S', 'S', 0}
//
// A result is three code points: a mapping to one character has the second
// and third 0, a mapping to two the third. A character without a mapping
// maps to itself. The character iterators of <kelp/char_/case_mapping.hpp>
// are the friendlier interface.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <array>

#include <kelp/config.hpp>

namespace kelp::unicode::conversions {

// Lowercase: the ASCII rule below U+00C0, else the lower table.
KELP_API std::array<char32_t, 3> to_lower(char32_t c) noexcept;
// Uppercase: the ASCII rule below U+00B5, else the upper table.
KELP_API std::array<char32_t, 3> to_upper(char32_t c) noexcept;
// Titlecase: the ASCII rule below U+00B5, else the title table, else the
// upper table.
KELP_API std::array<char32_t, 3> to_title(char32_t c) noexcept;

namespace detail {

// What a case table says about the code points around one it was asked
// about: every x in [first, last] (only those of first's parity when
// `alternating`) maps to the single code point (x & ~0xFFFF) | ((x + delta)
// & 0xFFFF). An empty span (first > last) says nothing. The string
// conversions keep the last spans to skip most table searches.
struct CaseSpan {
  char32_t first;
  char32_t last;
  char32_t delta;
  bool alternating;

  static constexpr CaseSpan empty() noexcept { return {1, 0, 0, false}; }
  constexpr bool covers(char32_t x) const noexcept {
    return x >= first && x <= last && (!alternating || ((x ^ first) & 1) == 0);
  }
  constexpr char32_t map(char32_t x) const noexcept { return (x & ~char32_t{0xFFFF}) | ((x + delta) & 0xFFFF); }
};

// to_lower(c) / to_upper(c), and in `span` what the same search tells about
// c's neighbours (it covers c, or is empty when c's mapping is longer).
KELP_API std::array<char32_t, 3> to_lower_span(char32_t c, CaseSpan& span) noexcept;
KELP_API std::array<char32_t, 3> to_upper_span(char32_t c, CaseSpan& span) noexcept;

}  // namespace detail

}  // namespace kelp::unicode::conversions

#include <kelp/detail/epilogue.hpp>
