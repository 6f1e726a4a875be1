// Native threads: creation with the stack-size rules, the start trampoline,
// join and detach; sleeping and yielding through the system-call seam.
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sys/rtabort.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/thread/internal.hpp>
#include <kelp/thread/spawn.hpp>
#include <kelp/time/chrono.hpp>

namespace kelp::thread::detail {
kelp::detail::Atomic<std::size_t> MIN_STACK_CACHE{0};
}  // namespace kelp::thread::detail

namespace kelp::thread::lifecycle {
// Frees a start package whose thread never ran. The handle and closure are taken out before the
// box is deleted, and the closure is dropped without being called.
void drop_thread_init(ThreadInit* init) noexcept {
  Thread handle = Thread::from_raw(init->handle);
  const detail::BoxedFn start = init->start;
  detail::box_delete(init);
  start.vtable->drop(start.data);
}
}  // namespace kelp::thread::lifecycle

namespace kelp::sys::thread::unix {

using namespace kelp::literals;
using kelp::thread::lifecycle::ThreadInit;

// Native handles are kept as unsigned long, so the casts in new_, join and detach must not lose
// bits.
static_assert(sizeof(pthread_t) == sizeof(unsigned long));

namespace {

// __pthread_get_minstack: 1 = not looked up yet, 0 = absent, else the function.
using GetMinstack = std::size_t (*)(const pthread_attr_t*);
constinit kelp::detail::Atomic<std::uintptr_t> MINSTACK_FN{1};

// Finds the smallest stack for these attributes, asking the C library's own function if it exists.
// Relaxed is enough for the cache: racing threads just repeat the lookup and store the same
// answer.
std::size_t min_stack_size(const pthread_attr_t* attr) {
  std::uintptr_t f = MINSTACK_FN.load(kelp::detail::MemoryOrder::Relaxed);
  if (f == 1) {
    f = reinterpret_cast<std::uintptr_t>(::dlsym(RTLD_DEFAULT, "__pthread_get_minstack"));
    MINSTACK_FN.store(f, kelp::detail::MemoryOrder::Relaxed);
  }
  if (f == 0) return PTHREAD_STACK_MIN;
  return reinterpret_cast<GetMinstack>(f)(attr);
}

// For pthread calls, which return the error number instead of setting errno.
void assert_zero(int r) { KELP_ASSERT_EQ(r, 0); }

// The start routine of every thread the library creates.
void* thread_start(void* arg) noexcept {
  auto* init = static_cast<ThreadInit*>(arg);
  // Copied out because init is deleted before the closure is called.
  const kelp::thread::detail::BoxedFn start = init->start;
  {
    // init's reference; the current-thread slot takes a second one.
    kelp::thread::Thread handle = kelp::thread::Thread::from_raw(init->handle);
    kelp::thread::current_::detail::set_current_for_spawn(handle);

    // The kernel keeps at most 15 bytes of a name.
    char buf[16] = {};
    // The zeroed 16-byte buffer keeps a terminator after at most 15 copied bytes:
    // "background-worker-7" becomes "background-work".
    if (const char* name = handle.cname(); name != nullptr) {
      ::memcpy(buf, name, ::strnlen(name, 15));
      (void)::pthread_setname_np(::pthread_self(), buf);
    } else if (kelp::thread::main_thread::get() == kelp::Option<kelp::thread::ThreadId>(handle.id())) {
      ::memcpy(buf, "main", 4);
      (void)::pthread_setname_np(::pthread_self(), buf);
    }
    kelp::thread::detail::box_delete(init);
  }

  // HOOK: the stack-overflow handler of a non-main thread is installed here
  // and dropped after the call.
  // HOOK: the catch point of an escaping panic replaces this try block; a
  // panic or exception may not leave the thread.
  try {
    start.vtable->call_once(start.data);
  } catch (...) {
    panicking::panic_cannot_unwind();
  }
  return nullptr;
}

}  // namespace

// Takes over init on every path: a successful pthread_create hands it to thread_start, which
// deletes it, while the error returns free it through drop_thread_init.
io::Result<Thread> Thread::new_(std::size_t stack_size, ThreadInit* init) {
  pthread_attr_t attr;
  assert_zero(::pthread_attr_init(&attr));
  const std::size_t min = min_stack_size(&attr);
  // A request below the minimum is raised rather than refused, so 0 gives the smallest stack.
  std::size_t size = stack_size > min ? stack_size : min;
  if (int r = ::pthread_attr_setstacksize(&attr, size); r != 0) {
    KELP_ASSERT_EQ(r, EINVAL);
    // Some systems want a multiple of the page size.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to a whole page; the mask needs a power of two. With 4096-byte pages, 20000
    // becomes 24095 and then 20480.
    size = (size + page - 1) & ~(page - 1);
    if (::pthread_attr_setstacksize(&attr, size) != 0) {
      (void)::pthread_attr_destroy(&attr);
      kelp::thread::lifecycle::drop_thread_init(init);
      return kelp::Err(KELP_IO_CONST_ERROR(io::ErrorKind::InvalidInput, "invalid stack size"));
    }
  }
  pthread_t native;
  // On success the new thread may already have deleted init by the time this returns, so it must
  // not be touched afterwards.
  const int r = ::pthread_create(&native, &attr, &thread_start, init);
  assert_zero(::pthread_attr_destroy(&attr));
  if (r != 0) {
    kelp::thread::lifecycle::drop_thread_init(init);
    return kelp::Err(io::Error::from_errno(r));
  }
  return Thread(static_cast<unsigned long>(native));
}

void Thread::join() && {
  // Cleared before the join, so the object is no longer marked live even if the panic below
  // unwinds.
  live_ = false;
  if (int r = ::pthread_join(static_cast<pthread_t>(native_), nullptr); r != 0) {
    const io::Error e = io::Error::from_errno(r);
    panicking::panic_fmt(format_args("failed to join thread: {}"_f, e));
  }
}

void Thread::detach(unsigned long native) noexcept { (void)::pthread_detach(static_cast<pthread_t>(native)); }

}  // namespace kelp::sys::thread::unix

