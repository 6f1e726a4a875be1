// The futex word every blocking primitive of the library sleeps on, and the
// two wake calls: futex_wake wakes one thread sleeping on the word and says
// whether it woke one; futex_wake_all wakes every sleeper. Both are the
// FUTEX_WAKE operation on a process-private word. (Sleeping, futex_wait, is
// expanded inside the library's slow paths and is not part of this header.)
// Their public names are in kelp::sync::futex: under -std=gnu++20 `unix` is
// a macro.
//
//   kelp::sync::futex::Futex word{0};
//   word.store(1, kelp::detail::MemoryOrder::Release);
//   bool woke = kelp::sync::futex::futex_wake(&word);   // false: nobody sleeps
//   kelp::sync::futex::futex_wake_all(&word);
//   (void)woke;
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>

namespace kelp::sys::pal::unix::futex {

// The value the kernel compares and sleeps on.
using Primitive = std::uint32_t;
// A 32-bit atomic word the kernel can sleep on: same size, alignment and
// representation as its value.
using Futex = kelp::detail::Atomic<Primitive>;

static_assert(sizeof(Futex) == 4 && alignof(Futex) == 4);

// Wakes one thread sleeping on `word`; true when the kernel reports that it
// woke one.
KELP_API bool futex_wake(const Futex* word) noexcept;
// Wakes every thread sleeping on `word`.
KELP_API void futex_wake_all(const Futex* word) noexcept;

}  // namespace kelp::sys::pal::unix::futex

namespace kelp::sync::futex {
using sys::pal::unix::futex::Futex;
using sys::pal::unix::futex::futex_wake;
using sys::pal::unix::futex::futex_wake_all;
using sys::pal::unix::futex::Primitive;
}  // namespace kelp::sync::futex

#include <kelp/detail/epilogue.hpp>
