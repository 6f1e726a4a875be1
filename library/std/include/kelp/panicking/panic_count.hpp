// The panic counts, and the question every lock guard asks when it is
// dropped: is this thread panicking? GLOBAL_PANIC_COUNT counts the panics in
// progress in all threads (bits 62..0) and carries the always-abort flag
// (bit 63, set in a forked child); each thread counts its own in thread-local
// storage. While no panic is in progress anywhere the answer costs one load
// of the global count and no thread-local access.
//
//   if (kelp::panicking::panicking()) {
//     // unwinding from a panic: a lock guard dropped now poisons its lock
//   }
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>

namespace kelp::panicking::panic_count {

inline constexpr std::uint64_t ALWAYS_ABORT_FLAG = std::uint64_t{1} << 63;

// Bit 63: always abort; bits 62..0: the panics in progress in all threads.
KELP_API extern kelp::detail::Atomic<std::uint64_t> GLOBAL_PANIC_COUNT;

// Whether this thread's own count is zero (the thread-local read).
KELP_API bool is_zero_slow_path() noexcept;

// Whether no panic is in progress on this thread.
inline bool count_is_zero() noexcept {
  if ((GLOBAL_PANIC_COUNT.load(kelp::detail::MemoryOrder::Relaxed) & ~ALWAYS_ABORT_FLAG) == 0) [[likely]]
    return true;
  return is_zero_slow_path();
}

}  // namespace kelp::panicking::panic_count

namespace kelp::panicking {

// Whether this thread is unwinding from a panic.
inline bool panicking() noexcept { return !panic_count::count_is_zero(); }

}  // namespace kelp::panicking

#include <kelp/detail/epilogue.hpp>
