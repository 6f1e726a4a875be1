// kelp::panic::Location: the file, line and column of the code that panicked.
//
//   void check(int i, kelp::panic::Location loc = kelp::panic::Location::caller());
//
// `caller()` used as a default argument captures the location of the call.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/str/str.hpp>

namespace kelp::panic {

class Location {
 public:
  constexpr Location(Str file, std::uint32_t line, std::uint32_t column) noexcept
      : file_(file), line_(line), column_(column) {}

#if KELP_HAS_STD_SOURCE_LOCATION
  // The location of the expression that calls this (as a default argument:
  // of the call that leaves the argument out).
  static constexpr Location caller(
      std::source_location here = std::source_location::current()) noexcept {
    return Location(Str::from_c_str_unchecked(here.file_name()), here.line(), here.column());
  }
#else
  static constexpr Location caller(const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE(),
                                   unsigned column = __builtin_COLUMN()) noexcept {
    return Location(Str::from_c_str_unchecked(file), line, column);
  }
#endif

  constexpr Str file() const noexcept { return file_; }
  constexpr std::uint32_t line() const noexcept { return line_; }
  constexpr std::uint32_t column() const noexcept { return column_; }

 private:
  Str file_;
  std::uint32_t line_;
  std::uint32_t column_;
};

static_assert(sizeof(Location) == 24);

}  // namespace kelp::panic

#include <kelp/detail/epilogue.hpp>
