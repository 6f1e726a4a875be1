// The non-generic pieces of the channels: the record a waiting thread
// leaves for the others (Context), the identity of a thread as channels see
// it, the token of the zero-capacity flavour, and the receive errors.
//
//   kelp::sync::mpmc::context::Context cx = kelp::sync::mpmc::context::Context::new_();
//   bool mine = cx.thread_id() == kelp::sync::mpmc::waker::current_thread_id();   // true
//   auto text = kelp::format("{}", kelp::sync::mpmc::TryRecvError::Empty);      // receiving on an empty channel
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/thread/thread.hpp>

namespace kelp::sync::mpmc {

namespace waker {
// The address of a one-byte thread-local: distinct for every live thread.
KELP_API std::uintptr_t current_thread_id() noexcept;
}  // namespace waker

namespace context {

namespace detail {
struct Inner {
  kelp::detail::Atomic<std::intptr_t> strong;
  // 0 while the thread waits; else what selected it.
  kelp::detail::Atomic<std::uintptr_t> select;
  kelp::detail::Atomic<void*> packet;
  thread::Thread thread;
  std::uintptr_t thread_id;
};
KELP_API void release(Inner* inner) noexcept;
}  // namespace detail

// A shared, counted record of one waiting thread.
class Context {
 public:
  // The calling thread's record: its handle (a throw-away unnamed one with
  // its id once its locals are destroyed) and its channel identity.
  KELP_API static Context new_();

  Context(const Context& o) noexcept : inner_(o.inner_) { inner_->strong.fetch_add(1, kelp::detail::MemoryOrder::Relaxed); }
  Context(Context&& o) noexcept : inner_(o.inner_) { o.inner_ = nullptr; }
  Context& operator=(Context o) noexcept {
    detail::Inner* t = inner_;
    inner_ = o.inner_;
    o.inner_ = t;
    return *this;
  }
  ~Context() {
    if (inner_ != nullptr) detail::release(inner_);
  }

  kelp::detail::Atomic<std::uintptr_t>& select() const noexcept { return inner_->select; }
  kelp::detail::Atomic<void*>& packet() const noexcept { return inner_->packet; }
  const thread::Thread& thread() const noexcept { return inner_->thread; }
  std::uintptr_t thread_id() const noexcept { return inner_->thread_id; }
  // Wakes the waiting thread.
  void unpark() const noexcept { inner_->thread.unpark(); }

 private:
  explicit Context(detail::Inner* inner) noexcept : inner_(inner) {}
  detail::Inner* inner_;
};

}  // namespace context

namespace zero {
// The zero-capacity flavour's token: a machine word.
struct ZeroToken {
  std::uintptr_t value;
};
}  // namespace zero

// The receive errors.
struct RecvError {
  friend constexpr bool operator==(RecvError, RecvError) noexcept = default;
};
enum class TryRecvError : std::uint8_t { Empty, Disconnected };
enum class RecvTimeoutError : std::uint8_t { Timeout, Disconnected };

namespace detail {
KELP_API fmt::Result display_recv_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_recv_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_try_recv_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_try_recv_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_recv_timeout_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_recv_timeout_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sync::mpmc

namespace kelp::fmt {
// The word as a number: hexadecimal under {:x?} / {:X?}, decimal otherwise.
template <> struct Debug<sync::mpmc::zero::ZeroToken> {
  static Result fmt(const sync::mpmc::zero::ZeroToken& t, Formatter& f) { return Debug<std::uintptr_t>::fmt(t.value, f); }
};
// "receiving on a closed channel"
template <> struct Display<sync::mpmc::RecvError> { static constexpr RenderFn erased = &sync::mpmc::detail::display_recv_error; };
template <> struct Debug<sync::mpmc::RecvError> { static constexpr RenderFn erased = &sync::mpmc::detail::debug_recv_error; };
// "receiving on an empty channel" / "receiving on a closed channel"
template <> struct Display<sync::mpmc::TryRecvError> {
  static constexpr RenderFn erased = &sync::mpmc::detail::display_try_recv_error;
};
template <> struct Debug<sync::mpmc::TryRecvError> {
  static constexpr RenderFn erased = &sync::mpmc::detail::debug_try_recv_error;
};
// "timed out waiting on channel" / "channel is empty and sending half is closed"
template <> struct Display<sync::mpmc::RecvTimeoutError> {
  static constexpr RenderFn erased = &sync::mpmc::detail::display_recv_timeout_error;
};
template <> struct Debug<sync::mpmc::RecvTimeoutError> {
  static constexpr RenderFn erased = &sync::mpmc::detail::debug_recv_timeout_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
