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

#include <kelp/panic/panic.hpp>
#include <kelp/panicking.hpp>

namespace {

int sink = 0;

struct Guard {
  int* p;
  ~Guard() {
    asm volatile("" ::: "memory");
    *p += 1;
  }
};

enum class Raise { Macro, CoreEntry, Throw };

template <Raise How>
__attribute__((noinline)) void descend(int depth) {
  Guard g{&sink};
  if (depth <= 0) {
    if constexpr (How == Raise::Macro)
      KELP_PANIC("unwind");
    else if constexpr (How == Raise::CoreEntry)
      kelp::panicking::panic("unwind");
    else
      throw 1;
  }
  if (depth > 0) descend<How>(depth - 1);
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void count_kelp(int n) {
  for (int i = 0; i < n; ++i)
    if (!kelp::panic::catch_unwind([] { descend<Raise::Macro>(9); }).is_err()) std::abort();
}

__attribute__((noinline)) void count_kelp_core_entry(int n) {
  for (int i = 0; i < n; ++i)
    if (!kelp::panic::catch_unwind([] { descend<Raise::CoreEntry>(9); }).is_err()) std::abort();
}

__attribute__((noinline)) void count_kelp_value(int n) {
  for (int i = 0; i < n; ++i) {
    auto r = kelp::panic::catch_unwind([] {
      descend<Raise::Macro>(9);
      return sink;
    });
    if (!r.is_err()) std::abort();
  }
}

__attribute__((noinline)) void count_cxx(int n) {
  for (int i = 0; i < n; ++i) {
    bool caught = false;
    try {
      descend<Raise::Throw>(9);
    } catch (int) {
      caught = true;
    }
    if (!caught) std::abort();
  }
}

__attribute__((noinline)) void count_cxx_value(int n) {
  for (int i = 0; i < n; ++i) {
    int value = 0;
    bool caught = false;
    try {
      descend<Raise::Throw>(9);
      value = sink;
    } catch (int) {
      caught = true;
    }
    if (!caught || value != 0) std::abort();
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
  std::printf("%d\n", sink);
  return 0;
}
