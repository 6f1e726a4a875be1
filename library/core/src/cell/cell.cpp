/*
 * Raises the panics for misused cells, with a fixed message each, reported at the location passed
 * in instead of here.
 */
#include <kelp/cell/lazy_cell.hpp>
#include <kelp/cell/once_cell.hpp>
#include <kelp/panicking.hpp>

namespace kelp::cell {

namespace once {
void panic_reentrant_init(const panic::Location& loc) { panicking::panic("reentrant init", loc); }
}  // namespace once

namespace lazy {
void panic_poisoned(const panic::Location& loc) {
  panicking::panic("LazyCell instance has previously been poisoned", loc);
}
}  // namespace lazy

}  // namespace kelp::cell
