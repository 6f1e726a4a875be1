/*
 * Out-of-line panics for out-of-range advances of I/O slices and buffer cursors; each receives the
 * location to report as a parameter, so the panic names the place passed in and not this code.
 */
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>

namespace kelp::io::detail {

using namespace kelp::literals;

void advance_slice_failed(const panic::Location& loc) {
  panicking::panic("advancing IoSlice beyond its length", loc);
}

void advance_slices_failed(const panic::Location& loc) {
  panicking::panic("advancing io slices beyond their length", loc);
}

void cursor_overflow(std::size_t n, std::size_t capacity, const panic::Location& loc) {
  panicking::panic_fmt(kelp::format_args("advancing a buffer cursor by {} past its capacity {}"_f, n, capacity),
                       loc);
}

}  // namespace kelp::io::detail
