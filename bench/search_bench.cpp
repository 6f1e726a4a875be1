// Substring search against glibc memmem and std::string_view::find.
//
// Natural text: 64 KiB of generated English-like text (words drawn from a
// fixed list with English-like frequencies, punctuation, line breaks). Each
// iteration searches the whole text once: for a needle that is absent, for
// one placed only at the very end, and for every occurrence of a frequent
// word (a find loop, as a split or a count does). Adversarial: aaa...ab in
// aaa...a (64 KiB), and a periodic needle in periodic text. The contains
// rows are the vector containment test (the backtrace printer's marker test)
// on the same inputs. Peers do the same work in their fastest form: memmem
// over the bytes, std::string_view::find.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <kelp/str/pattern.hpp>
#include <kelp/str/str.hpp>

namespace {

using kelp::Str;

const std::string& english() {
  static const std::string text = [] {
    static const char* const words[] = {
        "the",    "of",    "and",     "to",       "a",       "in",     "is",      "that",    "for",   "it",
        "as",     "was",   "with",    "be",       "by",      "on",     "not",     "he",      "this",  "are",
        "or",     "his",   "from",    "at",       "which",   "but",    "have",    "an",      "had",   "they",
        "you",    "were",  "their",   "one",      "all",     "we",     "can",     "her",     "has",   "there",
        "been",   "if",    "more",    "when",     "will",    "would",  "who",     "so",      "no",    "time",
        "people", "water", "history", "language", "between", "number", "country", "through", "world", "system",
        "program", "search", "string", "pattern", "library", "memory", "thread",  "process", "little", "house"};
    constexpr std::size_t N = sizeof words / sizeof *words;
    std::mt19937_64 rng(0x6b656c70);
    std::string s;
    while (s.size() < 64 * 1024 - 64) {
      // Zipf-like: small indices are far more common.
      const double u = std::uniform_real_distribution<double>(0, 1)(rng);
      std::size_t i = static_cast<std::size_t>(static_cast<double>(N) * u * u * u);
      if (i >= N) i = N - 1;
      s += words[i];
      const unsigned r = static_cast<unsigned>(rng() % 40);
      s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
    }
    return s;
  }();
  return text;
}

std::string with_tail(const std::string& text, std::string_view tail) { return text + std::string(tail); }

// One text and needle pair per row, built once.
struct Input {
  std::string hay;
  std::string needle;
};

const Input& input(int which) {
  static const Input inputs[] = {
      {english(), "zebra"},                                         // 0: absent, short
      {with_tail(english(), "watermelon"), "watermelon"},           // 1: at the very end
      {with_tail(english(), "__kelp_begin_short_backtrace"), "__kelp_begin_short_backtrace"},  // 2: long, at the end
      {english(), "the "},                                          // 3: frequent: count them
      {std::string(64 * 1024, 'a'), std::string(16, 'a') + "b"},   // 4: adversarial
      {std::string(64 * 1024, 'a'), std::string(255, 'a') + "b"},  // 5: adversarial, long
      {[] {
         std::string s;
         while (s.size() < 64 * 1024) s += "abcabcabd";
         return s;
       }(),
       "abcabcabcabc"},  // 6: periodic text and needle, absent
  };
  return inputs[which];
}

Str view(const std::string& s) { return Str::from_utf8_unchecked(s.data(), s.size()); }

// Each row: the number of matches (front to back, non-overlapping) or the
// first match, the same answer from every implementation.
enum class Op { First, Count };

struct Kelp {
  static std::size_t run(const Input& in, Op op) {
    const Str h = view(in.hay), n = view(in.needle);
    if (op == Op::First) return h.find(n).unwrap_or(std::string_view::npos);
    std::size_t c = 0;
    for (Str m : h.matches(n)) c += m.len() != 0;
    return c;
  }
};

struct Memmem {
  static std::size_t run(const Input& in, Op op) {
    const char* p = in.hay.data();
    const char* end = p + in.hay.size();
    if (op == Op::First) {
      const void* m = memmem(p, in.hay.size(), in.needle.data(), in.needle.size());
      return m ? static_cast<std::size_t>(static_cast<const char*>(m) - p) : std::string_view::npos;
    }
    std::size_t c = 0;
    while (const void* m = memmem(p, static_cast<std::size_t>(end - p), in.needle.data(), in.needle.size())) {
      ++c;
      p = static_cast<const char*>(m) + in.needle.size();
    }
    return c;
  }
};

struct StringView {
  static std::size_t run(const Input& in, Op op) {
    const std::string_view h = in.hay, n = in.needle;
    if (op == Op::First) return h.find(n);
    std::size_t c = 0;
    for (std::size_t at = h.find(n); at != std::string_view::npos; at = h.find(n, at + n.size())) ++c;
    return c;
  }
};

template <class Impl>
void search(benchmark::State& state, int which, Op op) {
  const Input& in = input(which);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&in);
    benchmark::DoNotOptimize(Impl::run(in, op));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.hay.size()));
}

