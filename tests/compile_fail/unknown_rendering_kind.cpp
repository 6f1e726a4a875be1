// expect: format_string_has_an_unknown_rendering_kind
#include "snippet.hpp"

// `q` is not a rendering kind, unlike x, e or ?.
void f() { (void)kelp::format(FMT("{:q}"), 1); }
