// The panics of the B-tree map, out of line for every instantiation.
#include <kelp/collections/btree/map.hpp>
#include <kelp/panicking.hpp>

namespace kelp::collections::btree::map::detail {

void range_start_after_end(const panic::Location& loc) {
  panicking::panic("range start is greater than range end in BTreeMap", loc);
}

void entry_kind_mismatch(bool wanted_occupied, const panic::Location& loc) {
  panicking::panic(wanted_occupied ? Str("called `Entry::occupied()` on a vacant entry")
                                   : Str("called `Entry::vacant()` on an occupied entry"),
                   loc);
}

}  // namespace kelp::collections::btree::map::detail
