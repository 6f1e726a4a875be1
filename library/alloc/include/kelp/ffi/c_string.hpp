// kelp::ffi::CString: an owned C string. Its storage holds exactly the bytes
// and the one NUL that ends them.
//
//   void call_c(const char* s);                   // a C function
//   auto r = kelp::ffi::CString::new_("hello");   // Result<CString, NulError>
//   kelp::ffi::CString s = std::move(r).unwrap();
//   call_c(s.as_ptr());
//
// Display of the errors: NulError "nul byte found in provided data at
// position: {}"; FromVecWithNulError "data provided contains an interior nul
// byte at pos {}" or "data provided is not nul terminated"; IntoStringError
// "C string contained non-utf8 bytes". Each hands the bytes back.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/ffi/c_str.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/utf8_error.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::ffi {

namespace c_string {

class CString;

// The bytes given to CString::new_ held a NUL.
class NulError {
 public:
  NulError(std::size_t position, Vec<std::uint8_t> bytes) noexcept : position_(position), bytes_(std::move(bytes)) {}
  std::size_t nul_position() const noexcept { return position_; }
  std::span<const std::uint8_t> as_bytes() const noexcept { return bytes_.as_span(); }
  Vec<std::uint8_t> into_vec() && noexcept { return std::move(bytes_); }

 private:
  std::size_t position_;
  Vec<std::uint8_t> bytes_;
};

class FromVecWithNulError {
 public:
  enum class Kind : std::uint8_t { InteriorNul, NotNulTerminated };
  FromVecWithNulError(Kind kind, std::size_t position, Vec<std::uint8_t> bytes) noexcept
      : kind_(kind), position_(position), bytes_(std::move(bytes)) {}
  Kind kind() const noexcept { return kind_; }
  // Where the first NUL is, for InteriorNul.
  std::size_t position() const noexcept { return position_; }
  std::span<const std::uint8_t> as_bytes() const noexcept { return bytes_.as_span(); }
  Vec<std::uint8_t> into_bytes() && noexcept { return std::move(bytes_); }

 private:
  Kind kind_;
  std::size_t position_;
  Vec<std::uint8_t> bytes_;
};

class IntoStringError;

class KELP_GSL_OWNER KELP_API CString {
 public:
  // The empty C string: a single NUL.
  CString();
  CString(const CString& other) : inner_(other.inner_) {}
  CString(CString&& other) noexcept = default;
  CString& operator=(const CString& other) {
    if (this != &other) inner_ = Vec<std::uint8_t>(other.inner_);
    return *this;
  }
  CString& operator=(CString&& other) noexcept = default;
  ~CString() = default;

  // A copy of `bytes` with a NUL appended, or the position of the first NUL
  // in them (the bytes are handed back in the error).
  static Result<CString, NulError> new_(std::span<const std::uint8_t> bytes);
  static Result<CString, NulError> new_(std::string_view bytes) {
    return new_(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  // The same, taking over the buffer.
  static Result<CString, NulError> new_(Vec<std::uint8_t> bytes);
  // Bytes whose first NUL is the last one; the storage is shrunk to fit.
  static Result<CString, FromVecWithNulError> from_vec_with_nul(Vec<std::uint8_t> bytes);
  // The caller promises that `bytes` holds no NUL; one is appended.
  static CString from_vec_unchecked(Vec<std::uint8_t> bytes);

  const char* as_ptr() const noexcept {
    return inner_.is_empty() ? "" : reinterpret_cast<const char*>(inner_.data());
  }
  const char* c_str() const noexcept { return as_ptr(); }
  CStr as_c_str() const noexcept { return CStr::from_bytes_with_nul_unchecked(as_bytes_with_nul()); }
  operator CStr() const noexcept { return as_c_str(); }

  // Without the NUL.
  std::span<const std::uint8_t> as_bytes() const noexcept {
    return inner_.is_empty() ? std::span<const std::uint8_t>() : inner_.as_span().first(inner_.len() - 1);
  }
  std::span<const std::uint8_t> as_bytes_with_nul() const noexcept {
    return inner_.is_empty() ? std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(""), 1)
                             : inner_.as_span();
  }
  std::string_view as_string_view() const noexcept {
    auto b = as_bytes();
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  operator std::string_view() const noexcept { return as_string_view(); }
  // The length without the NUL.
  std::size_t count_bytes() const noexcept { return as_bytes().size(); }
  // The bytes of storage, NUL included.
  std::size_t capacity() const noexcept { return inner_.capacity(); }

  // The bytes without the NUL as a String, or the C string back with the
  // UTF-8 error.
  Result<String, IntoStringError> into_string() &&;
  // The bytes without the NUL.
  Vec<std::uint8_t> into_bytes() &&;
  Vec<std::uint8_t> into_bytes_with_nul() && noexcept;

  Result<Str, str::Utf8Error> to_str() const noexcept { return as_c_str().to_str(); }
  borrow::CowStr to_string_lossy() const { return as_c_str().to_string_lossy(); }

  friend bool operator==(const CString& a, const CString& b) noexcept {
    return a.as_string_view() == b.as_string_view();
  }

 private:
  explicit CString(Vec<std::uint8_t> with_nul) noexcept : inner_(std::move(with_nul)) {}

  // Ends in the one NUL, capacity == length; empty only when moved from.
  Vec<std::uint8_t> inner_;
};

class IntoStringError {
 public:
  IntoStringError(CString inner, str::Utf8Error error) noexcept : inner_(std::move(inner)), error_(error) {}
  CString into_cstring() && noexcept { return std::move(inner_); }
  const str::Utf8Error& utf8_error() const noexcept { return error_; }

 private:
  CString inner_;
  str::Utf8Error error_;
};

namespace detail {
KELP_API fmt::Result display_nul_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_from_vec_with_nul_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_into_string_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace c_string

using c_string::CString;
using c_string::FromVecWithNulError;
using c_string::IntoStringError;
using c_string::NulError;

}  // namespace kelp::ffi

namespace kelp::fmt {
template <> struct Display<ffi::NulError> {
  static constexpr RenderFn erased = &ffi::c_string::detail::display_nul_error;
};
template <> struct Display<ffi::FromVecWithNulError> {
  static constexpr RenderFn erased = &ffi::c_string::detail::display_from_vec_with_nul_error;
};
template <> struct Display<ffi::IntoStringError> {
  static constexpr RenderFn erased = &ffi::c_string::detail::display_into_string_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
