// Thread handles, ids, the current-thread slots and the main-thread record.
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug_containers.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sys/rtabort.hpp>
#include <kelp/sys/thread_local_/destructors.hpp>
#include <kelp/thread/internal.hpp>
#include <kelp/thread/thread.hpp>

namespace kelp::thread {

using namespace kelp::literals;

namespace {

// The last id given out.
constinit kelp::detail::Atomic<std::uint64_t> ID_COUNTER{0};
// The main thread's id, 0 until recorded.
constinit kelp::detail::Atomic<std::uint64_t> MAIN_THREAD{0};

// 0 = none yet, 1 = being created, 2 = destroyed, else a handle's raw form.
KELP_THREAD_LOCAL std::uintptr_t CURRENT = 0;
// The thread's id, 0 before it has one.
KELP_THREAD_LOCAL std::uint64_t ID = 0;

}  // namespace

// Ids are last + 1, so the first is 1 and 0 stays free as the "none yet" mark in ID and
// MAIN_THREAD. A failed exchange reloads last with the current count and the loop tries again, so
// two racing threads cannot get the same id.
ThreadId ThreadId::new_() {
  std::uint64_t last = ID_COUNTER.load(kelp::detail::MemoryOrder::Relaxed);
  for (;;) {
    // Checked before the addition: one more step would wrap to 0 and then repeat ids.
    if (last == UINT64_MAX) [[unlikely]]
      panicking::panic("failed to generate unique thread ID: bitspace exhausted");
    if (ID_COUNTER.compare_exchange_weak(last, last + 1, kelp::detail::MemoryOrder::Relaxed)) return ThreadId(last + 1);
  }
}

namespace detail {

// Takes the last id, not the next one: after UINT64_MAX - 1 one more id can be made, and the call
// after that panics.
void set_thread_id_counter_for_testing(std::uint64_t last) noexcept {
  ID_COUNTER.store(last, kelp::detail::MemoryOrder::Relaxed);
}

// The name goes first because its pointer lives inside the block; it may be null, which free()
// accepts. Both allocations come from malloc in new_inner(), so they go back through free() and
// the destructor is called by hand.
void release_thread_inner(ThreadInner* inner) noexcept {
  ::free(inner->data.name);
  inner->~ThreadInner();
  ::free(inner);
}

void unpark_slow(ThreadData* data) noexcept;  // parker.cpp

void thread_refcount_overflow() noexcept { __builtin_trap(); }

}  // namespace detail

namespace {

}  // namespace
// The NUL error of a name, as its debug form shows it: NulError(1, [97, 0, 98]).
struct NameNulError {
  Str name;
  std::size_t position;
};

fmt::Result debug_name_nul_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const NameNulError*>(value);
  return f.debug_tuple("NulError")
      .field(e.position)
      .field_with([&](fmt::Formatter& g) {
        fmt::DebugList l = g.debug_list();
        for (std::size_t i = 0; i < e.name.len(); ++i) {
          // Through an unsigned byte, so that bytes above 127 show as 128 to 255 and not as
          // negative numbers.
          const std::uint8_t b = static_cast<std::uint8_t>(e.name.data()[i]);
          l.entry(b);
        }
        return l.finish();
      })
      .finish();
}

// The body formats a NameNulError with {:?}, so it has to stand after the fmt::Debug
// specialization further down.
[[noreturn]] void panic_interior_nul(Str name, std::size_t position);
namespace {

// Copies the name, so the caller's buffer may go away afterwards. A null name means unnamed; an
// empty one still gets a one-byte copy, which is how name() tells Some("") from None.
detail::ThreadInner* new_inner(ThreadId id, const char* name, std::size_t name_len) {
  // The block is 48 bytes with alignment 8: malloc's alignment suffices.
  void* raw = ::malloc(sizeof(detail::ThreadInner));
  if (raw == nullptr) alloc::handle_alloc_error({sizeof(detail::ThreadInner), alignof(detail::ThreadInner)});
  char* copy = nullptr;
  if (name != nullptr) {
    copy = static_cast<char*>(::malloc(name_len + 1));
    if (copy == nullptr) alloc::handle_alloc_error({name_len + 1, 1});
    ::memcpy(copy, name, name_len);
    copy[name_len] = '\0';
  }
  // The parker starts empty, so a first park() sleeps unless an unpark() came before it.
  return new (raw) detail::ThreadInner{{1}, {1}, {id, copy, name_len, {detail::PARKER_EMPTY}}};
}

}  // namespace

}  // namespace kelp::thread

template <> struct kelp::fmt::Debug<kelp::thread::NameNulError> {
  static constexpr RenderFn erased = &kelp::thread::debug_name_nul_error;
};

