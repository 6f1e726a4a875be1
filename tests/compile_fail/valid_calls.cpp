// expect: compiles
// The control: each shape the other snippets get wrong, written right, so a
// broken harness or include path cannot pass them all by failing everything.
#include "snippet.hpp"

void f() {
  (void)kelp::format(FMT("a}}{{"));
  (void)kelp::format(FMT("{} {}"), 1, 2);
  (void)kelp::format(FMT("{0} {0:x}"), 7);
  (void)kelp::format(FMT("{:1$}"), 1, 5);
  (void)kelp::format(FMT("{:.1$}"), "w", 3);
  (void)kelp::format(FMT("{:x}"), 255);
  (void)kelp::format(FMT("{}"), kelp::Str("a"));
  (void)kelp::format(FMT("{:65535}"), 1);
  (void)kelp::format(FMT("\u00e9{}"), 1);
}
