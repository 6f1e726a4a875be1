// The runtime start of a program (descriptors, SIGPIPE, main thread,
// arguments, the catch around main), the once-only cleanup, the exit guard,
// process::exit and process::abort, and the load-time argument capture.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <kelp/detail/atomic.hpp>
#include <kelp/io/stdio_cleanup.hpp>
#include <kelp/panic/panic.hpp>
#include <kelp/panicking.hpp>
#include <kelp/rt/rt.hpp>
#include <kelp/rt/rt_impl.hpp>
#include <kelp/sync/once.hpp>
#include <kelp/sys/rtabort.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/thread/thread.hpp>

namespace kelp::sys::args::unix::imp {

namespace {
constinit std::intptr_t ARGC = 0;
constinit const char* const* ARGV = nullptr;

void cleanup_at_exit() { kelp::rt::cleanup(); }

// Called by the dynamic loader when the library is loaded (glibc passes
// argc, argv and envp to .init_array functions). Programs that do not go
// through the runtime start get the exit flush from here too.
void init_wrapper(int argc, char** argv, char**) {
  ARGC = argc;
  ARGV = argv;
  (void)std::atexit(&cleanup_at_exit);
}
}  // namespace

using InitFn = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".init_array")]] KELP_API InitFn ARGV_INIT_ARRAY = &init_wrapper;

std::intptr_t argc() noexcept { return ARGC; }
const char* const* argv() noexcept { return ARGV; }

void store(std::intptr_t argc, const char* const* argv) noexcept {
  ARGC = argc;
  ARGV = argv;
}

}  // namespace kelp::sys::args::unix::imp

namespace kelp::sys::pal::unix {

namespace {
constinit std::uint8_t SIGPIPE_ATTRIBUTE_USED = 0;
constinit std::size_t PAGE_SIZE = 0;

// Fills the closed descriptor `fd` (the lowest free one) from /dev/null.
// `opened` is the descriptor /dev/null was opened on, or -1.
void reopen(int fd, int& opened) noexcept {
  (void)fd;
  if (opened >= 0 && syscalls().dup(opened) != -1) return;
  opened = syscalls().open64("/dev/null", O_RDWR, 0);
  if (opened == -1) std::abort();
}
}  // namespace

bool sigpipe_attribute_used() noexcept { return SIGPIPE_ATTRIBUTE_USED != 0; }
std::size_t page_size() noexcept { return PAGE_SIZE; }

void sanitize_standard_fds() noexcept {
  pollfd pfds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  int opened = -1;
  for (;;) {
    if (syscalls().poll(pfds, 3, 0) != -1) {
      for (const pollfd& p : pfds)
        if ((p.revents & POLLNVAL) != 0) reopen(p.fd, opened);
      return;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EINVAL || e == ENOMEM || e == EAGAIN) {
      for (int fd = 0; fd < 3; ++fd)
        if (syscalls().fcntl(fd, F_GETFD, 0) == -1 && errno == EBADF) reopen(fd, opened);
      return;
    }
    std::abort();
  }
}

void set_sigpipe(std::uint8_t sigpipe) {
  // (SIG_DFL is the null handler: `set` tells whether to call at all.)
  sighandler_t handler = SIG_DFL;
  bool set = true;
  switch (sigpipe) {
    case 0: handler = SIG_IGN; break;
    case 1: set = false; break;
    case 2: handler = SIG_IGN; break;
    case 3: handler = SIG_DFL; break;
    default: panicking::panic("internal error: entered unreachable code");
  }
  if (sigpipe != 0) SIGPIPE_ATTRIBUTE_USED = 1;
  if (set && ::signal(SIGPIPE, handler) == SIG_ERR)
    abort_internal_fatal("assertion failed: signal(libc::SIGPIPE, handler) != libc::SIG_ERR");
}

void init_page_size() noexcept { PAGE_SIZE = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace kelp::sys::pal::unix

namespace kelp::sys::exit {

namespace {
// 0, or the errno cell address of the thread that exits.
constinit kelp::detail::Atomic<std::uintptr_t> EXITING_THREAD{0};
}  // namespace

void unique_thread_exit() {
  const std::uintptr_t me = reinterpret_cast<std::uintptr_t>(&errno);
  std::uintptr_t expected = 0;
  if (EXITING_THREAD.compare_exchange_strong(expected, me, kelp::detail::MemoryOrder::Relaxed,
                                             kelp::detail::MemoryOrder::Relaxed))
    return;
  if (expected == me) panicking::panic_nounwind("std::process::exit called re-entrantly");
  for (;;) ::pause();
}

void exit(int code) {
  unique_thread_exit();
  std::exit(code);
}

}  // namespace kelp::sys::exit

namespace kelp::rt {

namespace {
constinit sync::Once CLEANUP;

// A panic escaped start-up or cleanup: the payload is leaked (dropping it
// could panic again).
[[noreturn]] void handle_rt_panic(panic::Payload payload) {
  const panic::PayloadVTable* vt;
  (void)std::move(payload).into_raw(&vt);
  sys::abort_internal_fatal("initialization or cleanup bug");
}

template <class F>
void or_rt_abort(F&& f) {
  auto r = panic::catch_unwind(std::forward<F>(f));
  if (r.is_err()) handle_rt_panic(std::move(r).error());
}
}  // namespace

void cleanup() {
  CLEANUP.call_once([] {
    io::stdio::cleanup();
    // HOOK: the main thread's alternate signal stack is released here once
    // stack-overflow detection exists.
  });
}

std::intptr_t lang_start_internal(MainFn main, void* data, std::intptr_t argc, const char* const* argv,
                                  std::uint8_t sigpipe) {
  thread::main_thread::set(thread::current_::id::get_or_init());
  or_rt_abort([&] {
    sys::pal::unix::sanitize_standard_fds();
    sys::pal::unix::set_sigpipe(sigpipe);
    sys::pal::unix::init_page_size();
    // HOOK: the main thread's stack-overflow handler is installed here.
    sys::args::unix::imp::store(argc, argv);
  });
  std::intptr_t code = 101;
  {
    auto r = panic::catch_unwind([&] { return main(data); });
    if (r.is_ok()) {
      code = *r;
    } else {
      auto dropped = panic::catch_unwind([&] { panic::Payload p = std::move(r).error(); });
      if (dropped.is_err()) {
        const panic::PayloadVTable* vt;
        (void)std::move(dropped).error().into_raw(&vt);
        sys::abort_internal_fatal("drop of the panic payload panicked");
      }
    }
  }
  or_rt_abort([] { cleanup(); });
  or_rt_abort([] { sys::exit::unique_thread_exit(); });
  return code;
}

}  // namespace kelp::rt

namespace kelp::process {

void exit(std::int32_t code) {
  rt::cleanup();
  sys::exit::exit(code);
}

void abort() { std::abort(); }

}  // namespace kelp::process
