// std: c++17
// expect: kelpstd needs C++20
// expect-errors: 2 (the #error, then the missing include that ends the compilation)
#include <kelp/kelp.hpp>

int main() { (void)kelp::format("{}", 1); }
