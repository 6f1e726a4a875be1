#include <kelp/num/try_from_int_error.hpp>

namespace kelp::num::detail {

fmt::Result display_try_from_int_error(const void*, fmt::Formatter& f) {
  return f.pad("out of range integral type conversion attempted");
}

// A tuple struct holding the unit value.
fmt::Result debug_try_from_int_error(const void*, fmt::Formatter& f) {
  if (f.alternate()) return f.write_str("TryFromIntError(\n    (),\n)");
  return f.write_str("TryFromIntError(())");
}

}  // namespace kelp::num::detail
