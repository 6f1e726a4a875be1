// expect: failed_to_slice_string
#include <kelp/str/str.hpp>

// é occupies bytes 1 and 2, so offset 2 splits it.
constexpr kelp::Str s = kelp::Str("héllo").slice(2, 3);
