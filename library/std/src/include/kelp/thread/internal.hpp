// The per-thread slots behind kelp::thread::current() and the hooks the
// spawn trampoline and the thread-exit machinery use.
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/thread/thread.hpp>

// Library thread-locals: constinit, trivially destructible, initial-exec.
#define KELP_THREAD_LOCAL constinit thread_local __attribute__((tls_model("initial-exec")))

namespace kelp::thread::current_::detail {

// CURRENT's values below the raw form of a handle.
inline constexpr std::uintptr_t NONE = 0;
inline constexpr std::uintptr_t BUSY = 1;
inline constexpr std::uintptr_t DESTROYED = 2;

// The start of a spawned thread: makes `handle` the current thread (aborts
// when a handle or another id is already set).
void set_current_for_spawn(Thread handle) noexcept;
// At thread exit, after the fallback destructors: marks CURRENT destroyed
// and releases its handle (a slot holding NONE or BUSY is left alone).
void release_current_at_exit() noexcept;
// The raw slot value, for tests.
std::uintptr_t current_slot_for_testing() noexcept;

}  // namespace kelp::thread::current_::detail

namespace kelp::thread::detail {
// Test hook: sets the id counter (the last id given out).
void set_thread_id_counter_for_testing(std::uint64_t last) noexcept;
}  // namespace kelp::thread::detail

#include <kelp/detail/epilogue.hpp>