struct KelpContains {
  static bool run(const Input& in) { return kelp::str::pattern::is_contained_in(view(in.needle), view(in.hay)); }
};
struct MemmemContains {
  static bool run(const Input& in) {
    return memmem(in.hay.data(), in.hay.size(), in.needle.data(), in.needle.size()) != nullptr;
  }
};
struct StringViewContains {
  static bool run(const Input& in) { return std::string_view(in.hay).find(in.needle) != std::string_view::npos; }
};

template <class Impl>
void contains(benchmark::State& state, int which) {
  const Input& in = input(which);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&in);
    benchmark::DoNotOptimize(Impl::run(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.hay.size()));
}

// The reverse search has no memmem form: std::string_view::rfind.
template <bool Kelp>
void rfind(benchmark::State& state) {
  const std::string hay = "watermelon" + english();
  const std::string needle = "watermelon";
  for (auto _ : state) {
    benchmark::DoNotOptimize(hay.data());
    if constexpr (Kelp)
      benchmark::DoNotOptimize(view(hay).rfind(view(needle)).unwrap_or(0));
    else
      benchmark::DoNotOptimize(std::string_view(hay).rfind(needle));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(hay.size()));
}

// Rows in registration order: ours, then the peers.
const int registered = [] {
  const auto rows = [](const std::string& row, int which, Op op) {
    benchmark::RegisterBenchmark(("BM_search_" + row + "/kelp").c_str(), search<Kelp>, which, op);
    benchmark::RegisterBenchmark(("BM_search_" + row + "/memmem").c_str(), search<Memmem>, which, op);
    benchmark::RegisterBenchmark(("BM_search_" + row + "/string_view").c_str(), search<StringView>, which, op);
  };
  rows("text_absent", 0, Op::First);
  rows("text_word_at_end", 1, Op::First);
  rows("text_long_at_end", 2, Op::First);
  rows("text_count_the", 3, Op::Count);
  rows("adversarial_a16b", 4, Op::First);
  rows("adversarial_a255b", 5, Op::First);
  rows("periodic_absent", 6, Op::First);
  const auto contains_rows = [](const std::string& row, int which) {
    benchmark::RegisterBenchmark(("BM_contains_" + row + "/kelp").c_str(), contains<KelpContains>, which);
    benchmark::RegisterBenchmark(("BM_contains_" + row + "/memmem").c_str(), contains<MemmemContains>, which);
    benchmark::RegisterBenchmark(("BM_contains_" + row + "/string_view").c_str(), contains<StringViewContains>, which);
  };
  contains_rows("text_absent", 0);
  contains_rows("text_long_at_end", 2);
  contains_rows("adversarial_a16b", 4);
  benchmark::RegisterBenchmark("BM_search_rfind_word_at_start/kelp", rfind<true>);
  benchmark::RegisterBenchmark("BM_search_rfind_word_at_start/string_view", rfind<false>);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
