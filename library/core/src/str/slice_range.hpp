// The range checks every string slicing failure starts with.
#pragma once

#include <cstddef>

#include <kelp/panic/location.hpp>

namespace kelp::str::detail {

// Panics when `begin` or `end` lies past `len`, or `begin` is past `end`;
// returns otherwise.
void check_slice_range(std::size_t begin, std::size_t end, std::size_t len, const panic::Location& loc);

}  // namespace kelp::str::detail
