// Growable buffers and C strings, ours against the standard library's:
// pushing into a Vec<u64> and a String from empty, and building a C string
// from bytes (ours: CString::new_, which checks for NUL; the peer: strlen and
// a copy into std::string).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <kelp/ffi/c_string.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>

namespace {

// Times filling growable containers from empty and building C strings, as kelp/std pairs that
// share the part of the name before the slash. Each timed iteration constructs its container,
// fills it and destroys it, so growth and release are part of the measured cost, while the input
// texts are prepared before the loop. The push rows also report a rate per pushed item; the C
// string rows report time alone.
constexpr int PUSHES = 1000;

void BM_vec_push_u64_kelp(benchmark::State& state) {
  for (auto _ : state) {
    kelp::Vec<std::uint64_t> v;
    for (int i = 0; i < PUSHES; ++i) v.push(static_cast<std::uint64_t>(i));
    // Handing out the pointer makes the buffer visible outside the loop, and the clobber then
    // counts its bytes as read. Without the pair the compiler could drop the pushes as dead
    // stores.
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PUSHES);
}
BENCHMARK(BM_vec_push_u64_kelp)->Name("BM_vec_push_u64_1000/kelp");

void BM_vec_push_u64_std(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint64_t> v;
    for (int i = 0; i < PUSHES; ++i) v.push_back(static_cast<std::uint64_t>(i));
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PUSHES);
}
BENCHMARK(BM_vec_push_u64_std)->Name("BM_vec_push_u64_1000/std");

// Pieces of 1 to 12 bytes, as a log line or a path is built.
const char* const PIECES[] = {"a", "key", "=", "value", ", ", "/usr/lib", "x86_64", "-", "linux", "gnu", "12", ": ok"};
constexpr int PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];
// The 12 pieces total 41 bytes, so 40 rounds make 480 appends and a text of 1640 bytes.
constexpr int ROUNDS = 40;

void BM_string_push_str_kelp(benchmark::State& state) {
  kelp::Str pieces[PIECE_COUNT];
  for (int i = 0; i < PIECE_COUNT; ++i) pieces[i] = kelp::Str::from_c_str_unchecked(PIECES[i]);
  for (auto _ : state) {
    kelp::String s;
    for (int r = 0; r < ROUNDS; ++r)
      for (const kelp::Str& p : pieces) s.push_str(p);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ROUNDS * PIECE_COUNT);
}
BENCHMARK(BM_string_push_str_kelp)->Name("BM_string_push_str/kelp");

void BM_string_push_str_std(benchmark::State& state) {
  std::string_view pieces[PIECE_COUNT];
  // Each assignment measures its literal with a strlen, so it stays outside the timed loop.
  for (int i = 0; i < PIECE_COUNT; ++i) pieces[i] = PIECES[i];
  for (auto _ : state) {
    std::string s;
    for (int r = 0; r < ROUNDS; ++r)
      for (std::string_view p : pieces) s.append(p);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ROUNDS * PIECE_COUNT);
}
BENCHMARK(BM_string_push_str_std)->Name("BM_string_push_str/std");

void BM_string_push_char_kelp(benchmark::State& state) {
  for (auto _ : state) {
    kelp::String s;
    // The values stay within 'a' to 'z', one byte each in UTF-8, so both rows build the same 1000
    // bytes.
    for (int i = 0; i < PUSHES; ++i) s.push(static_cast<char32_t>('a' + i % 26));
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PUSHES);
}
BENCHMARK(BM_string_push_char_kelp)->Name("BM_string_push_ascii_char/kelp");

void BM_string_push_char_std(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < PUSHES; ++i) s.push_back(static_cast<char>('a' + i % 26));
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PUSHES);
}
BENCHMARK(BM_string_push_char_std)->Name("BM_string_push_ascii_char/std");

// Cycles through the alphabet, so n = 28 ends in "ab". No byte is NUL: cstring_kelp relies on that
// for a successful result, and cstring_std for strlen to return the full n.
std::string text_of(std::size_t n) {
  std::string s(n, 'x');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

void cstring_kelp(benchmark::State& state, std::size_t n) {
  const std::string text = text_of(n);
  for (auto _ : state) {
    auto c = kelp::ffi::CString::new_(std::string_view(text));
    benchmark::DoNotOptimize(c.value().as_ptr());
    benchmark::ClobberMemory();
  }
}

void cstring_std(benchmark::State& state, std::size_t n) {
  const std::string text = text_of(n);
  for (auto _ : state) {
    const char* p = text.c_str();
    // Makes the compiler treat p as unknown, so it can't replace the strlen below with the length
    // that text already holds.
    benchmark::DoNotOptimize(p);
    std::string c(p, std::strlen(p));
    benchmark::DoNotOptimize(c.c_str());
    benchmark::ClobberMemory();
  }
}

void BM_cstring_new_16_kelp(benchmark::State& state) { cstring_kelp(state, 16); }
// Whether 16 bytes need an allocation here depends on the small-string capacity of the standard
// library; 4096 bytes do.
void BM_cstring_new_16_std(benchmark::State& state) { cstring_std(state, 16); }
void BM_cstring_new_4096_kelp(benchmark::State& state) { cstring_kelp(state, 4096); }
void BM_cstring_new_4096_std(benchmark::State& state) { cstring_std(state, 4096); }
BENCHMARK(BM_cstring_new_16_kelp)->Name("BM_cstring_new_16/kelp");
BENCHMARK(BM_cstring_new_16_std)->Name("BM_cstring_new_16/std");
BENCHMARK(BM_cstring_new_4096_kelp)->Name("BM_cstring_new_4096/kelp");
BENCHMARK(BM_cstring_new_4096_std)->Name("BM_cstring_new_4096/std");

}  // namespace

BENCHMARK_MAIN();
