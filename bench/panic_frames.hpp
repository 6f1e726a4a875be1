// The round trips that bench/panic_bench.cpp times and
// tools/bench/panic_instructions.cpp counts: a panic (or a C++ throw) raised
// 10 frames below its catch, each frame with a destructor. One copy, so the
// instruction counts are of the very frames the benchmark times. Each
// program includes it once; its names have internal linkage, as the frames
// of one file would (with external linkage the same round trips count about
// 4% more instructions on both sides).
#pragma once
#include <kelp/panic/panic.hpp>
#include <kelp/panicking.hpp>

namespace panic_frames {
namespace {

int sink = 0;

struct Guard {
  int* p;
  ~Guard() {
    asm volatile("" ::: "memory");
    *p += 1;
  }
};

// KELP_PANIC, the core layer's entry point (one frame more to unwind), or a
// throw of an int.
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

// Whether the panic was caught. The callable's last act is the call, so it
// leaves no frame of its own.
template <Raise How>
__attribute__((always_inline)) inline bool kelp_round_trip() {
  return kelp::panic::catch_unwind([] { descend<How>(9); }).is_err();
}

// The same with a callable that returns a value after the call (the catch
// point's thunk stores it, so its frame stays).
__attribute__((always_inline)) inline bool kelp_value_round_trip() {
  return kelp::panic::catch_unwind([] {
           descend<Raise::Macro>(9);
           return sink;
         })
      .is_err();
}

__attribute__((always_inline)) inline bool cxx_round_trip() {
  try {
    descend<Raise::Throw>(9);
  } catch (int) {
    return true;
  }
  return false;
}

// A try block that stores a value after the call, as the value row's
// callable does; `value` stays 0 when the throw is caught.
__attribute__((always_inline)) inline bool cxx_value_round_trip(int& value) {
  value = 0;
  try {
    descend<Raise::Throw>(9);
    value = sink;
  } catch (int) {
    return true;
  }
  return false;
}

}  // namespace
}  // namespace panic_frames
