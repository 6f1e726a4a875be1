// The non-generic pieces of the channels.
#include <new>

#include <kelp/alloc/global.hpp>
#include <kelp/sync/mpmc.hpp>
#include <kelp/thread/internal.hpp>

namespace kelp::sync::mpmc {

namespace waker {
namespace {
// Only the address matters; the value is not used.
KELP_THREAD_LOCAL std::uint8_t DUMMY = 0;
}  // namespace
// Live threads have separate copies of DUMMY, so the address tells them apart and can't be 0. It
// is unique only among running threads: after one ends, a later thread may get the same address.
std::uintptr_t current_thread_id() noexcept { return reinterpret_cast<std::uintptr_t>(&DUMMY); }
}  // namespace waker

namespace context {

namespace detail {
// Drops one reference, and the caller that sees the old value 1 destroys the object. With two
// holders, the first sees 2 and returns, the second sees 1 and frees. AcqRel makes the other
// holders' earlier writes visible before the destructor runs.
void release(Inner* inner) noexcept {
  if (inner->strong.fetch_sub(1, kelp::detail::MemoryOrder::AcqRel) != 1) return;
  inner->~Inner();
  __kelp_dealloc(inner, sizeof(Inner), alignof(Inner));
}
}  // namespace detail

Context Context::new_() {
  void* p = __kelp_alloc(sizeof(detail::Inner), alignof(detail::Inner));
  if (p == nullptr) alloc::handle_alloc_error({sizeof(detail::Inner), alignof(detail::Inner)});
  // The count starts at 1, which is the reference the returned Context owns. The thread handle and
  // id are those of the caller, so a context has to be created on the thread it stands for.
  auto* inner = ::new (p)
      detail::Inner{{1}, {0}, {nullptr}, thread::current_::current_or_unnamed(), waker::current_thread_id()};
  return Context(inner);
}

}  // namespace context

namespace detail {

fmt::Result display_recv_error(const void*, fmt::Formatter& f) { return f.pad("receiving on a closed channel"); }
fmt::Result debug_recv_error(const void*, fmt::Formatter& f) { return f.write_str("RecvError"); }

fmt::Result display_try_recv_error(const void* value, fmt::Formatter& f) {
  return f.pad(*static_cast<const TryRecvError*>(value) == TryRecvError::Empty ? Str("receiving on an empty channel")
                                                                               : Str("receiving on a closed channel"));
}
// Two-way choice: whatever is not Empty prints as Disconnected.
fmt::Result debug_try_recv_error(const void* value, fmt::Formatter& f) {
  return f.write_str(*static_cast<const TryRecvError*>(value) == TryRecvError::Empty ? Str("Empty")
                                                                                     : Str("Disconnected"));
}

fmt::Result display_recv_timeout_error(const void* value, fmt::Formatter& f) {
  return f.pad(*static_cast<const RecvTimeoutError*>(value) == RecvTimeoutError::Timeout
                   ? Str("timed out waiting on channel")
                   : Str("channel is empty and sending half is closed"));
}
fmt::Result debug_recv_timeout_error(const void* value, fmt::Formatter& f) {
  return f.write_str(*static_cast<const RecvTimeoutError*>(value) == RecvTimeoutError::Timeout ? Str("Timeout")
                                                                                               : Str("Disconnected"));
}

}  // namespace detail

}  // namespace kelp::sync::mpmc
