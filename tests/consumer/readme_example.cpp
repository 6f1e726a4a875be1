/*
 * Formats three values into an owned string and prints "  kelp|0xff|+42".
 */
#include <cstdio>

#include <kelp/kelp.hpp>

int main() {
  kelp::String s = kelp::format("{:>6}|{:#x}|{:+}", "kelp", 255, 42);
  std::printf("%.*s\n", static_cast<int>(s.len()), s.data());
}
