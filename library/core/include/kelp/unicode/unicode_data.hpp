// Unicode 17.0.0 character properties, searched in compact generated tables.
//
//   kelp::unicode::unicode_data::alphabetic::lookup_slow(U'é');   // true
//   kelp::unicode::unicode_data::grapheme_extend::lookup_slow(0x301);  // true
//
// The tables hold no ASCII members: every function answers false below
// U+0080, and callers test ASCII themselves (the inline character tests of
// <kelp/char_/properties.hpp> do). Values above U+10FFFF answer false.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>

namespace kelp::unicode::unicode_data {

// The Unicode version the tables were generated from: {17, 0, 0}.
struct UnicodeVersion {
  unsigned major, minor, micro;
};
KELP_API UnicodeVersion unicode_version() noexcept;

// The Alphabetic property.
namespace alphabetic {
KELP_API bool lookup_slow(char32_t c) noexcept;
}
// The Case_Ignorable property.
namespace case_ignorable {
KELP_API bool lookup_slow(char32_t c) noexcept;
}
// The Grapheme_Extend property.
namespace grapheme_extend {
KELP_API bool lookup_slow(char32_t c) noexcept;
}
// Numeric: general category Nd, Nl or No.
namespace n {
KELP_API bool lookup_slow(char32_t c) noexcept;
}
// Titlecase letter: general category Lt.
namespace lt {
KELP_API bool lookup_slow(char32_t c) noexcept;
}
// The Lowercase property; false below U+00AA.
namespace lowercase {
KELP_API bool lookup(char32_t c) noexcept;
}
// The Uppercase property; false below U+00C0.
namespace uppercase {
KELP_API bool lookup(char32_t c) noexcept;
}

}  // namespace kelp::unicode::unicode_data

#include <kelp/detail/epilogue.hpp>
