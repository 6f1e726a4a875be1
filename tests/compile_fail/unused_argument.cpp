// expect: format_string_leaves_an_argument_unused
#include "snippet.hpp"

// The single {} takes argument 0, leaving the 2 without a placeholder.
void f() { (void)kelp::format(FMT("{}"), 1, 2); }
