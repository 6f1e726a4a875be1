// Reading a stream to its end and writing many small pieces, ours against
// the C and C++ standard libraries:
// - a 64 MiB regular file: FileDesc::read_to_end into a Vec (no size hint,
//   growth by doubling) against fread into `new[]` storage sized by fstat
//   (not zero-filled), and std::ifstream into a std::string sized by seekg;
// - a 64 MiB pipe fed by a writer thread: FileDesc::read_to_end against
//   fread in steps of at least 64 KiB into a block grown by doubling with
//   realloc (neither zero-filled nor copied by hand; `new[]` storage cannot
//   grow in place, so realloc is the fastest form a C or C++ user has);
// - 1 MiB written as 16-byte pieces: write_all into the byte-vector writer
//   (through the io::Write interface) against std::string::append, into a
//   reused buffer and into a fresh one.
// Opening the file is part of every iteration on both sides.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <kelp/io/write.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/vec/vec.hpp>

namespace {

constexpr std::size_t FILE_SIZE = std::size_t{64} << 20;

std::vector<std::uint8_t> content() {
  std::vector<std::uint8_t> v(FILE_SIZE);
  std::uint32_t x = 0x6b656c70;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return v;
}

// The input file, made once in a temporary directory and removed at exit.
const std::string& input_path() {
  static const std::string path = [] {
    char dir[] = "/tmp/kelp_io_bench_XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    std::string p = std::string(dir) + "/input.bin";
    auto data = content();
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
    std::fclose(f);
    static std::string cleanup_file = p, cleanup_dir = dir;
    std::atexit([] {
      ::unlink(cleanup_file.c_str());
      ::rmdir(cleanup_dir.c_str());
    });
    return p;
  }();
  return path;
}

void BM_read_file_kelp(benchmark::State& state) {
  const std::string& path = input_path();
  for (auto _ : state) {
    auto fd = kelp::sys::fd::unix::FileDesc::from_raw_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    kelp::Vec<std::uint8_t> buf;
    auto n = fd.read_to_end(buf);
    if (n.is_err() || *n != FILE_SIZE) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_read_file_kelp)->Name("BM_read_file_64m/kelp")->Unit(benchmark::kMillisecond);

void BM_read_file_fread(benchmark::State& state) {
  const std::string& path = input_path();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st;
    ::fstat(::fileno(f), &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size]);
    std::size_t n = std::fread(buf.get(), 1, size, f);
    std::fclose(f);
    if (n != FILE_SIZE) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_read_file_fread)->Name("BM_read_file_64m/fread")->Unit(benchmark::kMillisecond);

void BM_read_file_ifstream(benchmark::State& state) {
  const std::string& path = input_path();
  for (auto _ : state) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(0, std::ios::end);
    auto size = static_cast<std::size_t>(f.tellg());
    f.seekg(0, std::ios::beg);
    std::string buf(size, '\0');
    f.read(buf.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(f.gcount()) != FILE_SIZE) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_read_file_ifstream)->Name("BM_read_file_64m/ifstream")->Unit(benchmark::kMillisecond);

// A pipe with a 1 MiB kernel buffer whose writer thread sends the content
// once and closes its end.
struct FedPipe {
  FedPipe() {
    static const std::vector<std::uint8_t> data = content();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    reader = fds[0];
    writer = std::thread([w = fds[1]] {
      const std::uint8_t* p = data.data();
      std::size_t left = data.size();
      while (left > 0) {
        ssize_t n = ::write(w, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::close(w);
    });
  }
  ~FedPipe() { writer.join(); }
  int reader;
  std::thread writer;
};

void BM_read_pipe_kelp(benchmark::State& state) {
  for (auto _ : state) {
    FedPipe pipe;
    auto fd = kelp::sys::fd::unix::FileDesc::from_raw_fd(pipe.reader);
    kelp::Vec<std::uint8_t> buf;
    auto n = fd.read_to_end(buf);
    if (n.is_err() || *n != FILE_SIZE) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_read_pipe_kelp)->Name("BM_read_pipe_64m/kelp")->Unit(benchmark::kMillisecond);

void BM_read_pipe_fread(benchmark::State& state) {
  for (auto _ : state) {
    FedPipe pipe;
    FILE* f = ::fdopen(pipe.reader, "rb");
    std::uint8_t* buf = nullptr;
    std::size_t cap = 0, len = 0;
    for (;;) {
      if (cap - len < 65536) {
        cap = std::max<std::size_t>(2 * cap, 65536);
        buf = static_cast<std::uint8_t*>(std::realloc(buf, cap));
        if (buf == nullptr) std::abort();
      }
      std::size_t n = std::fread(buf + len, 1, cap - len, f);
      len += n;
      if (n == 0) break;
    }
    std::fclose(f);
    if (len != FILE_SIZE) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
    std::free(buf);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_read_pipe_fread)->Name("BM_read_pipe_64m/fread")->Unit(benchmark::kMillisecond);

constexpr std::size_t PIECE = 16;
constexpr std::size_t TOTAL = std::size_t{1} << 20;

// Writing through the interface, as code that takes any io::Write does.
__attribute__((noinline)) void write_pieces(kelp::io::Write& w, const std::uint8_t* piece) {
  for (std::size_t i = 0; i < TOTAL / PIECE; ++i) (void)w.write_all(std::span<const std::uint8_t>(piece, PIECE));
}

// Into a buffer that keeps its capacity from the previous round (the steady
// state of a reused buffer: the cost of the write path alone), and into a
// fresh one (growth included: Vec grows with realloc, std::string with a new
// block and a copy).
template <bool Fresh>
void BM_write_small_kelp(benchmark::State& state) {
  std::uint8_t piece[PIECE];
  for (std::size_t i = 0; i < PIECE; ++i) piece[i] = static_cast<std::uint8_t>('a' + i);
  kelp::Vec<std::uint8_t> out;
  for (auto _ : state) {
    if (Fresh) out = kelp::Vec<std::uint8_t>();
    out.clear();
    kelp::io::VecWriter w(out);
    write_pieces(w, piece);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TOTAL));
}
BENCHMARK(BM_write_small_kelp<false>)->Name("BM_write_small_1m/kelp");
BENCHMARK(BM_write_small_kelp<true>)->Name("BM_write_small_1m_fresh/kelp");

__attribute__((noinline)) void append_pieces(std::string& out, const char* piece) {
  for (std::size_t i = 0; i < TOTAL / PIECE; ++i) out.append(piece, PIECE);
}

template <bool Fresh>
void BM_write_small_string_append(benchmark::State& state) {
  char piece[PIECE];
  for (std::size_t i = 0; i < PIECE; ++i) piece[i] = static_cast<char>('a' + i);
  std::string out;
  for (auto _ : state) {
    if (Fresh) std::string().swap(out);
    out.clear();
    append_pieces(out, piece);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TOTAL));
}
BENCHMARK(BM_write_small_string_append<false>)->Name("BM_write_small_1m/string_append");
BENCHMARK(BM_write_small_string_append<true>)->Name("BM_write_small_1m_fresh/string_append");

}  // namespace

BENCHMARK_MAIN();
