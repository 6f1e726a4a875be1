// Making a path absolute against the working directory.
#include <kelp/path/path.hpp>
#include <kelp/sys/os.hpp>

namespace kelp::path {

io::Result<PathBuf> absolute(Path path) {
  Path rest = path;
  if (auto stripped = path.strip_prefix("."); stripped.is_ok()) rest = stripped.value_unchecked();

  PathBuf out;
  Components components = rest.components();
  if (rest.is_absolute()) {
    // POSIX leaves a leading "//" to the implementation, so it is kept;
    // three or more slashes mean "/".
    const std::string_view bytes = rest.as_string_view();
    if (bytes.size() >= 2 && bytes[1] == '/' && (bytes.size() == 2 || bytes[2] != '/')) {
      out.as_mut_os_string().push("//");
      (void)components.next();  // the root, already written
    }
  } else {
    KELP_TRY(PathBuf cwd, sys::os::getcwd());
    out = std::move(cwd);
  }
  for (Option<Component> c = components.next(); c.is_some(); c = components.next()) out.push(*c);
  if (path.has_trailing_sep() && !out.is_empty() && !out.has_trailing_sep()) out.as_mut_os_string().push("/");
  return out;
}

}  // namespace kelp::path
