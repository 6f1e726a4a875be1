// Thread-local destructors. The library's own thread-locals are constinit
// and trivially destructible; the ones that own something register a
// destructor here when they are first used, and the destructor runs when the
// thread exits.
//
//   constinit thread_local Slot slot;   // with its state byte
//   kelp::sys::thread_local_::destructors::linux_like::register_(&slot, &drop_slot);
//
// register_ hands the pair to the C library's __cxa_thread_atexit_impl when
// it has one (found once with dlsym); otherwise it keeps it in this thread's
// fallback list, which the destructor of a pthread key runs at thread exit,
// last registered first (destructors registered meanwhile run too). The
// same key destructor releases the thread's current handle.
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

namespace kelp::sys::thread_local_ {

using Dtor = void (*)(void* data);

namespace destructors::linux_like {
void register_(void* data, Dtor destructor);
}  // namespace destructors::linux_like

namespace guard::key {
// Makes sure this thread's exit runs the fallback list and releases the
// current handle.
void enable();
}  // namespace guard::key

namespace testing {
// Test hook: true makes register_ behave as if the C library had no
// __cxa_thread_atexit_impl; false looks it up again.
void force_fallback_list(bool on) noexcept;
}  // namespace testing

// The state byte of a library thread-local that owns something.
enum class LocalState : std::uint8_t { Unused = 0, Alive = 1, Destroyed = 2 };

}  // namespace kelp::sys::thread_local_

#include <kelp/detail/epilogue.hpp>
