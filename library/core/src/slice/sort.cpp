// The panics of the slice sorts, out of line so that each instantiation of
// the sort templates carries one call.
#include <kelp/panicking.hpp>
#include <kelp/slice/sorting/shared.hpp>

namespace kelp::slice::sorting {

void panic_on_ord_violation(const panic::Location& loc) {
  panicking::panic("user-provided comparison function does not correctly implement a total order", loc);
}

void panic_mid_past_len(const panic::Location& loc) { panicking::panic("mid > len", loc); }

}  // namespace kelp::slice::sorting
