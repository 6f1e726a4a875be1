// kelp::fs::TryLockError: why File::try_lock or File::try_lock_shared did
// not take the lock: another open file description holds it (WouldBlock),
// or the call failed (Error, with the I/O error).
//
//   #include <kelp/fs/file.hpp>
//   void come_back_later();
//   kelp::fs::File file = kelp::fs::File::open("app.lock").unwrap();
//   auto r = file.try_lock();
//   if (r.is_err() && r.error().is_would_block()) come_back_later();
//
// Display: "lock acquisition failed because the operation would block" or
// "lock acquisition failed due to I/O error". Debug: the inner error's Debug
// for Error, `"WouldBlock"` for WouldBlock.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>

namespace kelp::fs {

class TryLockError {
 public:
  static TryLockError WouldBlock() noexcept { return TryLockError(); }
  static TryLockError Error(io::Error error) noexcept { return TryLockError(std::move(error)); }

  bool is_would_block() const noexcept { return error_.is_none(); }
  bool is_error() const noexcept { return error_.is_some(); }
  // The I/O error of the Error case; the caller checks is_error first.
  const io::Error& error() const& noexcept { return *error_; }
  io::Error into_error() && noexcept { return std::move(*error_); }

  // The io::Error equivalent: WouldBlock becomes the kind-only WouldBlock
  // error.
  io::Error into_io_error() && noexcept {
    if (error_.is_none()) return io::Error(io::ErrorKind::WouldBlock);
    return std::move(*error_);
  }

 private:
  TryLockError() noexcept = default;
  explicit TryLockError(io::Error e) noexcept : error_(std::move(e)) {}

  Option<io::Error> error_;
};

namespace detail {
KELP_API fmt::Result display_try_lock_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_try_lock_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::fs

namespace kelp::fmt {
template <> struct Display<fs::TryLockError> { static constexpr RenderFn erased = &fs::detail::display_try_lock_error; };
template <> struct Debug<fs::TryLockError> { static constexpr RenderFn erased = &fs::detail::debug_try_lock_error; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
