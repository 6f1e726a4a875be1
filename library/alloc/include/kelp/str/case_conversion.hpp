// Case conversion of whole strings (Unicode 17.0.0 full mappings).
//
//   kelp::str::to_uppercase("straße");        // "STRASSE"
//   kelp::str::to_lowercase("ΌΣΟΣ");          // "όσος" (final sigma)
//   kelp::str::word_to_titlecase("hELLO");    // "Hello"
//
// Each returns a new String whose capacity starts at the input's length and
// grows when mappings lengthen the text.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/config.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>

namespace kelp::str {

// Every character lowercased; a capital sigma becomes final sigma at the end
// of a word (a cased letter before it, none after it, case-ignorable
// characters skipped on both sides), small sigma otherwise.
KELP_API String to_lowercase(Str s);

// Every character uppercased.
KELP_API String to_uppercase(Str s);

// `s` as one word: the characters before the first cased one are copied, that
// one is titlecased and every later one lowercased (with the final-sigma
// rule).
KELP_API String word_to_titlecase(Str s);

// The lowercase of the capital sigma at byte `i` of `s`: U+03C2 (final sigma)
// when a cased character precedes it and none follows it, skipping
// case-ignorable characters on both sides; U+03C3 otherwise.
KELP_API char32_t map_uppercase_sigma(Str s, std::size_t i) noexcept;

}  // namespace kelp::str

#include <kelp/detail/epilogue.hpp>
