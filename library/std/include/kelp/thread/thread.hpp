// kelp::thread::Thread and kelp::thread::ThreadId: the handle of a thread
// (its unique id, optional name and parker) and the functions that act on
// the calling thread: current(), park(), sleep(), yield_now().
//
//   kelp::thread::Thread me = kelp::thread::current();
//   auto text = kelp::format("{:?} is {}", me.id(), me.name().unwrap_or("?"));   // ThreadId(1) is main
//   kelp::thread::sleep(kelp::time::Duration::from_millis(1));
//   me.unpark();
//   kelp::thread::park();   // returns at once: the unpark above is kept
//
// A Thread is a counted reference to a block shared by every handle of the
// same thread; copying it is cheap and it may be sent to other threads. Ids
// are never 0 and never reused. Notifications do not accumulate: any number
// of unpark() calls before a park() let exactly one park() return at once.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/str.hpp>
#include <kelp/time/duration.hpp>
#include <kelp/time/instant.hpp>

namespace kelp::thread {

// A thread's unique, non-zero 64-bit id.
class ThreadId {
 public:
  // The next id of the process-wide counter; panics with "failed to
  // generate unique thread ID: bitspace exhausted" when it is used up.
  KELP_API static ThreadId new_();

  constexpr std::uint64_t as_u64() const noexcept { return id_; }
  // The id `id` (not 0), for the library's own slots.
  static constexpr ThreadId from_u64_unchecked(std::uint64_t id) noexcept { return ThreadId(id); }

  friend constexpr bool operator==(ThreadId, ThreadId) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(ThreadId, ThreadId) noexcept = default;

 private:
  constexpr explicit ThreadId(std::uint64_t id) noexcept : id_(id) {}
  std::uint64_t id_;
};
static_assert(sizeof(ThreadId) == 8);

namespace detail {

// The shared block of a thread handle: two counts, then the data the raw
// form of a handle points at. Allocated from the C allocator.
struct ThreadData {
  ThreadId id;
  // The name as a C string (bytes and one NUL) from the C allocator, or null.
  char* name;
  std::size_t name_len;
  // The parker: 0 empty, -1 (all bits set) parked, 1 notified.
  kelp::detail::Atomic<std::uint32_t> parker;
};
struct ThreadInner {
  kelp::detail::Atomic<std::intptr_t> strong;
  kelp::detail::Atomic<std::intptr_t> weak;
  ThreadData data;
};
inline constexpr std::uint32_t PARKER_EMPTY = 0;
inline constexpr std::uint32_t PARKER_NOTIFIED = 1;
inline constexpr std::uint32_t PARKER_PARKED = 0xFFFF'FFFF;

KELP_API void release_thread_inner(ThreadInner* inner) noexcept;
KELP_API void unpark_slow(ThreadData* data) noexcept;
[[noreturn]] KELP_API void thread_refcount_overflow() noexcept;

}  // namespace detail

class Thread {
 public:
  // A new handle for a thread with this id and optional name: the shared
  // block is taken from the C allocator. A name containing a NUL byte panics
  // with "thread name may not contain interior null bytes: " and the error.
  KELP_API static Thread new_(ThreadId id, Option<Str> name);
  // An unnamed handle.
  KELP_API static Thread new_unnamed(ThreadId id);

  Thread(const Thread& other) noexcept : inner_(other.inner_) { acquire(); }
  Thread(Thread&& other) noexcept : inner_(other.inner_) { other.inner_ = nullptr; }
  Thread& operator=(Thread other) noexcept {
    ThreadInner* t = inner_;
    inner_ = other.inner_;
    other.inner_ = t;
    return *this;
  }
  ~Thread() {
    if (inner_ != nullptr && inner_->strong.fetch_sub(1, kelp::detail::MemoryOrder::AcqRel) == 1)
      detail::release_thread_inner(inner_);
  }

  ThreadId id() const noexcept { return inner_->data.id; }
  // The name without its NUL; "main" for the unnamed main thread; None
  // otherwise.
  KELP_API Option<Str> name() const noexcept;
  // The name as a C string, or null (no "main" rule).
  const char* cname() const noexcept { return inner_->data.name; }

