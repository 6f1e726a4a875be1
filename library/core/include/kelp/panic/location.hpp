// kelp::panic::Location: the file, line and column of the code that panicked.
//
//   void check(int i, kelp::panic::Location loc = kelp::panic::Location::caller());
//
// `caller()` used as a default argument captures the location of the call.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>

namespace kelp {
class Str;
}

namespace kelp::panic {

class Location {
 public:
  // `file` is `file_len` bytes of UTF-8 (a compiler's file name).
  constexpr Location(const char* file, std::size_t file_len, std::uint32_t line, std::uint32_t column) noexcept
      : file_(file), file_len_(file_len), line_(line), column_(column) {}
  // A NUL-terminated file name, or a Str.
  constexpr Location(const char* file, std::uint32_t line, std::uint32_t column) noexcept
      : Location(file, __builtin_strlen(file), line, column) {}
  template <class S>
    requires requires(const S& s) {
      s.data();
      s.len();
    }
  constexpr Location(const S& file, std::uint32_t line, std::uint32_t column) noexcept
      : Location(file.data(), file.len(), line, column) {}

#if KELP_HAS_STD_SOURCE_LOCATION
  // The location of the expression that calls this (as a default argument:
  // of the call that leaves the argument out).
  static constexpr Location caller(
      std::source_location here = std::source_location::current()) noexcept {
    return Location(here.file_name(), __builtin_strlen(here.file_name()), here.line(), here.column());
  }
#else
  static constexpr Location caller(const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE(),
                                   unsigned column = __builtin_COLUMN()) noexcept {
    return Location(file, __builtin_strlen(file), line, column);
  }
#endif

  // The file name. (A template so that this header needs no Str: calls
  // need <kelp/str/str.hpp>.)
  template <class S = Str>
  constexpr S file() const noexcept {
    return S::from_utf8_unchecked(file_, file_len_);
  }
  constexpr std::uint32_t line() const noexcept { return line_; }
  constexpr std::uint32_t column() const noexcept { return column_; }

 private:
  const char* file_;
  std::size_t file_len_;
  std::uint32_t line_;
  std::uint32_t column_;
};

static_assert(sizeof(Location) == 24);

}  // namespace kelp::panic

#include <kelp/detail/epilogue.hpp>
