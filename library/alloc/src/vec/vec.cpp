/*
 * Reports out-of-range vector positions by panicking with the index, the length and the location
 * given. Insertion allows index == len, which appends.
 */
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::vec::detail {

void insert_out_of_bounds(std::size_t index, std::size_t len, const panic::Location& loc) {
  using namespace kelp::literals;
  panicking::panic_fmt(format_args("insertion index (is {}) should be <= len (is {})"_f, index, len), loc);
}

void remove_out_of_bounds(std::size_t index, std::size_t len, const panic::Location& loc) {
  using namespace kelp::literals;
  // Strictly below, since index len names no element; an empty vector therefore has no valid
  // removal index.
  panicking::panic_fmt(format_args("removal index (is {}) should be < len (is {})"_f, index, len), loc);
}

}  // namespace kelp::vec::detail
