// Spawning and joining threads: kelp::thread::spawn, thread::Builder (name
// and stack size), JoinHandle, thread::scope for threads that borrow the
// caller's locals, and spawn hooks that run in every new thread.
//
//   auto h = kelp::thread::spawn([] { return 6 * 7; });
//   int answer = std::move(h).join().unwrap();            // 42
//
//   int counter = 0;
//   kelp::thread::scope([&](kelp::thread::Scope& s) {
//     s.spawn([&] { counter += 1; });
//   });                                                   // joined here
//
//   auto named = kelp::thread::Builder().name(kelp::String::from("worker")).spawn([] {
//     return kelp::thread::current().name().unwrap().len();
//   });
//
// The callable runs once on the new thread, after the spawn hooks the
// parent inherited; its result comes back through join(), as an Ok value,
// or, when the thread panicked, the panic's payload as the error:
//
//   auto p = kelp::thread::spawn([] { kelp::panicking::panic("lost"); });
//   auto r = std::move(p).join();   // Err(payload), payload.as_str() == Some("lost")
//
// A scope whose threads panicked without being joined panics with "a
// scoped thread panicked" once they are all done. Builder
// spawning returns an io::Error when the system refuses the thread; the
// plain spawn panics then. A thread's name must not contain NUL (that
// panics); the kernel sees its first 15 bytes.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>
#include <kelp/detail/atomic.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/panic.hpp>
#include <kelp/panic/payload.hpp>
#include <kelp/result/result.hpp>
#include <kelp/string/string.hpp>
#include <kelp/thread/thread.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::thread {

namespace detail {

// An owned, type-erased callable taking no argument and returning nothing.
// call_once runs it and frees its storage; drop frees it without running.
struct FnVTable {
  void (*call_once)(void* data);
  void (*drop)(void* data);
};
struct BoxedFn {
  void* data;
  const FnVTable* vtable;
};

template <class T, class... Args>
T* box_new(Args&&... args) {
  void* p = __kelp_alloc(sizeof(T), alignof(T));
  if (p == nullptr) alloc::handle_alloc_error({sizeof(T), alignof(T)});
  return ::new (p) T(std::forward<Args>(args)...);
}
template <class T>
void box_delete(T* p) KELP_MAY_PANIC {
  p->~T();
  __kelp_dealloc(p, sizeof(T), alignof(T));
}

template <class F>
struct FnVTableFor {
  static void call_once(void* data) {
    F* f = static_cast<F*>(data);
    ::kelp::detail::call(std::move(*f));
    box_delete(f);
  }
  static void drop(void* data) { box_delete(static_cast<F*>(data)); }
  static constexpr FnVTable table{&call_once, &drop};
};

template <class F>
BoxedFn box_fn(F&& f) {
  using D = std::decay_t<F>;
  return {box_new<D>(std::forward<F>(f)), &FnVTableFor<D>::table};
}

// The stack size of a thread whose builder names none: a process-wide word,
// 0 until the first spawn fills it in.
KELP_API extern kelp::detail::Atomic<std::size_t> MIN_STACK_CACHE;
inline constexpr std::size_t DEFAULT_MIN_STACK = 2 * 1024 * 1024;
inline std::size_t min_stack() noexcept {
  std::size_t s = MIN_STACK_CACHE.load(kelp::detail::MemoryOrder::Relaxed);
  if (s == 0) {
    s = DEFAULT_MIN_STACK;
    MIN_STACK_CACHE.store(s, kelp::detail::MemoryOrder::Relaxed);
  }
  return s;
}

}  // namespace detail

namespace lifecycle {
// The one block handed to a new thread: its handle (raw form, one
// reference) and its main callable. Allocated with the global allocator.
struct ThreadInit {
  const void* handle;
  detail::BoxedFn start;
};
static_assert(sizeof(ThreadInit) == 3 * sizeof(void*));
// Drops an init block that never reached its thread.
KELP_API void drop_thread_init(ThreadInit* init) noexcept;
}  // namespace lifecycle

}  // namespace kelp::thread

