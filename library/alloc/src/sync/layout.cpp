/*
 * Derives the layout of a counted block from its value's layout, passing on the caller's location.
 */
#include <kelp/sync/layout.hpp>

#include "../alloc/counted_box_layout.hpp"

namespace kelp::sync {

alloc::Layout arcinner_layout_for_value_layout(alloc::Layout value) {
  return alloc::detail::counted_box_layout(value, panic::Location::caller());
}

}  // namespace kelp::sync
