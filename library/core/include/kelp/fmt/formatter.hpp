// kelp::fmt::Formatter: a sink plus the options of the placeholder being
// rendered. Rendering functions receive one and write through it:
//
//   struct Point { int x, y; };
//   kelp::fmt::Result fmt(const Point& p, kelp::fmt::Formatter& f) {
//     return f.write_fmt(kelp::format_args("({}, {})", p.x, p.y).args());
//   }
// (example: not a function body)
//
// `pad` applies the string rules (fill, alignment, width, precision in
// characters); `pad_integral` the number rules (sign, `#` prefix, `0`).
#pragma once
#include <kelp/detail/prologue.hpp>

// The class itself, then the Debug builders its debug_* members return
// (which bring Debug of the text types, characters and bool): every user of
// a Formatter gets them.
#include <kelp/fmt/detail/formatter_class.hpp>
#include <kelp/fmt/builders.hpp>

#include <kelp/detail/epilogue.hpp>