namespace kelp::sys::thread::unix {

// A native thread (pthread_t). Dropping it without join() detaches it.
class Thread {
 public:
  // Creates a thread of at least `stack_size` bytes of stack running `init`
  // (owned from here on, also on failure). Errors: "invalid stack size"
  // (InvalidInput) or pthread_create's error.
  KELP_API static io::Result<Thread> new_(std::size_t stack_size, kelp::thread::lifecycle::ThreadInit* init);
  // Waits for the thread; panics with "failed to join thread: {}" on failure.
  KELP_API void join() &&;
  Thread(Thread&& o) noexcept : native_(o.native_), live_(o.live_) { o.live_ = false; }
  Thread& operator=(Thread&& o) noexcept {
    std::swap(native_, o.native_);
    std::swap(live_, o.live_);
    return *this;
  }
  ~Thread() {
    if (live_) detach(native_);
  }
  unsigned long native() const noexcept { return native_; }

 private:
  explicit Thread(unsigned long native) noexcept : native_(native), live_(true) {}
  KELP_API static void detach(unsigned long native) noexcept;
  unsigned long native_;
  bool live_;
};

}  // namespace kelp::sys::thread::unix

namespace kelp::thread {

// ---- spawn hooks ---------------------------------------------------------------

namespace spawnhook {

struct HookVTable {
  // Runs the hook for the new thread `t`; returns what to run in it.
  detail::BoxedFn (*call)(void* data, const Thread& t);
  void (*drop)(void* data);
};
// A shared, immutable node of a chain.
struct SpawnHook {
  SpawnHook(void* data, const HookVTable* vtable, SpawnHook* next_node) noexcept
      : strong(1), weak(1), hook_data(data), hook_vtable(vtable), next(next_node) {}
  kelp::detail::Atomic<std::intptr_t> strong;
  kelp::detail::Atomic<std::intptr_t> weak;
  void* hook_data;
  const HookVTable* hook_vtable;
  SpawnHook* next;
};

// What a parent hands to its child: the parent's chain and the callables
// its hooks made, in chain order.
class ChildSpawnHooks {
 public:
  ChildSpawnHooks() noexcept = default;
  ChildSpawnHooks(SpawnHook* hooks, Vec<detail::BoxedFn> to_run) noexcept : hooks_(hooks), to_run_(std::move(to_run)) {}
  ChildSpawnHooks(ChildSpawnHooks&& o) noexcept : hooks_(o.hooks_), to_run_(std::move(o.to_run_)) {
    o.hooks_ = nullptr;
  }
  ChildSpawnHooks& operator=(ChildSpawnHooks&&) = delete;
  KELP_API ~ChildSpawnHooks();
  // In the new thread: inherit the chain, run the callables.
  KELP_API void run() &&;

 private:
  SpawnHook* hooks_ = nullptr;
  Vec<detail::BoxedFn> to_run_;
};

// In the parent, for the thread `t` being created.
KELP_API ChildSpawnHooks run_spawn_hooks(const Thread& t);
// Prepends a hook to the calling thread's chain.
KELP_API void add_spawn_hook_erased(void* data, const HookVTable* vtable);
// Drops a chain from its head, iteratively (one reference of the head).
KELP_API void drop_chain(SpawnHook* head) noexcept;

template <class F>
struct HookVTableFor {
  static detail::BoxedFn call(void* data, const Thread& t) { return detail::box_fn(::kelp::detail::call(*static_cast<F*>(data), t)); }
  static void drop(void* data) { detail::box_delete(static_cast<F*>(data)); }
  static constexpr HookVTable table{&call, &drop};
};

}  // namespace spawnhook

// Adds a hook to the calling thread: for every thread spawned from now on
// by this thread or by threads it spawns, `hook(new_thread)` runs in the
// parent and returns a callable that runs first in the child. The newest
// hook runs first.
template <class F>
  requires std::is_invocable_v<const F&, const Thread&>
void add_spawn_hook(F&& hook) {
  using D = std::decay_t<F>;
  spawnhook::add_spawn_hook_erased(detail::box_new<D>(std::forward<F>(hook)), &spawnhook::HookVTableFor<D>::table);
}

// ---- scopes -----------------------------------------------------------------------

namespace scoped {
struct ScopeData {
  explicit ScopeData(Thread main) noexcept : main_thread(std::move(main)) {}
  kelp::detail::Atomic<std::size_t> num_running_threads{0};
  kelp::detail::Atomic<bool> a_thread_panicked{false};
  Thread main_thread;

