// Whole-process behaviour of the standard streams; tests/programs/stdio_checks.py
// runs each scenario and checks what reaches the descriptors and how the
// process ends.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/io/stdio.hpp>

namespace {

int closed_start() {
  // Whichever of 0, 1, 2 the driver closed: every stream still works.
  kelp::String line;
  // A failed read_line prints as 999 below, which keeps it apart from 0, the count at end of
  // input.
  auto n = kelp::io::stdin().read_line(line);
  std::uint8_t four[4];
  auto exact = kelp::io::stdin().read_exact(four);
  kelp::println("stdin {} {}", n.is_ok() ? *n : 999, exact.is_err() ? kelp::format("{}", exact.error()) : kelp::String());
  kelp::eprintln("stderr ok");
  return 0;
}

int epipe() {
  ::signal(SIGPIPE, SIG_IGN);
  // Ten million lines far exceed what a pipe can hold, so a write must meet the closed end. With
  // the signal ignored, that write fails with EPIPE instead of killing the process.
  for (int i = 0; i < 10'000'000; ++i) kelp::println("line {}", i);
  return 0;
}

int capture() {
  std::string seen;
  // The thread fills seen and main reads it only after join, which orders the two without a lock.
  std::thread t([&] {
    kelp::io::OutputCapture cap;
    (void)kelp::io::stdio::set_output_capture(kelp::Option<kelp::io::OutputCapture>(cap));
    kelp::println("captured {}", 1);
    kelp::eprintln("captured {}", 2);
    auto bytes = cap.contents();
    seen.assign(bytes.begin(), bytes.end());
  });
  t.join();
  kelp::println("main");
  kelp::print("thread saw: {}", seen);
  return 0;
}

// Both ways out run the exit handlers, and the text has no newline that could have pushed it out
// earlier.
int no_trailing_newline(bool via_exit) {
  kelp::print("no newline {}", 1);
  if (via_exit) std::exit(0);
  return 0;
}

// Multiples of 3 go through C stdio, the rest through kelp: 667 and 1333 lines.
int mixed() {
  for (int i = 0; i < 2000; ++i) {
    if (i % 3 == 0)
      std::printf("c %d\n", i);
    else
      kelp::println("k {}", i);
  }
  return 0;
}

int take_fd() {
  kelp::print("pending ");
  auto fd = kelp::io::take_fd(kelp::io::stdout());
  if (fd.is_err()) return 3;
  kelp::println("lost in /dev/null");
  (void)kelp::io::stdout().flush();
  // The raw write bypasses the stream's buffer; sizeof msg - 1 drops the terminating NUL.
  const char msg[] = "via the duplicate\n";
  if (::write(fd.value_unchecked().as_raw_fd(), msg, sizeof msg - 1) < 0) return 4;
  return 0;
}

int threads() {
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t) {
    ts.emplace_back([t] {
      // Each thread has its own letter and length, 3000 to 3259, so a torn or interleaved line
      // shows. t is captured by value because the loop goes on changing it.
      const std::string line(3000 + t * 37, static_cast<char>('a' + t));
      for (int i = 0; i < 100; ++i) kelp::println("{}:{}", t, line);
    });
  }
  for (auto& t : ts) t.join();
  return 0;
}

struct Nested {};

}  // namespace

namespace kelp::fmt {
// A Display that prints to standard output itself.
template <> struct Display<Nested> {
  // Runs while the outer println is still formatting, so the same thread enters standard output a
  // second time.
  static Result fmt(const Nested&, Formatter& f) {
    kelp::print("[nested]");
    return f.write_str("inner");
  }
};
}  // namespace kelp::fmt

namespace {
// Must stay below the Display specialisation, which has to be declared before its first use.
int nested() {
  kelp::println("before {} after", Nested{});
  return 0;
}
}  // namespace

// A missing or unknown scenario gives 2, distinct from the 3 and 4 of take_fd.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string what = argv[1];
  if (what == "closed") return closed_start();
  if (what == "epipe") return epipe();
  if (what == "capture") return capture();
  if (what == "no-newline") return no_trailing_newline(false);
  if (what == "no-newline-exit") return no_trailing_newline(true);
  if (what == "mixed") return mixed();
  if (what == "take-fd") return take_fd();
  if (what == "threads") return threads();
  if (what == "nested") return nested();
  return 2;
}
