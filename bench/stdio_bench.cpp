// Printing and buffered streams against the C library, {fmt} and iostreams.
//
// print/<target>/<impl>: 10^6 short formatted lines ("{} {}\n" of an int and
// a word) with descriptor 1 put on a pipe (drained by a thread) or on
// /dev/null while the loop runs. read_line/<impl>: every line of a 100 MiB
// file of mixed line lengths (generated in /tmp at start). bufwriter16/<impl>:
// 16-byte writes into an 8 KiB buffer over /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <kelp/io/buffered.hpp>
#include <kelp/io/stdio.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>

#ifdef KELP_BENCH_HAVE_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

namespace {

constexpr int LINES = 1'000'000;
const char* const WORD = "items";

// Descriptor 1 on a pipe or /dev/null for the duration of one benchmark.
class Redirect {
 public:
  // Both stdio and cout are flushed before descriptor 1 is moved, so bytes already pending reach
  // the original output instead of the target. The dup keeps that output open while 1 points
  // elsewhere.
  explicit Redirect(bool pipe_target) {
    std::fflush(stdout);
    std::cout.flush();
    saved_ = ::dup(1);
    if (pipe_target) {
      int p[2];
      if (::pipe(p) != 0) std::abort();
      ::fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
      // The thread owns the read end and takes its number by value, because p is gone once this
      // block ends. It discards what it reads and stops when read returns 0, which happens only
      // after every write end of the pipe is closed.
      reader_ = std::thread([fd = p[0]] {
        static char buf[1 << 16];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
      });
      ::dup2(p[1], 1);
      ::close(p[1]);
    } else {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::close(null);
    }
  }
  // The order matters. All three buffers are flushed while descriptor 1 still leads to the target,
  // so that buffered output counts as benchmark output. Descriptor 1 is restored next, and only
  // then is the reader joined: joining earlier would hang, since the open write end would keep the
  // thread waiting in read.
  ~Redirect() {
    (void)kelp::io::stdout().flush();
    std::fflush(stdout);
    std::cout.flush();
    ::dup2(saved_, 1);  // closes the pipe's last write end
    ::close(saved_);
    if (reader_.joinable()) reader_.join();
  }

