// expect: format_argument_type_does_not_support_this_rendering_kind
#include "snippet.hpp"

// `x` is a hexadecimal form for integers; 1.5 is a double.
void f() { (void)kelp::format(FMT("{:x}"), 1.5); }
