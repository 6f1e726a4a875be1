// flags: -Werror=dangling
// expect: will be destroyed at the end of the full-expression
// A Path views the bytes of the std::filesystem::path it is made from.
#include <filesystem>
#include <kelp/path/path.hpp>
#include <kelp/path/std_filesystem.hpp>

std::size_t f() {
  kelp::Path p = kelp::path::from_std_path(std::filesystem::current_path() / "x");
  return p.len();
}
