// The instructions of one panic + catch_unwind round trip against one C++
// throw + catch, through 10 frames with a destructor each: the rows of
// bench/panic_bench.cpp without the benchmark library, so that callgrind can
// count a fixed number of round trips. tools/bench/panic_instructions.sh
// builds and runs it.
//
//   panic_instructions <mode> <round trips>
//   mode: kelp (KELP_PANIC), kelp_core_entry (kelp::panicking::panic),
//         kelp_value (a callable returning a value), cxx_exception,
//         cxx_exception_value
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "panic_frames.hpp"

namespace {

using panic_frames::Raise;

// Plain functions, not one template: callgrind's --toggle-collect pattern
// in panic_instructions.sh names them.
__attribute__((noinline)) void count_kelp(int n) {
  for (int i = 0; i < n; ++i)
    if (!panic_frames::kelp_round_trip<Raise::Macro>()) std::abort();
}

__attribute__((noinline)) void count_kelp_core_entry(int n) {
  for (int i = 0; i < n; ++i)
    if (!panic_frames::kelp_round_trip<Raise::CoreEntry>()) std::abort();
}

__attribute__((noinline)) void count_kelp_value(int n) {
  for (int i = 0; i < n; ++i)
    if (!panic_frames::kelp_value_round_trip()) std::abort();
}

__attribute__((noinline)) void count_cxx(int n) {
  for (int i = 0; i < n; ++i)
    if (!panic_frames::cxx_round_trip()) std::abort();
}

__attribute__((noinline)) void count_cxx_value(int n) {
  for (int i = 0; i < n; ++i) {
    int value;
    if (!panic_frames::cxx_value_round_trip(value) || value != 0) std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int n = std::atoi(argv[2]);
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  void (*loop)(int) = nullptr;
  if (std::strcmp(argv[1], "kelp") == 0) loop = &count_kelp;
  if (std::strcmp(argv[1], "kelp_core_entry") == 0) loop = &count_kelp_core_entry;
  if (std::strcmp(argv[1], "kelp_value") == 0) loop = &count_kelp_value;
  if (std::strcmp(argv[1], "cxx_exception") == 0) loop = &count_cxx;
  if (std::strcmp(argv[1], "cxx_exception_value") == 0) loop = &count_cxx_value;
  if (loop == nullptr) return 2;
  // The first round trip of each kind does one-time work (the terminate
  // handler, the resident segments): run it, then the counted ones.
  loop(1);
  loop(n);
  std::printf("%d\n", panic_frames::sink);
  return 0;
}
