// kelp::fs::OpenOptions: how a file is to be opened, set option by option.
//
//   auto f = kelp::fs::OpenOptions().read(true).write(true).create(true).open("data.bin");
//   auto log = kelp::fs::OpenOptions().append(true).create(true).mode(0600).open("app.log");
//
// Every option starts false; the mode of a created file starts as 0o666
// (before the umask). Options that cannot work together (no access at all,
// creating or truncating without write access, truncating in append mode)
// are refused with an InvalidInput error before any system call. The
// descriptor is always close-on-exec.
#pragma once
#include <kelp/detail/prologue.hpp>

// The class itself, then File, which open() returns and whose options()
// needs the complete OpenOptions.
#include <kelp/fs/detail/open_options_class.hpp>
#include <kelp/fs/file.hpp>

#include <kelp/detail/epilogue.hpp>
