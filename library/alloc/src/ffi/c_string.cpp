#include <kelp/ffi/c_string.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>

namespace kelp::ffi::c_string {

CString::CString() : inner_(Vec<std::uint8_t>::with_capacity(1)) { inner_.push(0); }

Result<CString, NulError> CString::new_(std::span<const std::uint8_t> bytes) {
  Vec<std::uint8_t> v = Vec<std::uint8_t>::with_capacity(bytes.size() + 1);
  v.extend_from_slice(bytes);
  if (auto nul = slice::memchr::memchr(0, bytes); nul.is_some()) [[unlikely]]
    return Err(NulError(*nul, std::move(v)));
  v.push(0);
  return CString(std::move(v));
}

Result<CString, NulError> CString::new_(Vec<std::uint8_t> bytes) {
  if (auto nul = slice::memchr::memchr(0, bytes.as_span()); nul.is_some())
    return Err(NulError(*nul, std::move(bytes)));
  return from_vec_unchecked(std::move(bytes));
}

CString CString::from_vec_unchecked(Vec<std::uint8_t> bytes) {
  bytes.reserve_exact(1);
  bytes.push(0);
  bytes.shrink_to_fit();
  return CString(std::move(bytes));
}

Result<CString, FromVecWithNulError> CString::from_vec_with_nul(Vec<std::uint8_t> bytes) {
  auto nul = slice::memchr::memchr(0, bytes.as_span());
  if (nul.is_none()) return Err(FromVecWithNulError(FromVecWithNulError::Kind::NotNulTerminated, 0, std::move(bytes)));
  if (*nul + 1 != bytes.len())
    return Err(FromVecWithNulError(FromVecWithNulError::Kind::InteriorNul, *nul, std::move(bytes)));
  bytes.shrink_to_fit();
  return CString(std::move(bytes));
}

Result<String, IntoStringError> CString::into_string() && {
  auto checked = str::from_utf8(as_bytes());
  if (checked.is_err()) return Err(IntoStringError(std::move(*this), checked.error()));
  return String::from_utf8_unchecked(std::move(*this).into_bytes());
}

Vec<std::uint8_t> CString::into_bytes() && {
  Vec<std::uint8_t> v = std::move(inner_);
  if (!v.is_empty()) v.truncate(v.len() - 1);
  return v;
}

Vec<std::uint8_t> CString::into_bytes_with_nul() && noexcept { return std::move(inner_); }

namespace detail {

fmt::Result display_nul_error(const void* value, fmt::Formatter& f) {
  using namespace kelp::literals;
  std::size_t position = static_cast<const NulError*>(value)->nul_position();
  return f.write_fmt(format_args("nul byte found in provided data at position: {}"_f, position).args());
}

fmt::Result display_from_vec_with_nul_error(const void* value, fmt::Formatter& f) {
  using namespace kelp::literals;
  const auto& e = *static_cast<const FromVecWithNulError*>(value);
  if (e.kind() == FromVecWithNulError::Kind::NotNulTerminated)
    return f.write_str("data provided is not nul terminated");
  std::size_t position = e.position();
  return f.write_fmt(format_args("data provided contains an interior nul byte at pos {}"_f, position).args());
}

fmt::Result display_into_string_error(const void*, fmt::Formatter& f) {
  return f.write_str("C string contained non-utf8 bytes");
}

}  // namespace detail

}  // namespace kelp::ffi::c_string
