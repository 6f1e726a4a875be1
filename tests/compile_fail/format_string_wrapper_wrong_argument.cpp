// expect: format_argument_type_does_not_support_this_rendering_kind
#include "snippet.hpp"

// A wrapper's format string is checked against the wrapper's arguments where
// the wrapper is called.
template <class... Args>
kelp::String log(kelp::FormatString<Args...> f, Args&&... args) {
  return kelp::format(f, args...);
}

void f() { (void)log(FMT("{:x}"), "text"); }
