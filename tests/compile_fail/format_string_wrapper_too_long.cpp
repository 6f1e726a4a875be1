// expect: format_string_too_long_for_FormatString_use_the_f_literal
#include "snippet.hpp"

// More template bytes than kelp::FormatString holds (240); the `_f` form of
// the same literal is taken at any length. The literal is written without
// FMT so that both runs check the inline literal.
template <class... Args>
kelp::String log(kelp::FormatString<Args...> f, Args&&... args) {
  return kelp::format(f, args...);
}

#define Z100 "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"
void f() { (void)log(Z100 Z100 Z100 "{}", 1); }
