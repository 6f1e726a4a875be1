// The standard streams inside one process: output capture per thread,
// printing through the locks (a Display that prints), the single-borrow
// cell, the closed-descriptor rule on standard error and standard input
// (faked through the system-call seam), and the Debug forms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>
#include <string>
#include <thread>

#include <kelp/fmt/format.hpp>
#include <kelp/io/stdio.hpp>
#include <kelp/sys/syscall_testing.hpp>

namespace {

std::string text_of(const kelp::Vec<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(OutputCapture, AbsentCaptureBeforeAnyIsANoOp) {
  // Runs first in this binary's order only by luck; what holds always: an
  // absent capture gives back an absent one.
  EXPECT_TRUE(kelp::io::stdio::set_output_capture(kelp::None).is_none());
}

TEST(OutputCapture, PrintingGoesIntoTheCaptureOfThisThreadOnly) {
  kelp::io::OutputCapture cap;
  EXPECT_TRUE(kelp::io::stdio::set_output_capture(kelp::Option<kelp::io::OutputCapture>(cap)).is_none());
  kelp::println("{} items", 3);
  kelp::print("no newline");
  kelp::eprintln("to {}", "stderr");
  std::string other;
  std::thread([&] {
    kelp::io::OutputCapture mine;
    (void)kelp::io::stdio::set_output_capture(kelp::Option<kelp::io::OutputCapture>(mine));
    kelp::println("from the thread");
    other = text_of(mine.contents());
  }).join();
  auto prev = kelp::io::stdio::set_output_capture(kelp::None);
  ASSERT_TRUE(prev.is_some());
  EXPECT_TRUE(prev->ptr_eq(cap));
  EXPECT_EQ(text_of(cap.contents()), "3 items\nno newlineto stderr\n");
  EXPECT_EQ(other, "from the thread\n");
}

struct Nested {};
}  // namespace

namespace kelp::fmt {
template <> struct Display<Nested> {
  static Result fmt(const Nested&, Formatter& f) {
    // The slot is empty while the outer print runs: this goes to stdout.
    kelp::print("[nested]");
    return f.write_str("inner");
  }
};
}  // namespace kelp::fmt

namespace {

TEST(OutputCapture, NestedPrintInsideACapturedPrintGoesToTheStream) {
  kelp::io::OutputCapture cap;
  (void)kelp::io::stdio::set_output_capture(kelp::Option<kelp::io::OutputCapture>(cap));
  kelp::println("a {} b", Nested{});
  (void)kelp::io::stdio::set_output_capture(kelp::None);
  EXPECT_EQ(text_of(cap.contents()), "a inner b\n");
}

TEST(Stdout, DisplayThatPrintsInsideAPrintDoesNotDeadlock) {
  kelp::println("outer {} end", Nested{});
  auto l1 = kelp::io::stdout().lock();
  auto l2 = kelp::io::stdout().lock();  // reentrant
  EXPECT_TRUE(kelp::io::write(l2, "locked twice\n").is_ok());
}

TEST(Stderr, ClosedDescriptorIsASink) {
  auto& t = kelp::sys::testing::syscalls_mut();
  auto saved = t.write;
  auto saved_v = t.writev;
  t.write = [](int fd, const void* b, std::size_t n) -> ssize_t {
    if (fd == 2) {
      errno = EBADF;
      return -1;
    }
    return ::write(fd, b, n);
  };
  t.writev = [](int, const struct iovec*, int) -> ssize_t {
    errno = EBADF;
    return -1;
  };
  kelp::eprintln("discarded {}", 1);  // no panic
  auto n = kelp::io::stderr().write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("abc"), 3));
  t.write = saved;
  t.writev = saved_v;
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, 3u);
}

TEST(Stderr, OtherErrorsPanicWithTheStreamName) {
  EXPECT_DEATH(
      {
        auto& t = kelp::sys::testing::syscalls_mut();
        // Only the printed text fails: the panic message still reaches fd 2.
        t.write = [](int fd, const void* b, std::size_t n) -> ssize_t {
          if (n == 1 && *static_cast<const char*>(b) == '#') {
            errno = EIO;
            return -1;
          }
          return ::write(fd, b, n);
        };
        kelp::eprintln("#");
      },
      "failed printing to stderr: Input/output error");
}

TEST(Stdin, ClosedDescriptorReadsAsEmpty) {
  auto& t = kelp::sys::testing::syscalls_mut();
  auto saved = t.read;
  t.read = [](int fd, void* b, std::size_t n) -> ssize_t {
    if (fd == 0) {
      errno = EBADF;
      return -1;
    }
    return ::read(fd, b, n);
  };
  kelp::String line;
  auto n = kelp::io::stdin().read_line(line);
  std::uint8_t buf[4];
  auto e = kelp::io::stdin().read_exact(buf);
  t.read = saved;
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, 0u);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(kelp::format("{}", e.error()).as_string_view(), "failed to fill whole buffer");
}

TEST(Stdout, ConcurrentPrintsTakeTheLockInTurn) {
  // Descriptor 1 on /dev/null meanwhile; what matters is that the lock,
  // the cell and the staging stay consistent (the sanitizer builds check).
  std::fflush(stdout);
  int saved = ::dup(1);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([t] {
      for (int i = 0; i < 300; ++i) {
        kelp::println("thread {} line {} {}", t, i, Nested{});
        auto l = kelp::io::stdout().lock();
        (void)kelp::io::write(l, "locked {}\n", i);
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_TRUE(kelp::io::stdout().flush().is_ok());
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
}

TEST(Stdio, DebugForms) {
  EXPECT_EQ(kelp::format("{:?}", kelp::io::stdout()).as_string_view(), "Stdout { .. }");
  EXPECT_EQ(kelp::format("{:?}", kelp::io::stderr()).as_string_view(), "Stderr { .. }");
  EXPECT_EQ(kelp::format("{:?}", kelp::io::stdin()).as_string_view(), "Stdin { .. }");
}

}  // namespace
