// Byte strings handed to the C library as NUL-terminated strings.
//
//   return kelp::sys::with_cstr(path.as_bytes(), [&](const char* p) -> kelp::io::Result<int> {
//     return kelp::sys::check_ret_retry([&] { return kelp::sys::syscalls().open64(p, flags, mode); });
//   });
//
// `f` gets the bytes with a NUL appended and returns an io::Result<R>, which
// with_cstr returns. Up to MAX_STACK_ALLOCATION - 1 (383) bytes are copied
// into a buffer on the stack; longer strings into a heap copy, which is
// cleared and freed after `f` returns (run_with_cstr_allocating). Bytes that
// hold a NUL give the InvalidInput error "file name contained an unexpected
// NUL byte" without calling `f` (whether or not the string is a file name).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include <kelp/alloc/global.hpp>
#include <kelp/io/error.hpp>

namespace kelp::sys {

// The size of the stack buffer, NUL included.
inline constexpr std::size_t MAX_STACK_ALLOCATION = 384;

namespace detail {

// The result type with_cstr gives back: what `f` returns.
template <class F>
using CStrResult = std::remove_cvref_t<std::invoke_result_t<F&, const char*>>;

inline kelp::io::Error nul_in_c_string() noexcept {
  return KELP_IO_CONST_ERROR(kelp::io::ErrorKind::InvalidInput, "file name contained an unexpected NUL byte");
}

// Owns a heap copy of the bytes with a NUL appended; clears the first byte
// before it frees the copy.
class HeapCStr {
 public:
  explicit HeapCStr(std::span<const std::uint8_t> bytes)
      : size_(bytes.size() + 1), ptr_(static_cast<char*>(__kelp_alloc(size_, 1))) {
    if (ptr_ == nullptr) [[unlikely]]
      alloc::handle_alloc_error({size_, 1});
    if (!bytes.empty()) std::memcpy(ptr_, bytes.data(), bytes.size());
    ptr_[bytes.size()] = '\0';
  }
  HeapCStr(const HeapCStr&) = delete;
  HeapCStr& operator=(const HeapCStr&) = delete;
  ~HeapCStr() {
    *static_cast<volatile char*>(ptr_) = '\0';
    __kelp_dealloc(ptr_, size_, 1);
  }
  const char* get() const noexcept { return ptr_; }

 private:
  std::size_t size_;
  char* ptr_;
};

}  // namespace detail

// The heap path of with_cstr, for strings of any length.
template <class F>
detail::CStrResult<F> run_with_cstr_allocating(std::span<const std::uint8_t> bytes, F&& f) {
  if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()) != nullptr)
    return kelp::Err(detail::nul_in_c_string());
  detail::HeapCStr copy(bytes);
  return f(copy.get());
}

template <class F>
detail::CStrResult<F> with_cstr(std::span<const std::uint8_t> bytes, F&& f) {
  if (bytes.size() >= MAX_STACK_ALLOCATION) return run_with_cstr_allocating(bytes, std::forward<F>(f));
  char buf[MAX_STACK_ALLOCATION];
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  buf[bytes.size()] = '\0';
  if (std::memchr(buf, 0, bytes.size()) != nullptr) return kelp::Err(detail::nul_in_c_string());
  return f(static_cast<const char*>(buf));
}

}  // namespace kelp::sys

#include <kelp/detail/epilogue.hpp>