  KELP_API void increment_num_running_threads();
  KELP_API void decrement_num_running_threads(bool panic) noexcept;
  [[noreturn]] KELP_API void overflow();
};
}  // namespace scoped

// The payload of a thread that panicked, as join() returns it.
using JoinError = panic::Payload;
template <class T>
using Result = kelp::Result<T, JoinError>;

namespace detail {

struct Unit {};
template <class R>
using Stored = std::conditional_t<std::is_void_v<R>, Unit, R>;

// The result slot the new thread and its join handle share.
template <class R>
struct Packet {
  explicit Packet(scoped::ScopeData* s) noexcept : scope(s) {}
  kelp::detail::Atomic<std::size_t> refs{2};
  scoped::ScopeData* scope;
  // The callable's value, or the payload of its panic.
  Option<kelp::Result<Stored<R>, panic::Payload>> result;

  // The last release drops the result and, for a scoped thread, counts it
  // out of its scope (as panicked when nobody took the payload).
  static void release(Packet* p) KELP_MAY_PANIC {
    if (p->refs.fetch_sub(1, kelp::detail::MemoryOrder::AcqRel) != 1) return;
    scoped::ScopeData* s = p->scope;
    const bool unhandled_panic = p->result.is_some() && p->result->is_err();
    box_delete(p);
    if (s != nullptr) s->decrement_num_running_threads(unhandled_panic);
  }
};

// The new thread's main: the inherited hooks, then the user's callable.
template <class F, class R>
struct Main {
  F f;
  Packet<R>* packet;
  spawnhook::ChildSpawnHooks hooks;

  Main(F&& fn, Packet<R>* p, spawnhook::ChildSpawnHooks h) : f(std::move(fn)), packet(p), hooks(std::move(h)) {}
  Main(Main&& o) noexcept(std::is_nothrow_move_constructible_v<F>)
      : f(std::move(o.f)), packet(o.packet), hooks(std::move(o.hooks)) {
    o.packet = nullptr;
  }
  ~Main() KELP_MAY_PANIC {
    if (packet != nullptr) Packet<R>::release(packet);
  }
  // The thread's catch point: a panic of the hooks or the callable ends
  // here, and its payload is the result.
  void operator()() {
    auto r = panic::catch_unwind([this]() -> Stored<R> {
      std::move(hooks).run();
      if constexpr (std::is_void_v<R>) {
        ::kelp::detail::call(std::move(f));
        return Unit{};
      } else {
        return ::kelp::detail::call(std::move(f));
      }
    });
    packet->result = std::move(r);
    Packet<R>* p = packet;
    packet = nullptr;
    Packet<R>::release(p);
  }
};

template <class R>
class JoinInner {
 public:
  JoinInner(sys::thread::unix::Thread native, Thread thread, Packet<R>* packet) noexcept
      : native_(std::move(native)), thread_(std::move(thread)), packet_(packet) {}
  JoinInner(JoinInner&& o) noexcept
      : native_(std::move(o.native_)), thread_(std::move(o.thread_)), packet_(o.packet_) {
    o.packet_ = nullptr;
  }
  JoinInner& operator=(JoinInner&&) = delete;
  ~JoinInner() KELP_MAY_PANIC {
    if (packet_ != nullptr) Packet<R>::release(packet_);
  }

  const Thread& thread() const noexcept { return thread_; }
  bool is_finished() const noexcept { return packet_->refs.load(kelp::detail::MemoryOrder::Acquire) == 1; }

  kelp::thread::Result<R> join() {
    std::move(native_).join();
    Packet<R>* p = packet_;
    packet_ = nullptr;
    KELP_ASSERT(p->result.is_some());
    kelp::Result<Stored<R>, panic::Payload> r = std::move(*p->result);
    p->result = None;
    Packet<R>::release(p);
    if (r.is_err()) return kelp::Err(std::move(r).error());
    if constexpr (std::is_void_v<R>)
      return {};
    else
      return std::move(r).value_unchecked();
  }

