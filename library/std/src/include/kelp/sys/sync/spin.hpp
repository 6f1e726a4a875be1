// The bounded spin of the locks' slow paths: load the word, and while
// `keep_spinning(value)` holds pause and load again, at most 100 times (100
// pauses, 101 loads). Returns the last value loaded.
//
//   Primitive s = spin(futex, [](Primitive v) { return v == LOCKED; });
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/detail/atomic.hpp>

#include <kelp/sys/pal/unix/futex.hpp>

namespace kelp::sys::sync {

inline constexpr int SPIN_LIMIT = 100;

template <typename F>
inline pal::unix::futex::Primitive spin(const pal::unix::futex::Futex& word, F keep_spinning) noexcept {
  pal::unix::futex::Primitive v = word.load(kelp::detail::MemoryOrder::Relaxed);
  for (int i = 0; i < SPIN_LIMIT && keep_spinning(v); ++i) {
    __builtin_ia32_pause();
    v = word.load(kelp::detail::MemoryOrder::Relaxed);
  }
  return v;
}

}  // namespace kelp::sys::sync

#include <kelp/detail/epilogue.hpp>
