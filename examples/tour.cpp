// A short tour of what kelpstd does so far.
#include <kelp/kelp.hpp>

#include <cstdio>

int main() {
  kelp::String s = kelp::format("{:>8}|{}|{:<5}|", "right", 42, true);
  std::fwrite(s.data(), 1, s.len(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
