// expect: format_width_or_precision_argument_must_be_an_integer
#include "snippet.hpp"

// `1$` takes the width from argument 1, here a text.
void f() { (void)kelp::format(FMT("{:1$}"), 1, "w"); }
