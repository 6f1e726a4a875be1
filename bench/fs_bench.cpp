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
//   remove_dir_all_100k  kelp::fs::remove_dir_all of a tree of 100 directories
//              of 1,000 empty files against std::filesystem::remove_all and
//              `rm -rf` (a child process, waited for); the tree is made
//              afresh before each run, outside the timing.
//   copy_1g    kelp::fs::copy of a 1 GiB file against
//              std::filesystem::copy_file (overwrite) and `cp`; the copy is
//              removed after each run, outside the timing.
//   read_dir_100k  listing a directory of 100,000 entries with each name and
//              type: kelp::fs::read_dir against
//              std::filesystem::directory_iterator and readdir(3).
//   io_copy_pipe  kelp::io::copy of the 64 MiB file into a pipe against a
//              read/write loop through a 128 KiB buffer; the same reader
//              thread drains the pipe for both.
// These rows use wall time (UseRealTime): a child process and a reader
// thread do part of the work, which the calling thread's CPU time misses.
// The files live in a fresh directory under /tmp made at start-up and
// removed at exit; their bytes come from a fixed seed.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include <kelp/io/copy.hpp>
#include <kelp/io/pipe.hpp>
#include <thread>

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
  const std::string& dir() const { return dir_; }
  const std::string& small() const { return small_; }
  const std::string& large() const { return large_; }
  // Made on first use: 1 GiB, and a directory of 100,000 empty files.
  const std::string& huge() const {
    if (huge_.empty()) huge_ = const_cast<Files*>(this)->make("huge", std::size_t{1} << 30);
    return huge_;
  }
  const std::string& wide() const {
    if (wide_.empty()) {
      wide_ = dir_ + "/wide";
      make_tree(wide_, 1, 100000);
    }
    return wide_;
  }
  // `dirs` directories of `files` empty files each below `root` (when dirs
  // is 1, the files sit in root itself).
  static void make_tree(const std::string& root, int dirs, int files) {
    if (::mkdir(root.c_str(), 0755) != 0) std::abort();
    for (int d = 0; d < dirs; ++d) {
      const std::string sub = dirs == 1 ? root : root + "/d" + std::to_string(d);
      if (dirs != 1 && ::mkdir(sub.c_str(), 0755) != 0) std::abort();
      for (int f = 0; f < files; ++f) {
        const int fd = ::open((sub + "/f" + std::to_string(f)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        ::close(fd);
      }
    }
  }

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
  mutable std::string huge_, wide_;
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

// Runs argv to its end; false when it could not run or failed.
bool run(const char* const* argv) {
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class Remove>
void remove_tree(benchmark::State& state, Remove remove) {
  const std::string root = files().dir() + "/tree";
  for (auto _ : state) {
    state.PauseTiming();
    Files::make_tree(root, 100, 1000);
    state.ResumeTiming();
    if (!remove(root)) state.SkipWithError("removal failed");
    state.PauseTiming();
    if (::access(root.c_str(), F_OK) == 0) state.SkipWithError("tree still there");
    state.ResumeTiming();
  }
}

void remove_dir_all_kelp(benchmark::State& state) {
  remove_tree(state, [](const std::string& r) { return kelp::fs::remove_dir_all(kelp::Path(r)).is_ok(); });
}
void remove_dir_all_std_filesystem(benchmark::State& state) {
  remove_tree(state, [](const std::string& r) { return std::filesystem::remove_all(r) == 100 * 1000 + 101; });
}
void remove_dir_all_rm(benchmark::State& state) {
  remove_tree(state, [](const std::string& r) {
    const char* argv[] = {"rm", "-rf", r.c_str(), nullptr};
    return run(argv);
  });
}

template <class Copy>
void copy_huge(benchmark::State& state, Copy copy) {
  const std::string& from = files().huge();
  const std::string to = files().dir() + "/huge.copy";
  for (auto _ : state) {
    if (!copy(from, to)) state.SkipWithError("copy failed");
    state.PauseTiming();
    if (std::filesystem::file_size(to) != std::uintmax_t{1} << 30) state.SkipWithError("short copy");
    ::unlink(to.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) << 30);
}

void copy_1g_kelp(benchmark::State& state) {
  copy_huge(state, [](const std::string& a, const std::string& b) {
    return kelp::fs::copy(kelp::Path(a), kelp::Path(b)).is_ok();
  });
}
void copy_1g_std_filesystem(benchmark::State& state) {
  copy_huge(state, [](const std::string& a, const std::string& b) {
    return std::filesystem::copy_file(a, b, std::filesystem::copy_options::overwrite_existing);
  });
}
void copy_1g_cp(benchmark::State& state) {
  copy_huge(state, [](const std::string& a, const std::string& b) {
    const char* argv[] = {"cp", a.c_str(), b.c_str(), nullptr};
    return run(argv);
  });
}

void read_dir_100k_kelp(benchmark::State& state) {
  const kelp::Path p(files().wide());
  for (auto _ : state) {
    std::size_t n = 0, dirs = 0;
    auto rd = kelp::fs::read_dir(p);
    for (auto& e : rd.value()) {
      n += e.value().file_name_ref().len();
      dirs += e.value().file_type().value().is_dir();
    }
    benchmark::DoNotOptimize(n + dirs);
  }
}
void read_dir_100k_std_filesystem(benchmark::State& state) {
  const std::filesystem::path p(files().wide());
  for (auto _ : state) {
    std::size_t n = 0, dirs = 0;
    for (const auto& e : std::filesystem::directory_iterator(p)) {
      n += e.path().native().size();
      dirs += e.is_directory();
    }
    benchmark::DoNotOptimize(n + dirs);
  }
}
void read_dir_100k_readdir(benchmark::State& state) {
  const std::string& p = files().wide();
  for (auto _ : state) {
    std::size_t n = 0, dirs = 0;
    DIR* d = ::opendir(p.c_str());
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
      n += std::strlen(e->d_name);
      dirs += e->d_type == DT_DIR;
    }
    ::closedir(d);
    benchmark::DoNotOptimize(n + dirs);
  }
}

// One copy of the 64 MiB file into a pipe that a thread drains.
template <class Copy>
void copy_to_pipe(benchmark::State& state, Copy copy) {
  const std::string& from = files().large();
  for (auto _ : state) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    std::thread drain([r = fds[0]] {
      static char buf[1 << 17];
      while (::read(r, buf, sizeof buf) > 0) {
      }
      ::close(r);
    });
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (!copy(in, fds[1])) state.SkipWithError("copy failed");
    ::close(in);
    ::close(fds[1]);
    drain.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t{64} << 20));
}

