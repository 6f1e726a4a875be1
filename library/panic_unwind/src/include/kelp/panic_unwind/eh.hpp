// The LSDA reader behind kelp_eh_personality, for the personality routine
// and its tests:
//
//   kelp::panic_unwind::eh::EHContext ctx{ip, func_start, 0, 0};
//   kelp::panic_unwind::eh::EHAction action;
//   if (!find_eh_action(lsda, ctx, action)) { /* malformed: phase-1 error */ }
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <unwind.h>

#include <cstdint>

#include <kelp/config.hpp>

// The personality routine every frame of a catch point names.
extern "C" KELP_API _Unwind_Reason_Code kelp_eh_personality(int version, _Unwind_Action actions,
                                                            std::uint64_t exception_class,
                                                            _Unwind_Exception* exception, _Unwind_Context* context);

namespace kelp::panic_unwind::eh {

// Where the unwinder stands in one frame.
struct EHContext {
  std::uint64_t ip;          // inside the call instruction
  std::uint64_t func_start;  // the region start
  std::uint64_t text_start;  // _Unwind_GetTextRelBase
  std::uint64_t data_start;  // _Unwind_GetDataRelBase
};

// What the call site at the instruction pointer asks for.
struct EHAction {
  enum Kind : std::uint8_t { None, Cleanup, Catch, Filter, Terminate };
  Kind kind;
  std::uint64_t landing_pad;
};

// Reads the LSDA (null: no LSDA, action None); false when it is malformed.
bool find_eh_action(const std::uint8_t* lsda, const EHContext& ctx, EHAction& action) noexcept;
// The personality's answer for `action` in the phase `actions` names
// (`found` false: the LSDA was malformed).
_Unwind_Reason_Code personality_result(const EHAction& action, bool found, int actions) noexcept;

}  // namespace kelp::panic_unwind::eh

namespace kelp::panic_unwind::imp {
// Whether an exception object was raised by this copy of the library.
bool is_own_exception(const void* exception) noexcept;
// "TIV\0KELP" as a little-endian number.
std::uint64_t exception_class() noexcept;
}  // namespace kelp::panic_unwind::imp

#include <kelp/detail/epilogue.hpp>