namespace kelp::thread {

void panic_interior_nul(Str name, std::size_t position) {
  const NameNulError e{name, position};
  panicking::panic_fmt(format_args("thread name may not contain interior null bytes: {:?}"_f, e));
}

struct ThreadAccess {
  static Thread make(detail::ThreadInner* inner) noexcept { return Thread(inner); }
  static detail::ThreadInner* inner(const Thread& t) noexcept { return t.inner_; }
};

// The search for a null byte comes before any allocation, so a panic here leaks nothing. Both
// searches stop at the first one: the three bytes a, 0, b give position 1.
Thread Thread::new_(ThreadId id, Option<Str> name) {
  if (name.is_none()) return ThreadAccess::make(new_inner(id, nullptr, 0));
  const Str n = *name;
  // Short names are searched byte by byte, longer ones with memchr.
  const char* nul = nullptr;
  if (n.len() <= 15) {
    for (std::size_t i = 0; i < n.len() && nul == nullptr; ++i)
      if (n.data()[i] == '\0') nul = n.data() + i;
  } else {
    nul = static_cast<const char*>(::memchr(n.data(), 0, n.len()));
  }
  if (nul != nullptr) panic_interior_nul(n, static_cast<std::size_t>(nul - n.data()));
  return ThreadAccess::make(new_inner(id, n.data(), n.len()));
}

Thread Thread::new_unnamed(ThreadId id) { return ThreadAccess::make(new_inner(id, nullptr, 0)); }

// The raw form points at the data member and not at the start of the block, hence the subtraction.
// The handle takes over the reference that the raw form stands for; a caller that does not own
// that reference must give it back with into_raw(), as clone_raw() does.
Thread Thread::from_raw(const void* raw) noexcept {
  auto* data = static_cast<detail::ThreadData*>(const_cast<void*>(raw));
  auto* inner = reinterpret_cast<detail::ThreadInner*>(reinterpret_cast<char*>(data) -
                                                       offsetof(detail::ThreadInner, data));
  return ThreadAccess::make(inner);
}

// A stored name wins, even on the main thread. The returned text points into the handle's block
// and must not outlive it. An unrecorded main thread is 0, which equals no id from new_().
Option<Str> Thread::name() const noexcept {
  const detail::ThreadData& d = inner_->data;
  if (d.name != nullptr) return Str::from_utf8_unchecked(d.name, d.name_len);
  if (MAIN_THREAD.load(kelp::detail::MemoryOrder::Relaxed) == d.id.as_u64()) return Str("main");
  return None;
}

// ---- the current thread ---------------------------------------------------

namespace current_ {

namespace id {
// The id is kept apart from CURRENT, so it stays the same after the handle has been released at
// thread exit.
ThreadId get_or_init() {
  std::uint64_t id = ID;
  if (id == 0) [[unlikely]] {
    id = ThreadId::new_().as_u64();
    ID = id;
  }
  return ThreadId::from_u64_unchecked(id);
}
}  // namespace id

namespace {

// t briefly adopts the slot's own reference, copy takes a further one, and into_raw() hands the
// first back to the slot. Without that last step t's destructor would drop a reference the slot
// still counts on.
Thread clone_raw(std::uintptr_t raw) noexcept {
  Thread t = Thread::from_raw(reinterpret_cast<const void*>(raw));
  Thread copy = t;
  (void)std::move(t).into_raw();
  return copy;
}

// Reached only with a state that holds no handle: DESTROYED panics, BUSY aborts, and the remaining
// one creates the handle.
Thread init_current(std::uintptr_t state) {
  if (state == detail::DESTROYED)
    panicking::panic(
        "use of std::thread::current() is not possible after the thread's local data has been destroyed");
  if (state == detail::BUSY)
    sys::abort_internal_fatal(
        "init_current() was re-entrant, which indicates a bug in the Kelp threading implementation");
  // If making the id or the handle asks for the current thread again, the nested call finds BUSY
  // and aborts instead of creating a second handle.
  CURRENT = detail::BUSY;
  const ThreadId id = id::get_or_init();
  Thread handle = Thread::new_unnamed(id);
  // Arranges for run() to call release_current_at_exit(), which drops the slot's reference.
  sys::thread_local_::guard::key::enable();
  // Two references are needed: one stays in the slot, the other goes to the caller.
  Thread stored = handle;
  CURRENT = reinterpret_cast<std::uintptr_t>(std::move(stored).into_raw());
  return handle;
}

}  // namespace

// After destruction each call makes a fresh unnamed handle with the thread's old id. It has its
// own parker, so unparking it does not reach the earlier handle.
Thread current_or_unnamed() {
  const std::uintptr_t state = CURRENT;
  // The marks are 0, 1 and 2, so a larger value is the address of a live handle's data.
  if (state > detail::DESTROYED) return clone_raw(state);
  if (state == detail::DESTROYED) return Thread::new_unnamed(id::get_or_init());
  return init_current(state);
}

// Reads the slot in place and creates neither a handle nor an id, unlike current().
Option<Str> current_name() noexcept {
  const std::uintptr_t state = CURRENT;
  if (state > detail::DESTROYED) {
    const auto* data = reinterpret_cast<const kelp::thread::detail::ThreadData*>(state);
    if (data->name != nullptr) return Str::from_utf8_unchecked(data->name, data->name_len);
  }
  const std::uint64_t main = MAIN_THREAD.load(kelp::detail::MemoryOrder::Relaxed);
  // The test against 0 matters: with no main thread recorded, a thread without an id would
  // otherwise match as 0 == 0 and be called "main".
  if (main != 0 && ID == main) return Str("main");
  return None;
}

namespace detail {

// Has to run on the new thread before anything there asks for its handle. An id already set is
// accepted if it is the handle's own. The slot takes over the reference passed in.
void set_current_for_spawn(Thread handle) noexcept {
  const std::uint64_t id = handle.id().as_u64();
  if (CURRENT != NONE || (ID != 0 && ID != id))
    sys::abort_internal_fatal("current thread handle already set during thread spawn");
  if (ID == 0) ID = id;
  sys::thread_local_::guard::key::enable();
  CURRENT = reinterpret_cast<std::uintptr_t>(std::move(handle).into_raw());
}

void release_current_at_exit() noexcept {
  const std::uintptr_t state = CURRENT;
  if (state <= DESTROYED) return;
  // The mark is set before t goes out of scope and drops the reference, so code run by that drop
  // no longer finds the handle in the slot.
  CURRENT = DESTROYED;
  Thread t = Thread::from_raw(reinterpret_cast<const void*>(state));
}

std::uintptr_t current_slot_for_testing() noexcept { return CURRENT; }

}  // namespace detail

}  // namespace current_

Thread current() {
  const std::uintptr_t state = CURRENT;
  if (state > current_::detail::DESTROYED) [[likely]]
    return current_::clone_raw(state);
  return current_::init_current(state);
}

// ---- the main thread ---------------------------------------------------------

namespace main_thread {

void set(ThreadId id) noexcept { MAIN_THREAD.store(id.as_u64(), kelp::detail::MemoryOrder::Relaxed); }

Option<ThreadId> get() noexcept {
  const std::uint64_t id = MAIN_THREAD.load(kelp::detail::MemoryOrder::Relaxed);
  if (id == 0) return None;
  return ThreadId::from_u64_unchecked(id);
}

namespace {
// No runtime start-up runs before a C++ program's main, so the library
// records the main thread itself when the process's initial thread loads it
// (its thread id equals the process id).
__attribute__((constructor)) void record_main_thread() {
  // An id recorded earlier is kept. get_or_init() also fills ID, which current_name() compares
  // with the main thread's id.
  if (::syscall(SYS_gettid) == ::getpid() && MAIN_THREAD.load(kelp::detail::MemoryOrder::Relaxed) == 0)
    set(current_::id::get_or_init());
}
}  // namespace

}  // namespace main_thread

// ---- access error -------------------------------------------------------------

namespace local {
void panic_access_error(const panic::Location& loc) {
  const AccessError e;
  panicking::panic_fmt(format_args("cannot access a Thread Local Storage value during or after destruction: {:?}"_f, e),
                       loc);
}
}  // namespace local

// ---- debug forms --------------------------------------------------------------

namespace detail {

fmt::Result debug_thread_id(const void* value, fmt::Formatter& f) {
  const std::uint64_t id = static_cast<const ThreadId*>(value)->as_u64();
  return f.debug_tuple("ThreadId").field(id).finish();
}

// The name comes from name(), so the unnamed handle of the main thread shows as "main".
fmt::Result debug_thread(const void* value, fmt::Formatter& f) {
  const auto& t = *static_cast<const Thread*>(value);
  const ThreadId id = t.id();
  const Option<Str> name = t.name();
  return f.debug_struct("Thread").field("id", id).field("name", name).finish_non_exhaustive();
}

fmt::Result display_access_error(const void*, fmt::Formatter& f) { return f.pad("already destroyed"); }
fmt::Result debug_access_error(const void*, fmt::Formatter& f) { return f.write_str("AccessError"); }

}  // namespace detail

}  // namespace kelp::thread
