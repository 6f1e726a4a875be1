// expect: format_string_has_an_unmatched_closing_brace
#include "snippet.hpp"

// A literal closing brace has to be doubled, as in a}}.
void f() { (void)kelp::format(FMT("a}")); }
