// expect: format_string_uses_more_arguments_than_given
#include "snippet.hpp"

// Index 3 needs four arguments; only argument 0 is given.
void f() { (void)kelp::format(FMT("{3}"), 1); }
