// File metadata and whole-file reads, ours and the peers.
//
// Rows (<row>/<impl>):
//   metadata   kelp::fs::metadata(path) against stat(2) straight from the C
//              library and std::filesystem::status; ours goes through the
//              path conversion, statx and the system-call table. The statx
//              row is the C library's statx with the same mask: the kernel's
//              own cost of the call ours makes (it fills in the birth time).
//   read_4k    kelp::fs::read of a 4 KiB file into a Vec<uint8_t> against
//   read_64m   std::ifstream into a std::string sized from the file (seekg /
//              tellg, then one read) and fopen/fread into a buffer sized by
//              fstat: the fair ways a C++ program reads a whole file. Same
//              for a 64 MiB file.
// The files live in a fresh directory under /tmp made at start-up and
// removed at exit; their bytes come from a fixed seed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <kelp/fs/fs.hpp>

#include "bench_support.hpp"

namespace {

class Files {
 public:
  Files() {
    char tmpl[] = "/tmp/kelp-fs-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    dir_ = tmpl;
    small_ = make("small", 4096);
    large_ = make("large", std::size_t{64} << 20);
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& small() const { return small_; }
  const std::string& large() const { return large_; }

 private:
  std::string make(const char* name, std::size_t size) {
    std::mt19937_64 rng(kelp_bench::SEED + size);
    std::vector<std::uint64_t> words((size + 7) / 8);
    for (auto& w : words) w = rng();
    const std::string p = dir_ + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(words.data(), 1, size, f) != size) std::abort();
    std::fclose(f);
    return p;
  }

  std::string dir_, small_, large_;
};

const Files& files() {
  static const Files f;
  return f;
}

void metadata_kelp(benchmark::State& state) {
  const kelp::Path p(files().small());
  for (auto _ : state) {
    auto m = kelp::fs::metadata(p);
    benchmark::DoNotOptimize(m.value().len());
  }
}

void metadata_stat(benchmark::State& state) {
  const char* p = files().small().c_str();
  for (auto _ : state) {
    struct stat st;
    if (::stat(p, &st) != 0) state.SkipWithError("stat failed");
    benchmark::DoNotOptimize(st.st_size);
  }
}

void metadata_statx(benchmark::State& state) {
  const char* p = files().small().c_str();
  for (auto _ : state) {
    struct statx stx;
    std::memset(&stx, 0, sizeof stx);
    if (::statx(AT_FDCWD, p, 0, 0xfff, &stx) != 0) state.SkipWithError("statx failed");
    benchmark::DoNotOptimize(stx.stx_size);
  }
}

void metadata_std_filesystem(benchmark::State& state) {
  const std::filesystem::path p(files().small());
  for (auto _ : state) {
    auto s = std::filesystem::status(p);
    benchmark::DoNotOptimize(s.permissions());
  }
}

void read_kelp(benchmark::State& state, const std::string& path) {
  const kelp::Path p(path);
  for (auto _ : state) {
    auto v = kelp::fs::read(p);
    if (v.is_err()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(v.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void read_ifstream(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::string s(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0, std::ios::beg);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    if (!in) state.SkipWithError("ifstream failed");
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void read_fread(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st;
    ::fstat(::fileno(f), &st);
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[static_cast<std::size_t>(st.st_size)]);
    if (std::fread(buf.get(), 1, static_cast<std::size_t>(st.st_size), f) != static_cast<std::size_t>(st.st_size))
      state.SkipWithError("fread failed");
    std::fclose(f);
    benchmark::DoNotOptimize(buf.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void read_4k_kelp(benchmark::State& s) { read_kelp(s, files().small()); }
void read_4k_ifstream(benchmark::State& s) { read_ifstream(s, files().small()); }
void read_4k_fread(benchmark::State& s) { read_fread(s, files().small()); }
void read_64m_kelp(benchmark::State& s) { read_kelp(s, files().large()); }
void read_64m_ifstream(benchmark::State& s) { read_ifstream(s, files().large()); }
void read_64m_fread(benchmark::State& s) { read_fread(s, files().large()); }

}  // namespace

BENCHMARK(metadata_kelp)->Name("BM_metadata/kelp");
BENCHMARK(metadata_stat)->Name("BM_metadata/stat");
BENCHMARK(metadata_statx)->Name("BM_metadata/statx");
BENCHMARK(metadata_std_filesystem)->Name("BM_metadata/std_filesystem");
BENCHMARK(read_4k_kelp)->Name("BM_read_4k/kelp");
BENCHMARK(read_4k_ifstream)->Name("BM_read_4k/ifstream");
BENCHMARK(read_4k_fread)->Name("BM_read_4k/fread");
BENCHMARK(read_64m_kelp)->Name("BM_read_64m/kelp");
BENCHMARK(read_64m_ifstream)->Name("BM_read_64m/ifstream");
BENCHMARK(read_64m_fread)->Name("BM_read_64m/fread");

BENCHMARK_MAIN();