  // Wakes the thread from park(), or makes its next park() return at once.
  void unpark() const noexcept {
    ThreadData* d = &inner_->data;
    if (d->parker.exchange(detail::PARKER_NOTIFIED, kelp::detail::MemoryOrder::Release) == detail::PARKER_PARKED)
      detail::unpark_slow(d);
  }
  // Parks the calling thread, which must be the one this handle names,
  // until unpark() (a spurious return is possible only through
  // park_timeout).
  KELP_API void park() const noexcept;
  // Parks for at most `timeout`; time-outs and wake-ups look the same.
  KELP_API void park_timeout(time::Duration timeout) const noexcept;

  // The raw form (the address of the data past the two counts) owns one
  // reference; from_raw takes it back.
  const void* into_raw() && noexcept {
    const void* p = &inner_->data;
    inner_ = nullptr;
    return p;
  }
  KELP_API static Thread from_raw(const void* raw) noexcept;
  // Whether two handles share one block.
  bool ptr_eq(const Thread& other) const noexcept { return inner_ == other.inner_; }

 private:
  using ThreadInner = detail::ThreadInner;
  using ThreadData = detail::ThreadData;
  explicit Thread(ThreadInner* inner) noexcept : inner_(inner) {}
  void acquire() const noexcept {
    if (inner_->strong.fetch_add(1, kelp::detail::MemoryOrder::Relaxed) < 0) [[unlikely]]
      detail::thread_refcount_overflow();
  }
  ThreadInner* inner_;
  friend struct ThreadAccess;
};
static_assert(sizeof(Thread) == sizeof(void*));

// A new handle of the calling thread, created unnamed on first use. Panics
// with "use of std::thread::current() is not possible after the thread's
// local data has been destroyed" inside the thread's last thread-local
// destructors.
KELP_API Thread current();

// Blocks until the current thread's handle is unparked (or returns at once
// when it was unparked before).
KELP_API void park();
// The same for at most `timeout`.
KELP_API void park_timeout(time::Duration timeout);
KELP_API void park_timeout_ms(std::uint32_t ms);

// Sleeps for at least `d` on the monotonic clock, going on after signals.
// A zero duration returns at once.
KELP_API void sleep(time::Duration d);
KELP_API void sleep_ms(std::uint32_t ms);
// Sleeps until `deadline`; a past deadline returns at once.
KELP_API void sleep_until(time::Instant deadline);
// Gives up the processor (sched_yield).
KELP_API void yield_now();

namespace current_ {
// Like current(), but after the thread's locals are destroyed a fresh
// unnamed handle with the thread's id, stored nowhere.
KELP_API Thread current_or_unnamed();
// The calling thread's name for messages, without making a handle: the
// handle's name when it has one; "main" on the main thread; otherwise None
// (messages print "<unnamed>"). The text stays valid while the thread runs.
KELP_API Option<Str> current_name() noexcept;
// Calls f(current_name()) and returns its result.
template <class F>
decltype(auto) with_current_name(F&& f) {
  return static_cast<F&&>(f)(current_name());
}
namespace id {
// The calling thread's id, assigned on first use; the thread need not have
// a handle.
KELP_API ThreadId get_or_init();
}  // namespace id
}  // namespace current_

namespace main_thread {
// Records the thread that runs the program's main function. The library
// records the thread that loads it when that is the process's initial
// thread; the runtime start-up calls this too.
KELP_API void set(ThreadId id) noexcept;
// The recorded id, or None.
KELP_API Option<ThreadId> get() noexcept;
}  // namespace main_thread

namespace local {
// Refusal to reach a thread-local during or after its destruction.
struct AccessError {
  friend constexpr bool operator==(AccessError, AccessError) noexcept = default;
};
// Panics with "cannot access a Thread Local Storage value during or after
// destruction: AccessError" at `loc`.
[[noreturn]] KELP_API void panic_access_error(const panic::Location& loc = panic::Location::caller());
}  // namespace local

namespace detail {
KELP_API fmt::Result debug_thread_id(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_thread(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_access_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_access_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::thread

namespace kelp::fmt {
// ThreadId(7)
template <> struct Debug<thread::ThreadId> { static constexpr RenderFn erased = &thread::detail::debug_thread_id; };
// Thread { id: ThreadId(1), name: Some("main"), .. }
template <> struct Debug<thread::Thread> { static constexpr RenderFn erased = &thread::detail::debug_thread; };
// "already destroyed" / "AccessError"
template <> struct Display<thread::local::AccessError> {
  static constexpr RenderFn erased = &thread::detail::display_access_error;
};
template <> struct Debug<thread::local::AccessError> {
  static constexpr RenderFn erased = &thread::detail::debug_access_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