 private:
  sys::thread::unix::Thread native_;
  Thread thread_;
  Packet<R>* packet_;
};

template <class F>
using ResultOf = std::decay_t<std::invoke_result_t<std::decay_t<F>&&>>;
template <class F>
using SpawnResult = std::conditional_t<std::is_void_v<std::invoke_result_t<std::decay_t<F>&&>>, void, ResultOf<F>>;

[[noreturn]] KELP_API void failed_to_spawn(const io::Error& e, const panic::Location& loc);
[[noreturn]] KELP_API void scoped_thread_panicked(const panic::Location& loc);
KELP_API fmt::Result debug_scope(const void* value, fmt::Formatter& f);

}  // namespace detail

// An owned permission to join a thread; dropping it detaches the thread.
template <class R>
class JoinHandle {
 public:
  explicit JoinHandle(detail::JoinInner<R> inner) noexcept : inner_(std::move(inner)) {}
  const Thread& thread() const noexcept { return inner_.thread(); }
  // Whether the thread has finished its callable (join would not block
  // for long).
  bool is_finished() const noexcept { return inner_.is_finished(); }
  // Waits for the thread and gives its callable's result.
  Result<R> join() && { return inner_.join(); }

 private:
  detail::JoinInner<R> inner_;
};

// The same for a thread of a scope; the scope joins it if nobody does.
// It must not outlive the scope's callable.
template <class R>
class ScopedJoinHandle {
 public:
  explicit ScopedJoinHandle(detail::JoinInner<R> inner) noexcept : inner_(std::move(inner)) {}
  const Thread& thread() const noexcept { return inner_.thread(); }
  bool is_finished() const noexcept { return inner_.is_finished(); }
  Result<R> join() && { return inner_.join(); }

 private:
  detail::JoinInner<R> inner_;
};

class Scope;

// Configures a new thread: its name and stack size.
class Builder {
 public:
  Builder() noexcept = default;
  // The thread's name (replacing any earlier one).
  Builder& name(String n) & {
    name_ = std::move(n);
    return *this;
  }
  Builder&& name(String n) && { return std::move(name(std::move(n))); }
  Builder& name(Str n) & { return name(String::from(n)); }
  Builder&& name(Str n) && { return std::move(name(String::from(n))); }
  // The stack size in bytes (raised to the system's minimum).
  Builder& stack_size(std::size_t bytes) & {
    stack_size_ = bytes;
    has_stack_size_ = true;
    return *this;
  }
  Builder&& stack_size(std::size_t bytes) && { return std::move(stack_size(bytes)); }

  // Spawns `f` on a new thread.
  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&&>
  io::Result<JoinHandle<detail::SpawnResult<F>>> spawn(F&& f) && {
    using R = detail::SpawnResult<F>;
    KELP_TRY(detail::JoinInner<R> inner, spawn_inner<R>(std::forward<F>(f), nullptr));
    return JoinHandle<R>(std::move(inner));
  }
  // Spawns `f` on a new thread of the scope `s`.
  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&&>
  io::Result<ScopedJoinHandle<detail::SpawnResult<F>>> spawn_scoped(Scope& s, F&& f) &&;

 private:
  template <class R, class F>
  io::Result<detail::JoinInner<R>> spawn_inner(F&& f, scoped::ScopeData* scope);

  // A plain word and flag rather than an Option: GCC 12 under the
  // sanitizers warns that the Option's value may be read uninitialised.
  std::size_t stack_size_ = 0;
  bool has_stack_size_ = false;
  Option<String> name_;
};

// Runs `f(scope)`, then waits for every thread spawned in the scope before
// returning f's result; those threads may borrow anything that outlives
// the call.
class Scope {
 public:
  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&&>
  ScopedJoinHandle<detail::SpawnResult<F>> spawn(F&& f, const panic::Location& loc = panic::Location::caller()) {
    auto r = Builder().spawn_scoped(*this, std::forward<F>(f));
    if (r.is_err()) detail::failed_to_spawn(r.error(), loc);
    return std::move(r).value_unchecked();
  }
  const scoped::ScopeData& data() const noexcept { return data_; }