namespace kelp::thread {

using namespace kelp::literals;

namespace {
// Callers have already ruled out EINTR, so the assertion fails and panics with both values; the
// end is unreachable only while they keep to that.
[[noreturn]] void sleep_failed(int r) {
  const int eintr = EINTR;
  KELP_ASSERT_EQ(r, eintr);
  __builtin_unreachable();
}

// clock_nanosleep through the seam: 0 or the error number.
int nanosleep_call(int flags, const struct timespec* req, struct timespec* rem) {
  return sys::syscalls().clock_nanosleep(CLOCK_MONOTONIC, flags, req, rem);
}

// Sleeps for a relative time, in pieces if the seconds do not fit the signed tv_sec. A zero
// duration makes no system call.
void sleep_parts(std::uint64_t secs, std::uint32_t nanos) {
  if (secs == 0 && nanos == 0) return;
  constexpr std::uint64_t MAX_CHUNK = static_cast<std::uint64_t>(INT64_MAX);
  while (secs > 0 || nanos > 0) {
    const std::uint64_t chunk = secs < MAX_CHUNK ? secs : MAX_CHUNK;
    secs -= chunk;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(chunk);
    ts.tv_nsec = static_cast<long>(nanos);
    // ts is both request and remainder, so an interrupted call overwrites it with the time still
    // to sleep.
    const int r = nanosleep_call(0, &ts, &ts);
    if (r == 0) {
      // The first full piece has slept the nanoseconds too; later pieces must not repeat them.
      nanos = 0;
    } else if (r == EINTR) {
      // Added, not assigned, because secs may still hold later pieces. If a 5 s sleep is
      // interrupted with 3 s and 200 ns left, secs goes from 0 to 3 and nanos becomes 200.
      secs += static_cast<std::uint64_t>(ts.tv_sec);
      nanos = static_cast<std::uint32_t>(ts.tv_nsec);
    } else {
      sleep_failed(r);
    }
  }
}
}  // namespace

void sleep(time::Duration d) { sleep_parts(d.as_secs(), d.subsec_nanos()); }

// 2500 ms becomes 2 s and 500000000 ns; the largest product, 999000000, fits 32 bits.
void sleep_ms(std::uint32_t ms) { sleep_parts(ms / 1000, (ms % 1000) * 1'000'000u); }

// The deadline is absolute, so an interrupted call is repeated with the same ts and the
// interruptions add no drift. A deadline already past returns at once.
void sleep_until(time::Instant deadline) {
  const sys::pal::unix::time::Timespec t = deadline.as_timespec();
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(t.tv_sec);
  ts.tv_nsec = static_cast<long>(t.tv_nsec);
  for (;;) {
    const int r = nanosleep_call(TIMER_ABSTIME, &ts, nullptr);
    if (r == 0) return;
    if (r == EINTR) continue;
    const int eintr = EINTR;
    if (r != eintr)
      panicking::panic_fmt(format_args("assertion `left == right` failed: timespec is in range,\n"
                                       "                         clockid is valid and kernel should support it\n"
                                       "  left: {:?}\n right: {:?}"_f,
                                       r, eintr));
  }
}

void yield_now() { (void)sys::syscalls().sched_yield(); }

// ---- scopes --------------------------------------------------------------------

namespace scoped {

void ScopeData::increment_num_running_threads() {
  const std::size_t old = num_running_threads.fetch_add(1, kelp::detail::MemoryOrder::Relaxed);
  // The count is refused once it reaches half its range, seen as a negative signed value. That
  // leaves ample room for other threads to increment before overflow takes its own step back, so
  // the counter does not wrap to 0.
  if (static_cast<std::intptr_t>(old) < 0) overflow();
}

void ScopeData::overflow() {
  // Undoes the increment first, or the scope would wait for a thread that never started; false, as
  // no thread panicked.
  decrement_num_running_threads(false);
  panicking::panic("too many running threads in thread scope");
}

void ScopeData::decrement_num_running_threads(bool panic) noexcept {
  // Stored before the Release decrement, so a thread that reads the resulting count with Acquire
  // also sees the panic flag.
  if (panic) a_thread_panicked.store(true, kelp::detail::MemoryOrder::Relaxed);
  // The scope may end as soon as the count reaches 0: keep our own reference
  // to the thread to wake.
  const Thread to_wake = main_thread;
  // fetch_sub returns the old value, so 1 means this was the last running thread.
  if (num_running_threads.fetch_sub(1, kelp::detail::MemoryOrder::Release) == 1) to_wake.unpark();
}

}  // namespace scoped

namespace detail {

void failed_to_spawn(const io::Error& e, const panic::Location& loc) {
  panicking::panic_fmt(format_args("failed to spawn thread: {:?}"_f, e), loc);
}

void scoped_thread_panicked(const panic::Location& loc) {
  panicking::panic("a scoped thread panicked", loc);
}

fmt::Result debug_scope(const void* value, fmt::Formatter& f) {
  const scoped::ScopeData& d = static_cast<const Scope*>(value)->data();
  // The two relaxed loads are separate, so while threads are finishing the output may mix two
  // moments.
  const std::size_t n = d.num_running_threads.load(kelp::detail::MemoryOrder::Relaxed);
  const bool panicked = d.a_thread_panicked.load(kelp::detail::MemoryOrder::Relaxed);
  return f.debug_struct("Scope")
      .field("num_running_threads", n)
      .field("a_thread_panicked", panicked)
      .field("main_thread", d.main_thread)
      .finish_non_exhaustive();
}

}  // namespace detail

}  // namespace kelp::thread
