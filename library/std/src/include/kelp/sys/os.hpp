// kelp::sys::os: process-wide facts the operating system keeps for us.
//
//   KELP_TRY(kelp::PathBuf cwd, kelp::sys::os::getcwd());
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/io/error.hpp>
#include <kelp/path/path.hpp>

namespace kelp::sys::os {

// The current working directory. The buffer starts at 512 bytes and doubles
// while the kernel answers ERANGE; any other failure is the OS error (for
// example ENOENT when the directory was removed).
KELP_API io::Result<path::PathBuf> getcwd();

}  // namespace kelp::sys::os

#include <kelp/detail/epilogue.hpp>
