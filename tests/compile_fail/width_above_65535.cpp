// expect: format_width_or_precision_is_above_65535
#include "snippet.hpp"

// One more than 65535, the largest width that is accepted.
void f() { (void)kelp::format(FMT("{:65536}"), 1); }
