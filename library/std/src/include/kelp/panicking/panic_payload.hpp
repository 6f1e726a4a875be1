// The payload of a panic being raised, as the panic handler hands it to the
// unwinder: the interface between kelp::panicking (the hook) and the
// exception object of library/panic_unwind.
//
//   class MyPayload final : public kelp::panicking::PanicPayload { ... };
//   std::uint32_t code = __kelp_start_panic(&payload);   // returns only on failure
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <unwind.h>

#include <cstdint>

#include <kelp/fmt/write.hpp>
#include <kelp/panic/payload.hpp>

namespace kelp::panicking {

class PanicPayload {
 public:
  // Moves the value out as an owned payload; the payload is empty after.
  virtual panic::Payload take_box() = 0;
  // Borrows the value.
  virtual panic::AnyRef get() = 0;
  // The message as a static string, when there is one.
  virtual Option<Str> as_str() { return None; }
  // Display.
  virtual fmt::Result fmt(fmt::Write& w) = 0;

 protected:
  ~PanicPayload() = default;
};

// An owned value crossing the C boundary: object and operations.
struct RawPayload {
  void* data;
  const panic::PayloadVTable* vtable;
};

}  // namespace kelp::panicking

namespace kelp::panicking {
// The exception object carrying `payload->take_box()`, ready for
// _Unwind_RaiseException (allocation failure drops the value and aborts).
// The panic handler raises it from its own frame: a frame between the raise
// and the catch is walked in both phases of the unwinding.
_Unwind_Exception* new_panic_exception(PanicPayload* payload);
}  // namespace kelp::panicking

// Raises the unwinding exception carrying `payload->take_box()`; returns the
// unwinder's code only when raising failed.
extern "C" KELP_API std::uint32_t __kelp_start_panic(kelp::panicking::PanicPayload* payload);
// Takes the payload out of a caught exception (and frees the exception);
// aborts for an exception this library did not raise.
extern "C" KELP_API kelp::panicking::RawPayload __kelp_panic_cleanup(void* exception);
// The two fatal ends of a panic exception handled by another runtime.
extern "C" [[noreturn]] KELP_API void __kelp_drop_panic() noexcept;
extern "C" [[noreturn]] KELP_API void __kelp_foreign_exception() noexcept;
// Raises the exception; the fatal error "failed to initiate panic" when the
// unwinder refuses.
extern "C" [[noreturn]] KELP_API void kelp_panic(kelp::panicking::PanicPayload* payload);
// process::abort().
extern "C" [[noreturn]] KELP_API void __kelp_abort();

namespace kelp::panicking {
// Counts the panic, runs the hook, then raises (or aborts: a panic that may
// not unwind, a panic in the hook, the always-abort flag).
[[noreturn]] void panic_with_hook(PanicPayload& payload, const panic::Location& location, bool can_unwind,
                                  bool suppress_backtrace);
}  // namespace kelp::panicking

#include <kelp/detail/epilogue.hpp>
