// kelp::os::fd::OwnedFd and kelp::os::fd::BorrowedFd: file descriptors with
// and without ownership.
//
//   kelp::io::Result<void> duplicate(int raw) {
//     kelp::os::fd::OwnedFd fd = kelp::os::fd::OwnedFd::from_raw_fd(raw);
//     KELP_TRY(kelp::os::fd::OwnedFd copy, fd.try_clone());   // F_DUPFD_CLOEXEC, >= 3
//     int n = copy.as_raw_fd();
//     return {};  // both are closed when they go out of scope
//   }
// (example: not a function body)
//
// An OwnedFd holds a descriptor that is never -1 and closes it exactly once,
// when it is destroyed; the result of that close is ignored. It is move-only;
// a moved-from OwnedFd owns nothing (as_raw_fd() gives -1) and closes
// nothing. A BorrowedFd is the same number without ownership; it is valid
// while its owner lives.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::os::fd {

using RawFd = int;

class OwnedFd;

namespace detail {
// "fd != -1".
[[noreturn]] KELP_API void invalid_fd(const panic::Location& loc);
// close(2), result ignored.
KELP_API void close_fd(RawFd fd) noexcept;
// fcntl(fd, F_DUPFD_CLOEXEC, 3).
KELP_API io::Result<OwnedFd> clone_fd(RawFd fd);
KELP_API fmt::Result debug_owned_fd(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_borrowed_fd(const void* value, fmt::Formatter& f);
}  // namespace detail

class BorrowedFd {
 public:
  // Borrows `fd`, which the caller keeps open while the BorrowedFd is used;
  // -1 panics with "fd != -1".
  static BorrowedFd borrow_raw(RawFd fd, const panic::Location& loc = panic::Location::caller()) {
    if (fd == -1) [[unlikely]]
      detail::invalid_fd(loc);
    return BorrowedFd(fd);
  }

  RawFd as_raw_fd() const noexcept { return fd_; }
  // A new owned descriptor for the same open file: the lowest free number
  // that is 3 or more, with close-on-exec set.
  io::Result<OwnedFd> try_clone_to_owned() const;

 private:
  explicit BorrowedFd(RawFd fd) noexcept : fd_(fd) {}
  RawFd fd_;
};

class OwnedFd {
 public:
  // Takes ownership of `fd`; -1 panics with "fd != -1".
  static OwnedFd from_raw_fd(RawFd fd, const panic::Location& loc = panic::Location::caller()) {
    if (fd == -1) [[unlikely]]
      detail::invalid_fd(loc);
    return OwnedFd(fd);
  }

  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      if (fd_ != -1) detail::close_fd(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() {
    if (fd_ != -1) detail::close_fd(fd_);
  }

  RawFd as_raw_fd() const noexcept { return fd_; }
  BorrowedFd as_fd() const noexcept { return BorrowedFd::borrow_raw(fd_); }
  // Gives up ownership: the caller closes the descriptor.
  [[nodiscard]] RawFd into_raw_fd() && noexcept { return std::exchange(fd_, -1); }

  // A new owned descriptor for the same open file (F_DUPFD_CLOEXEC from 3).
  io::Result<OwnedFd> try_clone() const { return detail::clone_fd(fd_); }

 private:
  explicit OwnedFd(RawFd fd) noexcept : fd_(fd) {}
  RawFd fd_;
};

inline io::Result<OwnedFd> BorrowedFd::try_clone_to_owned() const { return detail::clone_fd(fd_); }

static_assert(sizeof(OwnedFd) == sizeof(int) && sizeof(BorrowedFd) == sizeof(int));

}  // namespace kelp::os::fd

namespace kelp::fmt {
// OwnedFd { fd: 3 }
template <> struct Debug<os::fd::OwnedFd> { static constexpr RenderFn erased = &os::fd::detail::debug_owned_fd; };
// BorrowedFd { fd: 3 }
template <> struct Debug<os::fd::BorrowedFd> { static constexpr RenderFn erased = &os::fd::detail::debug_borrowed_fd; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
