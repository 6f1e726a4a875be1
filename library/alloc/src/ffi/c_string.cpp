#include <cstdint>
#include <cstring>

#include <kelp/alloc/global.hpp>
#include <kelp/ffi/c_string.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>

namespace kelp::ffi::c_string {

CString::CString() : inner_(Vec<std::uint8_t>::with_capacity(1)) { inner_.push(0); }

namespace {

constexpr std::uint64_t LOW_BITS = 0x0101010101010101ull;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

inline std::uint64_t load_word(const std::uint8_t* p, std::size_t width) noexcept {
  std::uint64_t w = 0;
  std::memcpy(&w, p, width);
  return w;
}

// Whether p[0, n) holds a zero byte, n <= 16: two loads that overlap in
// the middle (words, 4-byte or single bytes by the length), never reading
// outside the bytes.
inline bool has_nul_short(const std::uint8_t* p, std::size_t n) noexcept {
  if (n == 0) return false;
  std::uint64_t a, b;
  if (n >= 8) {
    a = load_word(p, 8);
    b = load_word(p + n - 8, 8);
  } else if (n >= 4) {
    a = load_word(p, 4) | ~std::uint64_t{0} << 32;
    b = load_word(p + n - 4, 4) | ~std::uint64_t{0} << 32;
  } else {
    return p[0] == 0 || p[n >> 1] == 0 || p[n - 1] == 0;
  }
  const auto zero_byte = [](std::uint64_t w) noexcept { return ((w - LOW_BITS) & ~w & HIGH_BITS) != 0; };
  return zero_byte(a) || zero_byte(b);
}

}  // namespace

// The NUL search comes first, so that the common case (no NUL) is one
// allocation of exactly len + 1 bytes, one copy and the terminator, with
// no vector growth logic in between; the error path keeps the copy the
// error hands back.
Result<CString, NulError> CString::new_(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  const bool nul = n <= 16 ? has_nul_short(p, n) : slice::memchr::memchr_aligned(0, bytes).is_some();
  if (nul) [[unlikely]] {
    Vec<std::uint8_t> v = Vec<std::uint8_t>::with_capacity(n + 1);
    v.extend_from_slice(bytes);
    return Err(NulError(*slice::memchr::memchr(0, bytes), std::move(v)));
  }
  // A span never comes near the largest size, so n + 1 does not wrap; the
  // layout limit is still checked.
  if (n >= static_cast<std::size_t>(PTRDIFF_MAX)) [[unlikely]]
    raw_vec::capacity_overflow();
  auto* block = static_cast<std::uint8_t*>(__kelp_alloc(n + 1, 1));
  if (block == nullptr) [[unlikely]]
    alloc::handle_alloc_error({n + 1, 1});
  if (n != 0) std::memcpy(block, p, n);
  block[n] = 0;
  return CString(
      Vec<std::uint8_t>::from_raw_parts_unchecked(raw_vec::RawVecInner::from_raw_parts(block, n + 1), n + 1));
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
