// flags: -Werror=dangling
// expect: compiles
// The control: views of owners that outlive them draw no warning.
#include <filesystem>
#include <kelp/ffi/os_str.hpp>
#include <kelp/path/path.hpp>
#include <kelp/path/std_filesystem.hpp>
#include <kelp/string/string.hpp>

std::size_t f() {
  const std::filesystem::path std_path = std::filesystem::current_path() / "x";
  const kelp::Path p = kelp::path::from_std_path(std_path);
  const kelp::String owner = kelp::String::from("named");
  const kelp::Str s = owner;
  const kelp::PathBuf buf = p.to_path_buf();
  const kelp::Path q = buf;
  const kelp::ffi::OsString os = kelp::ffi::OsString::from(s);
  const kelp::ffi::OsStr o = os;
  return p.len() + s.len() + q.len() + o.len();
}
