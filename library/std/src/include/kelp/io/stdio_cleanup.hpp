// The exit hand-off of standard output, for the runtime's exit path: flushes
// what standard output holds and switches it to unbuffered. Safe to call
// more than once and from a process whose main never went through the
// runtime's start (standard output registers it with atexit itself when it
// is first used).
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

namespace kelp::io::stdio {
void cleanup();
}  // namespace kelp::io::stdio

#include <kelp/detail/epilogue.hpp>
