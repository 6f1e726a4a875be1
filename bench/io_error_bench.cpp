// io::Error against std::error_code and a plain errno int.
//
// Rows (<row>/<impl>):
//   create          an error value from each of 1024 error numbers:
//                   io::Error::from_errno, std::error_code(n,
//                   std::system_category()), the int itself.
//   kind            the portable classification of each error number:
//                   io::Error::kind() (a table lookup), error_code's
//                   default_error_condition() (a virtual call into the
//                   category), and for the int a switch over the same
//                   numbers to std::errc that the compiler may inline (the
//                   form a user writes).
//   propagate_int   a value or an error passed up through five calls the
//                   compiler may not inline, each forwarding the error and
//                   adding to the value: io::Result<int> with KELP_TRY,
//                   std::pair<int, std::error_code>, and an int return with
//                   the error number in an out-parameter.
//   propagate_void  the same with no value: io::Result<void> (one word, 0 for
//                   success), std::error_code, and the error number as the
//                   return value.
// The inputs are 1024 error numbers from a fixed seed; in the propagation
// rows one in four is 0, which means success.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <kelp/io/error.hpp>

#include "bench_support.hpp"

namespace {

using kelp::io::Error;

std::vector<int> error_numbers(bool with_success) {
  static constexpr int CODES[] = {EPERM,  ENOENT, EINTR,     EAGAIN,    ENOMEM,     EACCES,       EEXIST,
                                  EINVAL, EPIPE,  ENOSPC,    ENOSYS,    ENOTEMPTY,  ECONNRESET,   ETIMEDOUT,
                                  EIO,    EBADF,  EADDRINUSE, EHOSTUNREACH, EINPROGRESS, ECONNREFUSED};
  std::mt19937_64 rng(kelp_bench::SEED + 23);
  std::vector<int> v(kelp_bench::INPUTS);
  for (int& c : v) c = (with_success && rng() % 4 == 0) ? 0 : CODES[rng() % std::size(CODES)];
  return v;
}

const std::vector<int> CODES = error_numbers(false);
const std::vector<int> MIXED = error_numbers(true);

template <class F>
void over(benchmark::State& state, const std::vector<int>& inputs, F f) {
  for (auto _ : state) {
    for (int c : inputs) {
      auto r = f(c);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}

// --- create -----------------------------------------------------------------

void create_kelp(benchmark::State& state) {
  over(state, CODES, [](int c) { return Error::from_errno(c).repr(); });
}
void create_error_code(benchmark::State& state) {
  over(state, CODES, [](int c) { return std::error_code(c, std::system_category()); });
}
void create_errno(benchmark::State& state) {
  over(state, CODES, [](int c) { return c; });
}

// --- kind -------------------------------------------------------------------

void kind_kelp(benchmark::State& state) {
  over(state, CODES, [](int c) {
    const Error e = Error::from_errno(c);
    benchmark::DoNotOptimize(e);
    return e.kind();
  });
}
void kind_error_code(benchmark::State& state) {
  over(state, CODES, [](int c) {
    const std::error_code e(c, std::system_category());
    benchmark::DoNotOptimize(e);
    return e.default_error_condition().value();
  });
}
inline std::errc classify_errno(int c) {
  switch (c) {
    case EPERM: case EACCES: return std::errc::permission_denied;
    case ENOENT: return std::errc::no_such_file_or_directory;
    case EINTR: return std::errc::interrupted;
    case EAGAIN: return std::errc::resource_unavailable_try_again;
    case ENOMEM: return std::errc::not_enough_memory;
    case EEXIST: return std::errc::file_exists;
    case EINVAL: return std::errc::invalid_argument;
    case EPIPE: return std::errc::broken_pipe;
    case ENOSPC: return std::errc::no_space_on_device;
    case ENOSYS: return std::errc::function_not_supported;
    case ENOTEMPTY: return std::errc::directory_not_empty;
    case ECONNRESET: return std::errc::connection_reset;
    case ETIMEDOUT: return std::errc::timed_out;
    case EADDRINUSE: return std::errc::address_in_use;
    case EHOSTUNREACH: return std::errc::host_unreachable;
    case EINPROGRESS: return std::errc::operation_in_progress;
    case ECONNREFUSED: return std::errc::connection_refused;
    default: return std::errc::io_error;
  }
}
void kind_errno(benchmark::State& state) {
  over(state, CODES, [](int c) {
    benchmark::DoNotOptimize(c);
    return classify_errno(c);
  });
}

// --- propagate_int ----------------------------------------------------------
// Level 0 makes the value or the error; each level above calls the one below.

template <int N>
[[gnu::noinline]] kelp::io::Result<int> kelp_int(int c) {
  if constexpr (N == 0) {
    if (c != 0) return kelp::Err(Error::from_errno(c));
    return 1;
  } else {
    KELP_TRY(int v, kelp_int<N - 1>(c));
    return v + 1;
  }
}

using PairResult = std::pair<int, std::error_code>;
template <int N>
[[gnu::noinline]] PairResult pair_int(int c) {
  if constexpr (N == 0) {
    if (c != 0) return {0, std::error_code(c, std::system_category())};
    return {1, {}};
  } else {
    PairResult r = pair_int<N - 1>(c);
    if (r.second) return r;
    return {r.first + 1, {}};
  }
}

template <int N>
[[gnu::noinline]] int errno_int(int c, int* err) {
  if constexpr (N == 0) {
    if (c != 0) {
      *err = c;
      return -1;
    }
    return 1;
  } else {
    const int v = errno_int<N - 1>(c, err);
    if (v == -1) return -1;
    return v + 1;
  }
}

void propagate_int_kelp(benchmark::State& state) {
  over(state, MIXED, [](int c) {
    auto r = kelp_int<4>(c);
    return r.is_ok() ? *r : -static_cast<int>(r.error().kind());
  });
}
void propagate_int_error_code(benchmark::State& state) {
  over(state, MIXED, [](int c) {
    auto r = pair_int<4>(c);
    return r.second ? -r.second.value() : r.first;
  });
}
void propagate_int_errno(benchmark::State& state) {
  over(state, MIXED, [](int c) {
    int err = 0;
    const int v = errno_int<4>(c, &err);
    return v == -1 ? -err : v;
  });
}

// --- propagate_void ---------------------------------------------------------

template <int N>
[[gnu::noinline]] kelp::io::Result<void> kelp_void(int c) {
  if constexpr (N == 0) {
    if (c != 0) return kelp::Err(Error::from_errno(c));
    return {};
  } else {
    KELP_TRY_VOID(kelp_void<N - 1>(c));
    return {};
  }
}

template <int N>
[[gnu::noinline]] std::error_code code_void(int c) {
  if constexpr (N == 0) {
    if (c != 0) return std::error_code(c, std::system_category());
    return {};
  } else {
    if (std::error_code e = code_void<N - 1>(c)) return e;
    return {};
  }
}

template <int N>
[[gnu::noinline]] int errno_void(int c) {
  if constexpr (N == 0) {
    return c;
  } else {
    if (int e = errno_void<N - 1>(c)) return e;
    return 0;
  }
}

void propagate_void_kelp(benchmark::State& state) {
  over(state, MIXED, [](int c) { return kelp_void<4>(c).is_ok(); });
}
void propagate_void_error_code(benchmark::State& state) {
  over(state, MIXED, [](int c) { return !code_void<4>(c); });
}
void propagate_void_errno(benchmark::State& state) {
  over(state, MIXED, [](int c) { return errno_void<4>(c) == 0; });
}

}  // namespace

BENCHMARK(create_kelp)->Name("BM_create/kelp");
BENCHMARK(create_error_code)->Name("BM_create/error_code");
BENCHMARK(create_errno)->Name("BM_create/errno");
BENCHMARK(kind_kelp)->Name("BM_kind/kelp");
BENCHMARK(kind_error_code)->Name("BM_kind/error_code");
BENCHMARK(kind_errno)->Name("BM_kind/errno");
BENCHMARK(propagate_int_kelp)->Name("BM_propagate_int/kelp");
BENCHMARK(propagate_int_error_code)->Name("BM_propagate_int/error_code");
BENCHMARK(propagate_int_errno)->Name("BM_propagate_int/errno");
BENCHMARK(propagate_void_kelp)->Name("BM_propagate_void/kelp");
BENCHMARK(propagate_void_error_code)->Name("BM_propagate_void/error_code");
BENCHMARK(propagate_void_errno)->Name("BM_propagate_void/errno");

BENCHMARK_MAIN();
