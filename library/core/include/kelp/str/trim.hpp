// Trimming whitespace (kelp::char_::is_whitespace) from the ends of text.
//
//   kelp::str::trim("\u3000 hi\n");         // "hi"
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/str/str.hpp>

namespace kelp::str {

// Without leading and trailing whitespace.
KELP_API Str trim(Str text) noexcept;
// Without leading whitespace.
KELP_API Str trim_start(Str text) noexcept;
// Without trailing whitespace.
KELP_API Str trim_end(Str text) noexcept;

}  // namespace kelp::str

#include <kelp/detail/epilogue.hpp>