void io_copy_pipe_kelp(benchmark::State& state) {
  copy_to_pipe(state, [](int in, int out) {
    kelp::fs::File src = kelp::fs::File::from_fd(kelp::os::fd::OwnedFd::from_raw_fd(::dup(in)));
    kelp::io::PipeWriter dst(kelp::os::fd::OwnedFd::from_raw_fd(::dup(out)));
    auto n = kelp::io::copy(src, dst);
    return n.is_ok() && n.value() == std::uint64_t{64} << 20;
  });
}
void io_copy_pipe_read_write(benchmark::State& state) {
  copy_to_pipe(state, [](int in, int out) {
    static char buf[1 << 17];
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n == 0) return true;
      if (n < 0) return false;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
        if (w <= 0) return false;
        done += w;
      }
    }
  });
}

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

BENCHMARK(remove_dir_all_kelp)->Name("BM_remove_dir_all_100k/kelp")->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(remove_dir_all_std_filesystem)->Name("BM_remove_dir_all_100k/std_filesystem")->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(remove_dir_all_rm)->Name("BM_remove_dir_all_100k/rm")->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(copy_1g_kelp)->Name("BM_copy_1g/kelp")->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(copy_1g_std_filesystem)->Name("BM_copy_1g/std_filesystem")->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(copy_1g_cp)->Name("BM_copy_1g/cp")->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_dir_100k_kelp)->Name("BM_read_dir_100k/kelp")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_dir_100k_std_filesystem)->Name("BM_read_dir_100k/std_filesystem")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_dir_100k_readdir)->Name("BM_read_dir_100k/readdir")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(io_copy_pipe_kelp)->Name("BM_io_copy_pipe_64m/kelp")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(io_copy_pipe_read_write)->Name("BM_io_copy_pipe_64m/read_write")->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