 private:
  int saved_;
  // Stays empty for /dev/null, hence the joinable test in the destructor.
  std::thread reader_;
};

// The Redirect lives inside the timed loop, so each iteration also pays for setting up the target,
// the last flushes and, for a pipe, waiting until the reader has drained it. An implementation
// therefore can't look faster by leaving lines in its buffer.
template <class F>
void lines(benchmark::State& state, bool pipe_target, F&& print_one) {
  for (auto _ : state) {
    Redirect r(pipe_target);
    for (int i = 0; i < LINES; ++i) print_one(i);
  }
  state.SetItemsProcessed(state.iterations() * LINES);
}

// Holds finished lines, for example "7 items\n" at index 7, so the fwrite rows measure output
// without number formatting.
std::vector<std::string> preformatted() {
  std::vector<std::string> v;
  v.reserve(LINES);
  for (int i = 0; i < LINES; ++i) v.push_back(std::to_string(i) + " " + WORD + "\n");
  return v;
}
const std::vector<std::string>& pre() {
  static const std::vector<std::string> v = preformatted();
  return v;
}

// Pastes the target into function names and row names: pipe gives pipe_kelp, registered as
// print/pipe/kelp. The fwrite variant fetches the lines before entering the loop, so only the
// indexing is repeated per line.
#define KELP_PRINT_ROWS(target, is_pipe)                                                                      \
  void target##_kelp(benchmark::State& s) {                                                                  \
    lines(s, is_pipe, [](int i) { kelp::println("{} {}", i, WORD); });                                      \
  }                                                                                                           \
  void target##_printf(benchmark::State& s) {                                                                \
    lines(s, is_pipe, [](int i) { std::printf("%d %s\n", i, WORD); });                                      \
  }                                                                                                           \
  void target##_fwrite(benchmark::State& s) {                                                                \
    const auto& p = pre();                                                                                    \
    lines(s, is_pipe, [&](int i) { std::fwrite(p[i].data(), 1, p[i].size(), stdout); });                    \
  }                                                                                                           \
  void target##_cout(benchmark::State& s) {                                                                  \
    lines(s, is_pipe, [](int i) { std::cout << i << ' ' << WORD << '\n'; });                                \
  }                                                                                                           \
  BENCHMARK(target##_kelp)->Name("print/" #target "/kelp");                                   \
  BENCHMARK(target##_printf)->Name("print/" #target "/printf");                               \
  BENCHMARK(target##_fwrite)->Name("print/" #target "/fwrite");                               \
  BENCHMARK(target##_cout)->Name("print/" #target "/cout");

KELP_PRINT_ROWS(pipe, true)
KELP_PRINT_ROWS(devnull, false)

#ifdef KELP_BENCH_HAVE_FMT
void pipe_fmt(benchmark::State& s) {
  lines(s, true, [](int i) { fmt::print("{} {}\n", i, WORD); });
}
// FMT_COMPILE has the format string processed at compile time, whereas the plain fmt rows parse it
// on each call.
void pipe_fmt_compile(benchmark::State& s) {
  lines(s, true, [](int i) { fmt::print(FMT_COMPILE("{} {}\n"), i, WORD); });
}
void devnull_fmt(benchmark::State& s) {
  lines(s, false, [](int i) { fmt::print("{} {}\n", i, WORD); });
}
void devnull_fmt_compile(benchmark::State& s) {
  lines(s, false, [](int i) { fmt::print(FMT_COMPILE("{} {}\n"), i, WORD); });
}
BENCHMARK(pipe_fmt)->Name("print/pipe/fmt");
BENCHMARK(pipe_fmt_compile)->Name("print/pipe/fmt_compile");
BENCHMARK(devnull_fmt)->Name("print/devnull/fmt");
BENCHMARK(devnull_fmt_compile)->Name("print/devnull/fmt_compile");
#endif

// ---- reading lines --------------------------------------------------------

const char* lines_file() {
  // Generated once per process, with a fixed seed so that each run reads the same text.
  static const std::string path = [] {
    std::string p = "/tmp/kelp_stdio_bench_lines.txt";
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::mt19937_64 rng(42);
    std::string line;
    std::size_t total = 0;
    // One line in eight, on average, draws a length of 0 to 1999, the rest 0 to 79, and 0 leaves a
    // blank line. The total includes newlines, so the file passes 104,857,600 bytes by at most
    // 1999.
    while (total < (100u << 20)) {
      // Mostly short lines, some long ones.
      std::size_t len = rng() % 8 == 0 ? rng() % 2000 : rng() % 80;
      line.assign(len, 'x');
      for (std::size_t k = 0; k < len; k += 7) line[k] = static_cast<char>('a' + rng() % 26);
      line.push_back('\n');
      std::fwrite(line.data(), 1, line.size(), f);
      total += line.size();
    }
    std::fclose(f);
    return p;
  }();
  return path.c_str();
}

void read_line_kelp(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    int fd = ::open(lines_file(), O_RDONLY | O_CLOEXEC);
    kelp::io::BufReader<kelp::os::fd::FileDesc> r(kelp::os::fd::FileDesc::from_raw_fd(fd));
    kelp::String line;
    for (;;) {
      // The whole length of the string is added below, so it must hold just the current line.
      line.clear();
      auto n = r.read_line(line);
      if (n.is_err() || *n == 0) break;
      bytes += line.len();
    }
  }
  benchmark::DoNotOptimize(bytes);
}

// getline grows buf as needed and reuses it for later lines, so one free per pass is enough. Its
// count includes the newline, so a blank line gives 1 and doesn't end the loop; end of file gives
// -1.
void read_line_getline_c(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(lines_file(), "r");
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t n;
    while ((n = ::getline(&buf, &cap, f)) > 0) bytes += static_cast<std::size_t>(n);
    std::free(buf);
    std::fclose(f);
  }
  benchmark::DoNotOptimize(bytes);
}

// std::getline drops the newline, so 1 is added back. This matches the file size because the
// generator ends each line with one.
void read_line_std_getline(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ifstream in(lines_file());
    std::string line;
    while (std::getline(in, line)) bytes += line.size() + 1;
  }
  benchmark::DoNotOptimize(bytes);
}

BENCHMARK(read_line_kelp)->Name("read_line/kelp")->Unit(benchmark::kMillisecond);
BENCHMARK(read_line_getline_c)->Name("read_line/getline")->Unit(benchmark::kMillisecond);
BENCHMARK(read_line_std_getline)->Name("read_line/std_getline")->Unit(benchmark::kMillisecond);

// ---- 16-byte writes -----------------------------------------------------

constexpr int WRITES = 4'000'000;
// At 16 bytes, 512 chunks fill the 8192-byte buffer. 4,000,000 writes make 7812 full buffers plus
// 256 chunks, which go out in the final flush or fclose, inside the timed loop.
const std::uint8_t CHUNK[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', '\n'};

void bufwriter16_kelp(benchmark::State& state) {
  for (auto _ : state) {
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    kelp::io::BufWriter<kelp::os::fd::FileDesc> w(8192, kelp::os::fd::FileDesc::from_raw_fd(fd));
    for (int i = 0; i < WRITES; ++i) (void)w.write_all(CHUNK);
    (void)w.flush();
  }
  state.SetItemsProcessed(state.iterations() * WRITES);
}

void bufwriter16_fwrite(benchmark::State& state) {
  static char buf[8192];
  for (auto _ : state) {
    std::FILE* f = std::fopen("/dev/null", "w");
    // setvbuf has to come before the first write on the stream, and the buffer must outlive it,
    // which the static array does.
    std::setvbuf(f, buf, _IOFBF, sizeof buf);
    for (int i = 0; i < WRITES; ++i) std::fwrite(CHUNK, 1, sizeof CHUNK, f);
    std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * WRITES);
}

BENCHMARK(bufwriter16_kelp)->Name("bufwriter16/kelp");
BENCHMARK(bufwriter16_fwrite)->Name("bufwriter16/fwrite");

// Runs during static initialization, before main, so building the line table and the 100 MiB file
// isn't charged to whichever row first asks for them. Turning off sync must precede output through
// cout; from then on cout and stdio buffer separately, which is why Redirect flushes each.
struct Setup {
  Setup() {
    std::ios::sync_with_stdio(false);
    (void)pre();
    (void)lines_file();
  }
} setup;

}  // namespace

BENCHMARK_MAIN();
