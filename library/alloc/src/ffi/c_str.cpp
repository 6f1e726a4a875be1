/*
 * Builds C string views by searching for the first NUL, and writes the messages for input that
 * fails. Both constructors hand the unchecked one a span that ends at that NUL; they differ in
 * whether bytes may follow it.
 */
#include <kelp/ffi/c_str.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>

namespace kelp::ffi::c_str {

Result<CStr, FromBytesWithNulError> CStr::from_bytes_with_nul(std::span<const std::uint8_t> bytes) noexcept {
  auto nul = slice::memchr::memchr(0, bytes);
  // Empty input is refused here too, since it holds no NUL.
  if (nul.is_none()) return Err(FromBytesWithNulError::not_nul_terminated());
  // The first NUL must be the last byte: in {'a', 0, 'b', 0} it is at 1, and 1 + 1 != 4.
  if (*nul + 1 != bytes.size()) return Err(FromBytesWithNulError::interior_nul(*nul));
  return from_bytes_with_nul_unchecked(bytes);
}

Result<CStr, FromBytesUntilNulError> CStr::from_bytes_until_nul(std::span<const std::uint8_t> bytes) noexcept {
  auto nul = slice::memchr::memchr(0, bytes);
  if (nul.is_none()) return Err(FromBytesUntilNulError{});
  // The + 1 keeps the terminator: {'a', 0, 'b'} gives the first 2 bytes.
  return from_bytes_with_nul_unchecked(bytes.first(*nul + 1));
}

Result<Str, str::Utf8Error> CStr::to_str() const noexcept { return str::from_utf8(to_bytes()); }

namespace detail {

fmt::Result display_from_bytes_with_nul_error(const void* value, fmt::Formatter& f) {
  using namespace kelp::literals;
  const auto& e = *static_cast<const FromBytesWithNulError*>(value);
  if (e.kind() == FromBytesWithNulError::Kind::NotNulTerminated)
    return f.write_str("data provided is not nul terminated");
  std::size_t position = e.position();
  return f.write_fmt(format_args("data provided contains an interior nul byte at byte position {}"_f, position).args());
}

fmt::Result display_from_bytes_until_nul_error(const void*, fmt::Formatter& f) {
  return f.write_str("data provided does not contain a nul");
}

}  // namespace detail

}  // namespace kelp::ffi::c_str
