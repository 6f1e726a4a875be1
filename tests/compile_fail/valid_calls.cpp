// expect: compiles
// The control: each shape the other snippets get wrong, written right, so a
// broken harness or include path cannot pass them all by failing everything.
#include "snippet.hpp"

template <class... Args>
kelp::String log(kelp::FormatString<Args...> f, Args&&... args) {
  return kelp::format(f, args...);
}

#define P10 "{}{}{}{}{}{}{}{}{}{}"
#define Z100 "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"

void f() {
  (void)kelp::format(FMT("a}}{{"));
  (void)kelp::format(FMT("{} {}"), 1, 2);
  (void)kelp::format(FMT("{0} {0:x}"), 7);
  (void)kelp::format(FMT("{:1$}"), 1, 5);
  (void)kelp::format(FMT("{:.1$}"), "w", 3);
  (void)kelp::format(FMT("{:x}"), 255);
  (void)kelp::format(FMT("{} {:?} {:e} {:E} {:+010.3}"), 1.5, 2.5f, 3.5, 4.5f, -1.0);
  (void)kelp::format(FMT("{}"), kelp::Str("a"));
  (void)kelp::format(FMT("{:65535}"), 1);
  (void)kelp::format(FMT("\u00e9{}"), 1);
  (void)log(FMT("{:x}"), 255);
  (void)log(FMT(Z100 Z100 "{}"), 1);
  (void)kelp::format(FMT(P10 P10 P10 P10 P10 P10 P10 ""), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                     18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                     42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
                     66, 67, 68, 69);
}