  // For thread::scope: made only there.
  struct Token {};
  explicit Scope(Token) : data_(current()) {}
  Scope(const Scope&) = delete;
  // Waits until every thread of the scope is done.
  void wait_all(const panic::Location& loc) {
    while (data_.num_running_threads.load(kelp::detail::MemoryOrder::Acquire) != 0) park();
    if (data_.a_thread_panicked.load(kelp::detail::MemoryOrder::Relaxed)) detail::scoped_thread_panicked(loc);
  }

 private:
  scoped::ScopeData data_;
  friend class Builder;
};

template <class F>
  requires std::is_invocable_v<F&&, Scope&>
auto scope(F&& f, const panic::Location& loc = panic::Location::caller()) {
  Scope s{Scope::Token{}};
  if constexpr (std::is_void_v<std::invoke_result_t<F&&, Scope&>>) {
    ::kelp::detail::call(std::forward<F>(f), s);
    s.wait_all(loc);
  } else {
    auto r = ::kelp::detail::call(std::forward<F>(f), s);
    s.wait_all(loc);
    return r;
  }
}

// Spawns `f` on a new unnamed thread; panics with "failed to spawn
// thread: {:?}" when the system refuses.
template <class F>
  requires std::is_invocable_v<std::decay_t<F>&&>
JoinHandle<detail::SpawnResult<F>> spawn(F&& f, const panic::Location& loc = panic::Location::caller()) {
  auto r = Builder().spawn(std::forward<F>(f));
  if (r.is_err()) detail::failed_to_spawn(r.error(), loc);
  return std::move(r).value_unchecked();
}

// ---- inline bodies ----------------------------------------------------------------

template <class R, class F>
io::Result<detail::JoinInner<R>> Builder::spawn_inner(F&& f, scoped::ScopeData* scope) {
  const std::size_t stack = has_stack_size_ ? stack_size_ : detail::min_stack();
  Thread my_thread = name_.is_some() ? Thread::new_(ThreadId::new_(), Option<Str>(name_->as_str()))
                                     : Thread::new_unnamed(ThreadId::new_());
  auto* packet = detail::box_new<detail::Packet<R>>(scope);
  spawnhook::ChildSpawnHooks hooks = spawnhook::run_spawn_hooks(my_thread);
  using M = detail::Main<std::decay_t<F>, R>;
  detail::BoxedFn main = detail::box_fn(M(std::decay_t<F>(std::forward<F>(f)), packet, std::move(hooks)));
  if (scope != nullptr) scope->increment_num_running_threads();
  Thread for_init = my_thread;
  auto* init = detail::box_new<lifecycle::ThreadInit>(lifecycle::ThreadInit{std::move(for_init).into_raw(), main});
  io::Result<sys::thread::unix::Thread> native = sys::thread::unix::Thread::new_(stack, init);
  if (native.is_err()) {
    // The init block (with the main's reference) is gone; drop the handle's.
    detail::Packet<R>::release(packet);
    return kelp::Err(std::move(native).error());
  }
  return detail::JoinInner<R>(std::move(native).value_unchecked(), std::move(my_thread), packet);
}

template <class F>
  requires std::is_invocable_v<std::decay_t<F>&&>
io::Result<ScopedJoinHandle<detail::SpawnResult<F>>> Builder::spawn_scoped(Scope& s, F&& f) && {
  using R = detail::SpawnResult<F>;
  KELP_TRY(detail::JoinInner<R> inner, spawn_inner<R>(std::forward<F>(f), &s.data_));
  return ScopedJoinHandle<R>(std::move(inner));
}

}  // namespace kelp::thread

namespace kelp::fmt {
// Scope { num_running_threads: 1, a_thread_panicked: false, main_thread: Thread { .. }, .. }
template <> struct Debug<thread::Scope> { static constexpr RenderFn erased = &thread::detail::debug_scope; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
