/*
 * Turns an error kind into fixed text: a name for debug output and a description for display. Both
 * come from one constant table indexed by the kind's numeric value, through a single lookup that
 * also handles values outside the table. The two formatting callbacks take an untyped pointer to
 * the kind and differ in whether padding options apply.
 */
#include <kelp/io/error_kind.hpp>

namespace kelp::io {

namespace {

struct KindEntry {
  Str name;
  Str text;
};

// Indexed by the kind's value.
constexpr KindEntry KINDS[ERROR_KIND_COUNT] = {
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"HostUnreachable", "host unreachable"},
    {"NetworkUnreachable", "network unreachable"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"NetworkDown", "network down"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"NotADirectory", "not a directory"},
    {"IsADirectory", "is a directory"},
    {"DirectoryNotEmpty", "directory not empty"},
    {"ReadOnlyFilesystem", "read-only filesystem or storage medium"},
    {"FilesystemLoop", "filesystem loop or indirection limit (e.g. symlink loop)"},
    {"StaleNetworkFileHandle", "stale network file handle"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"StorageFull", "no storage space"},
    {"NotSeekable", "seek on unseekable file"},
    {"QuotaExceeded", "quota exceeded"},
    {"FileTooLarge", "file too large"},
    {"ResourceBusy", "resource busy"},
    {"ExecutableFileBusy", "executable file busy"},
    {"Deadlock", "deadlock"},
    {"CrossesDevices", "cross-device link or rename"},
    {"TooManyLinks", "too many links"},
    {"InvalidFilename", "invalid filename"},
    {"ArgumentListTooLong", "argument list too long"},
    {"Interrupted", "operation interrupted"},
    {"Unsupported", "unsupported"},
    {"UnexpectedEof", "unexpected end of file"},
    {"OutOfMemory", "out of memory"},
    {"InProgress", "in progress"},
    {"Other", "other error"},
    {"Uncategorized", "uncategorized error"},
};
// Ties the table size to the enum: Uncategorized must stay the last kind and ERROR_KIND_COUNT must
// grow with it. Rows carry no kind of their own, so a new one has to stand at its kind's position.
static_assert(static_cast<std::size_t>(ErrorKind::Uncategorized) + 1 == ERROR_KIND_COUNT);

// A value past the end gets the Uncategorized row, so callers always receive a valid reference,
// and one to static data.
const KindEntry& entry(ErrorKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return KINDS[index < ERROR_KIND_COUNT ? index : static_cast<std::size_t>(ErrorKind::Uncategorized)];
}

}  // namespace

Str as_str(ErrorKind kind) noexcept { return entry(kind).text; }
Str name(ErrorKind kind) noexcept { return entry(kind).name; }

namespace detail {

// Going through pad makes width and precision count: "timed out" has 9 characters, so width 12
// adds 3 fill characters, after the text by default.
fmt::Result display_error_kind(const void* value, fmt::Formatter& f) {
  return f.pad(as_str(*static_cast<const ErrorKind*>(value)));
}

// The name is written as it is, without the padding step used for display.
fmt::Result debug_error_kind(const void* value, fmt::Formatter& f) {
  return f.write_str(name(*static_cast<const ErrorKind*>(value)));
}

}  // namespace detail

}  // namespace kelp::io
