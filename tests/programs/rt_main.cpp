// A program that starts through kelp::rt::start and does what its first
// argument names; tests/std/rt checks its exit status and output.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kelp/io/stdio.hpp>
#include <kelp/panic/panic.hpp>
#include <kelp/panicking.hpp>
#include <kelp/string/string.hpp>
#include <kelp/rt/rt.hpp>
#include <kelp/thread/spawn.hpp>

namespace {

const char* mode = "";

// Bit fd set when descriptor fd (0..2) is open on /dev/null.
int null_fds() {
  struct stat null_st;
  if (::stat("/dev/null", &null_st) != 0) return 100;
  int bits = 0;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_rdev == null_st.st_rdev && S_ISCHR(st.st_mode)) bits |= 1 << fd;
  }
  return bits;
}

// 0 default, 1 ignored, 2 other.
int sigpipe_disposition() {
  struct sigaction sa;
  if (::sigaction(SIGPIPE, nullptr, &sa) != 0) return 3;
  if (sa.sa_handler == SIG_DFL) return 0;
  if (sa.sa_handler == SIG_IGN) return 1;
  return 2;
}

void exit_again() { kelp::process::exit(5); }

struct Mine {
  int v;
};

// Payloads boxed in the shared object are recognised here, and this
// program's own type too (the program is built with hidden visibility).
int payload_types() {
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  auto a = kelp::panic::catch_unwind([] { kelp::panicking::panic("static"); });
  int n = 1;
  auto b = kelp::panic::catch_unwind([&] { KELP_PANIC("{}", n); });
  auto c = kelp::panic::catch_unwind([] { kelp::panic::panic_any(Mine{3}); });
  int bad = 0;
  if (!a.error().is<kelp::Str>()) bad |= 1;
  if (!b.error().is<kelp::String>() || *b.error().as_str() != kelp::Str("1")) bad |= 2;
  if (c.error().downcast_ref<Mine>() == nullptr || c.error().downcast_ref<Mine>()->v != 3) bad |= 4;
  if (c.error().as_str().is_some()) bad |= 8;
  return bad;
}

int real_main() {
  if (strcmp(mode, "exit3") == 0) return 3;
  if (strcmp(mode, "exitm1") == 0) return -1;
  if (strcmp(mode, "panic") == 0) kelp::panicking::panic("main panics");
  if (strcmp(mode, "fds") == 0) return null_fds();
  if (strcmp(mode, "sigpipe") == 0) return sigpipe_disposition();
  if (strcmp(mode, "exit_threads") == 0) {
    auto a = kelp::thread::spawn([] { kelp::process::exit(7); });
    auto b = kelp::thread::spawn([] { kelp::process::exit(7); });
    (void)std::move(a).join();
    (void)std::move(b).join();
    return 1;
  }
  if (strcmp(mode, "reentrant") == 0) {
    ::atexit(&exit_again);
    kelp::process::exit(4);
  }
  if (strcmp(mode, "payloads") == 0) return payload_types();
  // A whole line, then text with no newline left in the buffer: only the
  // exit cleanup writes the tail.
  if (strcmp(mode, "print_return") == 0) {
    kelp::print("line {}\ntail {}", 1, 2);
    return 0;
  }
  if (strcmp(mode, "print_exit") == 0) {
    kelp::print("line {}\ntail {}", 1, 2);
    kelp::process::exit(6);
  }
  if (strcmp(mode, "cleanup_twice") == 0) {
    kelp::rt::cleanup();
    kelp::rt::cleanup();
    return 0;
  }
  return 99;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) mode = argv[1];
  const std::uint8_t sigpipe = argc > 2 ? static_cast<std::uint8_t>(atoi(argv[2])) : 0;
  return kelp::rt::start(argc, argv, real_main, sigpipe);
}
