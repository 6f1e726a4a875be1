// kelp::panic::PanicInfo: what a panic hands to the panic handler.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::panic {

class PanicInfo {
 public:
  constexpr PanicInfo(const fmt::Arguments& message, const Location& location, bool unwind_allowed,
                      bool suppress_backtrace) noexcept
      : message_(&message),
        location_(&location),
        unwind_allowed_(unwind_allowed),
        suppress_backtrace_(suppress_backtrace) {}

  const fmt::Arguments& message() const noexcept { return *message_; }
  const Location& location() const noexcept { return *location_; }
  bool can_unwind() const noexcept { return unwind_allowed_; }
  bool suppress_backtrace() const noexcept { return suppress_backtrace_; }

 private:
  const fmt::Arguments* message_;
  const Location* location_;
  bool unwind_allowed_;
  bool suppress_backtrace_;
};

}  // namespace kelp::panic

// The one panic handler; every core panic entry point ends here.
extern "C" [[noreturn]] KELP_API void kelp_begin_unwind(const kelp::panic::PanicInfo* info);

#include <kelp/detail/epilogue.hpp>
