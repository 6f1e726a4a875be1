// expect: format_string_is_not_valid_utf8
#include "snippet.hpp"

// The byte 0xFF cannot occur anywhere in valid UTF-8.
void f() { (void)kelp::format(FMT("\xff{}"), 1); }
