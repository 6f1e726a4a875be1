// The process-wide state of the runtime start, for the library (process
// spawning reads the SIGPIPE choice; env::args the arguments) and tests.
//
//   if (kelp::sys::pal::unix::sigpipe_attribute_used()) { /* keep SIGPIPE */ }
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

namespace kelp::sys::pal::unix {
// Whether the program chose its SIGPIPE treatment (start attribute 1 to 3).
bool sigpipe_attribute_used() noexcept;
// sysconf(_SC_PAGESIZE), stored at start (0 before).
std::size_t page_size() noexcept;
// Makes descriptors 0, 1 and 2 open (on /dev/null when closed).
void sanitize_standard_fds() noexcept;
}  // namespace kelp::sys::pal::unix

namespace kelp::sys::args::unix::imp {
// What the load-time capture (and the start) stored.
std::intptr_t argc() noexcept;
const char* const* argv() noexcept;
// The start's own store of both.
void store(std::intptr_t argc, const char* const* argv) noexcept;
}  // namespace kelp::sys::args::unix::imp

namespace kelp::sys::exit {
// Lets one thread alone exit the process: returns on the first thread;
// the same thread again is a panic that cannot unwind; any other thread
// blocks forever.
void unique_thread_exit();
[[noreturn]] void exit(int code);
}  // namespace kelp::sys::exit

#include <kelp/detail/epilogue.hpp>
