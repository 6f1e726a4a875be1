// Interop of kelp::path::Path with std::filesystem::path, kept out of
// <kelp/path/path.hpp> so that code which never meets std::filesystem does
// not parse <filesystem>.
//
//   std::filesystem::path fp = std::filesystem::current_path();
//   kelp::Path p = kelp::path::from_std_path(fp);   // a view of fp's bytes
//   std::filesystem::path back = kelp::path::to_std_path(p.join("x"));
#pragma once
#include <kelp/detail/prologue.hpp>

#include <filesystem>
#include <string>
#include <string_view>

#include <kelp/config.hpp>
#include <kelp/path/path.hpp>

namespace kelp::path {

// A view of the native string of `p` (which is bytes here): it must not
// outlive `p`.
inline Path from_std_path(const std::filesystem::path& p KELP_LIFETIMEBOUND) noexcept {
  return Path(std::string_view(p.native()));
}

// A std::filesystem::path holding a copy of the bytes of `p`.
inline std::filesystem::path to_std_path(Path p) { return std::filesystem::path(std::string(p.as_string_view())); }

}  // namespace kelp::path

#include <kelp/detail/epilogue.hpp>
