// expect: format_string_names_an_argument_by_name_use_a_position
#include "snippet.hpp"

// Arguments are chosen by position, as in {0}, never by name.
void f() { (void)kelp::format(FMT("{name}"), 1); }
