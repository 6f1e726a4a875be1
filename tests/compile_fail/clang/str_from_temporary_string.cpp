// flags: -Werror=dangling
// expect: object backing the pointer will be destroyed at the end of the full-expression
// A Str views the bytes of the String it is made from.
#include <kelp/string/string.hpp>

std::size_t f() {
  kelp::Str s = kelp::String::from("temporary");
  return s.len();
}
