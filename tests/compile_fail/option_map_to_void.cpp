// expect: Option<T>::map needs a callable that returns a value
#include <kelp/option/option.hpp>

int main() {
  kelp::Option<int> o = 1;
  (void)o.map([](int) {});
}
