// expect: needs a callable that returns a Result with the same error type
#include <kelp/result/result.hpp>

kelp::Result<int, char> step(int v) { return v; }
int main() {
  kelp::Result<int, int> r = 1;
  (void)r.and_then(step);  // or_else changes the error type; and_then keeps it
}
