// The conventions for turning a C-library return value into an io::Result.
//
//   KELP_TRY(int fd, kelp::sys::check_ret_retry([&] { return syscalls().open64(path, flags, mode); }));
//   KELP_TRY_VOID(kelp::sys::check_errnum(::pthread_attr_init(&attr)));
//
// check_ret: a function that fails by returning -1 and setting errno (int,
// ssize_t, off64_t, ...): -1 becomes Error::last_errno(), read at once; any
// other value is the success value.
// check_ret_retry: calls `call` again while it fails with EINTR; any other
// result ends the loop.
// check_errnum: a function that returns its error number (the pthread
// functions, posix_spawn): 0 is success, n is Error::from_errno(n).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cerrno>
#include <type_traits>
#include <utility>

#include <kelp/io/error.hpp>
#include <kelp/result/result.hpp>

namespace kelp::sys {

template <class T>
  requires std::is_integral_v<T> && std::is_signed_v<T>
inline kelp::io::Result<T> check_ret(T r) {
  if (r == static_cast<T>(-1)) [[unlikely]]
    return kelp::Err(kelp::io::Error::last_errno());
  return r;
}

template <class F>
inline auto check_ret_retry(F&& call) -> kelp::io::Result<std::remove_cvref_t<decltype(call())>> {
  for (;;) {
    auto r = check_ret(call());
    if (r.is_ok() || r.error().os_code() != Option<std::int32_t>(EINTR)) return r;
    // The Interrupted error owns nothing; it goes before the next attempt.
  }
}

inline kelp::io::Result<void> check_errnum(int r) {
  if (r != 0) [[unlikely]]
    return kelp::Err(kelp::io::Error::from_errno(r));
  return {};
}

}  // namespace kelp::sys

#include <kelp/detail/epilogue.hpp>
