// expect: format_string_has_an_invalid_format_spec
#include "snippet.hpp"

// A dot must introduce a precision, as in {:.3} or {:.1$}.
void f() { (void)kelp::format(FMT("{:.}"), 1); }
