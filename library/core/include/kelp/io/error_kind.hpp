// kelp::io::ErrorKind: the closed list of reasons an I/O operation fails.
//
//   #include <kelp/io/error.hpp>
//   kelp::io::Error err = kelp::io::ErrorKind::NotFound;
//   if (err.kind() == kelp::io::ErrorKind::NotFound) std::puts("missing");
//   kelp::format("{}", kelp::io::ErrorKind::NotFound);     // "entity not found"
//   kelp::format("{:?}", kelp::io::ErrorKind::NotFound);   // "NotFound"
//
// One byte; the values are stable (0 to 41 in the order below). Display
// writes the kind's text (padded like any string), Debug its name.
// `Uncategorized` is what an error number without a better kind maps to;
// programs should not produce or match it, but it prints like the others.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::io {

enum class ErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};
static_assert(sizeof(ErrorKind) == 1);

// The number of kinds; every value below it is a kind.
inline constexpr std::size_t ERROR_KIND_COUNT = 42;

// The user-facing text of a kind ("entity not found"). A value outside the
// enumeration gives the text of Uncategorized.
KELP_API Str as_str(ErrorKind kind) noexcept;
// The kind's name as written in the source ("NotFound").
KELP_API Str name(ErrorKind kind) noexcept;

namespace detail {
KELP_API fmt::Result display_error_kind(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_error_kind(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::io

namespace kelp::fmt {
template <> struct Display<io::ErrorKind> { static constexpr RenderFn erased = &io::detail::display_error_kind; };
template <> struct Debug<io::ErrorKind> { static constexpr RenderFn erased = &io::detail::debug_error_kind; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
