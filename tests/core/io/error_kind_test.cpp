// io::ErrorKind: the stable values, the names Debug prints and the texts
// Display prints.
#include <gtest/gtest.h>

#include <kelp/fmt/format.hpp>
#include <kelp/io/error_kind.hpp>

#include <string>

namespace {

using kelp::io::ErrorKind;

// Makes a std::string so that results compare with, and print beside, plain C strings in gtest.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

// One row ties a kind to its number, its Debug name and its Display text.
struct KindCase {
  ErrorKind kind;
  int value;
  const char* name;
  const char* text;
};

// Numbers are written out rather than taken from the position, so moving an enumerator fails the
// test instead of quietly changing a stable value. Rows run from 0 to 41 without a gap.
constexpr KindCase KINDS[] = {
    {ErrorKind::NotFound, 0, "NotFound", "entity not found"},
    {ErrorKind::PermissionDenied, 1, "PermissionDenied", "permission denied"},
    {ErrorKind::ConnectionRefused, 2, "ConnectionRefused", "connection refused"},
    {ErrorKind::ConnectionReset, 3, "ConnectionReset", "connection reset"},
    {ErrorKind::HostUnreachable, 4, "HostUnreachable", "host unreachable"},
    {ErrorKind::NetworkUnreachable, 5, "NetworkUnreachable", "network unreachable"},
    {ErrorKind::ConnectionAborted, 6, "ConnectionAborted", "connection aborted"},
    {ErrorKind::NotConnected, 7, "NotConnected", "not connected"},
    {ErrorKind::AddrInUse, 8, "AddrInUse", "address in use"},
    {ErrorKind::AddrNotAvailable, 9, "AddrNotAvailable", "address not available"},
    {ErrorKind::NetworkDown, 10, "NetworkDown", "network down"},
    {ErrorKind::BrokenPipe, 11, "BrokenPipe", "broken pipe"},
    {ErrorKind::AlreadyExists, 12, "AlreadyExists", "entity already exists"},
    {ErrorKind::WouldBlock, 13, "WouldBlock", "operation would block"},
    {ErrorKind::NotADirectory, 14, "NotADirectory", "not a directory"},
    {ErrorKind::IsADirectory, 15, "IsADirectory", "is a directory"},
    {ErrorKind::DirectoryNotEmpty, 16, "DirectoryNotEmpty", "directory not empty"},
    {ErrorKind::ReadOnlyFilesystem, 17, "ReadOnlyFilesystem", "read-only filesystem or storage medium"},
    {ErrorKind::FilesystemLoop, 18, "FilesystemLoop", "filesystem loop or indirection limit (e.g. symlink loop)"},
    {ErrorKind::StaleNetworkFileHandle, 19, "StaleNetworkFileHandle", "stale network file handle"},
    {ErrorKind::InvalidInput, 20, "InvalidInput", "invalid input parameter"},
    {ErrorKind::InvalidData, 21, "InvalidData", "invalid data"},
    {ErrorKind::TimedOut, 22, "TimedOut", "timed out"},
    {ErrorKind::WriteZero, 23, "WriteZero", "write zero"},
    {ErrorKind::StorageFull, 24, "StorageFull", "no storage space"},
    {ErrorKind::NotSeekable, 25, "NotSeekable", "seek on unseekable file"},
    {ErrorKind::QuotaExceeded, 26, "QuotaExceeded", "quota exceeded"},
    {ErrorKind::FileTooLarge, 27, "FileTooLarge", "file too large"},
    {ErrorKind::ResourceBusy, 28, "ResourceBusy", "resource busy"},
    {ErrorKind::ExecutableFileBusy, 29, "ExecutableFileBusy", "executable file busy"},
    {ErrorKind::Deadlock, 30, "Deadlock", "deadlock"},
    {ErrorKind::CrossesDevices, 31, "CrossesDevices", "cross-device link or rename"},
    {ErrorKind::TooManyLinks, 32, "TooManyLinks", "too many links"},
    {ErrorKind::InvalidFilename, 33, "InvalidFilename", "invalid filename"},
    {ErrorKind::ArgumentListTooLong, 34, "ArgumentListTooLong", "argument list too long"},
    {ErrorKind::Interrupted, 35, "Interrupted", "operation interrupted"},
    {ErrorKind::Unsupported, 36, "Unsupported", "unsupported"},
    {ErrorKind::UnexpectedEof, 37, "UnexpectedEof", "unexpected end of file"},
    {ErrorKind::OutOfMemory, 38, "OutOfMemory", "out of memory"},
    {ErrorKind::InProgress, 39, "InProgress", "in progress"},
    {ErrorKind::Other, 40, "Other", "other error"},
    {ErrorKind::Uncategorized, 41, "Uncategorized", "uncategorized error"},
};
// A kind added together with a higher ERROR_KIND_COUNT stops the build here until it has a row.
static_assert(std::size(KINDS) == kelp::io::ERROR_KIND_COUNT);
// One byte holds all 42 kinds and leaves space for the out-of-range 200 used below.
static_assert(sizeof(ErrorKind) == 1);

TEST(ErrorKind, ValuesNamesAndTexts) {
  for (const KindCase& c : KINDS) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.kind), c.value);
    // The name and the text are each read two ways, through the formatter and through the plain
    // functions, so the two cannot drift apart.
    EXPECT_EQ(S(kelp::format("{:?}", c.kind)), c.name);
    EXPECT_EQ(S(kelp::format("{}", c.kind)), c.text);
    EXPECT_EQ(kelp::io::name(c.kind), kelp::Str::from_c_str_unchecked(c.name));
    EXPECT_EQ(kelp::io::as_str(c.kind), kelp::Str::from_c_str_unchecked(c.text));
  }
}

TEST(ErrorKind, DisplayIsPaddedLikeTextDebugIsNot) {
  // The 16 characters of the text in width 20 leave four spaces in front.
  EXPECT_EQ(S(kelp::format("[{:>20}]", ErrorKind::NotFound)), "[    entity not found]");
  // Precision cuts first, to "oper"; the eight columns left of the 12 are then split four and
  // four.
  EXPECT_EQ(S(kelp::format("[{:-^12.4}]", ErrorKind::WouldBlock)), "[----oper----]");
  // Like a field-less variant's Debug: the bare name.
  EXPECT_EQ(S(kelp::format("[{:>20?}]", ErrorKind::NotFound)), "[NotFound]");
}

TEST(ErrorKind, ValueOutsideTheEnumerationReadsAsUncategorized) {
  // A cast does not check for a matching enumerator, so this gives a number well past the last
  // one, 41.
  const auto bogus = static_cast<ErrorKind>(200);
  // Both functions must fall back to the same kind, with the name and text found in the last row
  // of KINDS.
  EXPECT_EQ(kelp::io::name(bogus), kelp::Str("Uncategorized"));
  EXPECT_EQ(kelp::io::as_str(bogus), kelp::Str("uncategorized error"));
}

}  // namespace
