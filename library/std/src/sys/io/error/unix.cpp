/*
 * Turns errno values into error kinds and into readable text. The kinds sit in a table built at
 * compile time and indexed by errno, while the text is fetched from the C library at each call.
 * display_os_error joins that text with the number.
 */
#include <errno.h>

#include <array>
#include <cstring>

#include <kelp/borrow/cow_str.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/io/error.hpp>
#include <kelp/panicking.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sys/io/error/unix.hpp>

// The XSI strerror_r; <string.h> declares only the GNU one under _GNU_SOURCE.
extern "C" int __xpg_strerror_r(int errnum, char* buf, std::size_t buflen) noexcept;

namespace kelp::io::detail {

namespace {

using K = ErrorKind;

constexpr std::array<std::uint8_t, ERRNO_KIND_COUNT> make_errno_kinds() {
  std::array<std::uint8_t, ERRNO_KIND_COUNT> t{};
  // The braces above fill the table with zeros, which would read as whatever kind has the value 0.
  // Numbers without an entry, such as EIO, must come out as Uncategorized instead.
  for (auto& k : t) k = static_cast<std::uint8_t>(K::Uncategorized);
  struct Entry {
    int errnum;
    K kind;
  };
  constexpr Entry entries[] = {
      {EPERM, K::PermissionDenied},      {ENOENT, K::NotFound},
      {EINTR, K::Interrupted},           {E2BIG, K::ArgumentListTooLong},
      {EAGAIN, K::WouldBlock},           {ENOMEM, K::OutOfMemory},
      {EACCES, K::PermissionDenied},     {EBUSY, K::ResourceBusy},
      {EEXIST, K::AlreadyExists},        {EXDEV, K::CrossesDevices},
      {ENOTDIR, K::NotADirectory},       {EISDIR, K::IsADirectory},
      {EINVAL, K::InvalidInput},         {ETXTBSY, K::ExecutableFileBusy},
      {EFBIG, K::FileTooLarge},          {ENOSPC, K::StorageFull},
      {ESPIPE, K::NotSeekable},          {EROFS, K::ReadOnlyFilesystem},
      {EMLINK, K::TooManyLinks},         {EPIPE, K::BrokenPipe},
      {EDEADLK, K::Deadlock},            {ENAMETOOLONG, K::InvalidFilename},
      {ENOSYS, K::Unsupported},          {ENOTEMPTY, K::DirectoryNotEmpty},
      {ELOOP, K::FilesystemLoop},        {EOPNOTSUPP, K::Unsupported},
      {EADDRINUSE, K::AddrInUse},        {EADDRNOTAVAIL, K::AddrNotAvailable},
      {ENETDOWN, K::NetworkDown},        {ENETUNREACH, K::NetworkUnreachable},
      {ECONNABORTED, K::ConnectionAborted}, {ECONNRESET, K::ConnectionReset},
      {ENOTCONN, K::NotConnected},       {ETIMEDOUT, K::TimedOut},
      {ECONNREFUSED, K::ConnectionRefused}, {EHOSTUNREACH, K::HostUnreachable},
      {EINPROGRESS, K::InProgress},      {ESTALE, K::StaleNetworkFileHandle},
      {EDQUOT, K::QuotaExceeded},
  };
  // Each errno is the index itself, so the order of the entries doesn't matter. A number beyond
  // the table would stop the build, because this runs in constant evaluation.
  for (const Entry& e : entries) t[static_cast<std::size_t>(e.errnum)] = static_cast<std::uint8_t>(e.kind);
  return t;
}

// The table names one of each pair of aliases, so their equality is what covers the other. EDQUOT
// is the largest number listed; a platform that numbers it differently fails here.
static_assert(EWOULDBLOCK == EAGAIN && ENOTSUP == EOPNOTSUPP && EDQUOT == 122);

}  // namespace

// Made at compile time: a read-only array of the shared object.
constinit const std::array<std::uint8_t, ERRNO_KIND_COUNT> ERRNO_KINDS = make_errno_kinds();

}  // namespace kelp::io::detail

namespace kelp::sys::io::error::unix {

using namespace kelp::literals;

kelp::io::ErrorKind decode_error_kind(std::int32_t errnum) noexcept { return kelp::io::detail::decode_errno(errnum); }

String error_string(std::int32_t errnum) {
  char buf[128];
  std::memset(buf, 0, sizeof buf);
  // Only a negative return panics. A positive one, such as EINVAL for an unknown number, passes,
  // and the text left in the buffer is used.
  if (__xpg_strerror_r(errnum, buf, sizeof buf) < 0) [[unlikely]]
    panicking::panic("strerror_r failure");
  const std::size_t len = ::strnlen(buf, sizeof buf);
  // A localised message need not be UTF-8, so bad bytes are replaced instead of causing an error.
  // The result must own its text, since `buf` ends with this call.
  return String::from_utf8_lossy({reinterpret_cast<const std::uint8_t*>(buf), len}).into_owned();
}

fmt::Result display_os_error(std::int32_t errnum, fmt::Formatter& f) {
  const String text = error_string(errnum);
  // For ENOENT in the C locale this gives: No such file or directory (os error 2).
  return kelp::format_to(f.sink(), "{} (os error {})"_f, text.as_str(), errnum);
}

}  // namespace kelp::sys::io::error::unix
