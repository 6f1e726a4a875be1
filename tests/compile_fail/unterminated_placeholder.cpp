// expect: format_string_has_an_unterminated_placeholder
#include "snippet.hpp"

// The string ends inside the placeholder; a literal brace is {{.
void f() { (void)kelp::format(FMT("{")); }
