// Whether a character is printable: its general category is none of Cc, Cf,
// Cs, Co, Cn, Zl, Zp and Zs (Unicode 17.0.0), or it is U+0020. Debug escaping
// writes the printable characters as they are and escapes the others.
//
//   kelp::unicode::printable::is_printable(U'é');     // true
//   kelp::unicode::printable::is_printable(0xA0);     // false (Zs)
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>

namespace kelp::unicode::printable {

// True when `c` is printable; false for values above U+10FFFF.
KELP_API bool is_printable(char32_t c) noexcept;

}  // namespace kelp::unicode::printable

#include <kelp/detail/epilogue.hpp>
