// kelp::ffi::CStr: a borrowed C string: bytes that end in exactly one NUL
// and hold no other.
//
//   const std::uint8_t bytes[] = {'h', 'i', 0};
//   auto r = kelp::ffi::CStr::from_bytes_with_nul(bytes);   // checked
//   const char* from_c = "prog";
//   kelp::ffi::CStr s = kelp::ffi::CStr::from_ptr(from_c);  // from C
//   std::puts(s.as_ptr());
//
// Display of the errors: FromBytesWithNulError "data provided contains an
// interior nul byte at byte position {}" or "data provided is not nul
// terminated"; FromBytesUntilNulError "data provided does not contain a nul".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <kelp/borrow/cow_str.hpp>
#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_error.hpp>

namespace kelp::ffi {

namespace c_str {

class FromBytesWithNulError {
 public:
  enum class Kind : std::uint8_t { InteriorNul, NotNulTerminated };
  static constexpr FromBytesWithNulError interior_nul(std::size_t position) noexcept {
    return {Kind::InteriorNul, position};
  }
  static constexpr FromBytesWithNulError not_nul_terminated() noexcept { return {Kind::NotNulTerminated, 0}; }

  constexpr Kind kind() const noexcept { return kind_; }
  // Where the first NUL is, for InteriorNul.
  constexpr std::size_t position() const noexcept { return position_; }
  friend constexpr bool operator==(FromBytesWithNulError, FromBytesWithNulError) = default;

 private:
  constexpr FromBytesWithNulError(Kind kind, std::size_t position) noexcept : kind_(kind), position_(position) {}
  Kind kind_;
  std::size_t position_;
};

class FromBytesUntilNulError {
 public:
  friend constexpr bool operator==(FromBytesUntilNulError, FromBytesUntilNulError) = default;
};

namespace detail {
KELP_API fmt::Result display_from_bytes_with_nul_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_from_bytes_until_nul_error(const void* value, fmt::Formatter& f);
}  // namespace detail

class KELP_GSL_POINTER KELP_API CStr {
 public:
  // The empty C string.
  constexpr CStr() noexcept : ptr_(""), len_(0) {}

  // The bytes as a C string when the first NUL is the last byte.
  static Result<CStr, FromBytesWithNulError> from_bytes_with_nul(std::span<const std::uint8_t> bytes) noexcept;
  // The C string up to and including the first NUL.
  static Result<CStr, FromBytesUntilNulError> from_bytes_until_nul(std::span<const std::uint8_t> bytes) noexcept;
  // The caller promises that the last byte is the only NUL.
  static CStr from_bytes_with_nul_unchecked(std::span<const std::uint8_t> bytes) noexcept {
    return CStr(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
  }
  // A NUL-terminated string from C; it must stay alive while viewed.
  static CStr from_ptr(const char* ptr) noexcept { return CStr(ptr, std::strlen(ptr)); }

  const char* as_ptr() const noexcept { return ptr_; }
  const char* c_str() const noexcept { return ptr_; }
  // The length without the NUL.
  std::size_t count_bytes() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }

  std::span<const std::uint8_t> to_bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(ptr_), len_};
  }
  std::span<const std::uint8_t> to_bytes_with_nul() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(ptr_), len_ + 1};
  }
  // Without the NUL.
  std::string_view as_string_view() const noexcept { return {ptr_, len_}; }
  operator std::string_view() const noexcept { return as_string_view(); }

  // The bytes without the NUL as text.
  Result<Str, str::Utf8Error> to_str() const noexcept;
  // The bytes without the NUL as text, borrowed when valid, else with each
  // invalid sequence replaced by U+FFFD.
  borrow::CowStr to_string_lossy() const { return String::from_utf8_lossy(to_bytes()); }

  friend bool operator==(const CStr& a, const CStr& b) noexcept {
    return a.as_string_view() == b.as_string_view();
  }

 private:
  constexpr CStr(const char* ptr, std::size_t len) noexcept : ptr_(ptr), len_(len) {}

  const char* ptr_;
  std::size_t len_;  // without the NUL
};

}  // namespace c_str

using c_str::CStr;
using c_str::FromBytesUntilNulError;
using c_str::FromBytesWithNulError;

}  // namespace kelp::ffi

namespace kelp::fmt {
template <> struct Display<ffi::FromBytesWithNulError> {
  static constexpr RenderFn erased = &ffi::c_str::detail::display_from_bytes_with_nul_error;
};
template <> struct Display<ffi::FromBytesUntilNulError> {
  static constexpr RenderFn erased = &ffi::c_str::detail::display_from_bytes_until_nul_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
