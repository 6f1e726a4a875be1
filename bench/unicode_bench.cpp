// Case conversion and character properties against ICU.
//
// Rows str_lower_<text> / str_upper_<text>: kelp::str::to_lowercase /
// to_uppercase of 4 KiB of ASCII, Latin-1 (French and German with their
// accents), Greek and CJK text, each call returning a new String. The ICU
// side (icu_casemap) is ICU's UTF-8 case mapping: ucasemap_utf8ToLower /
// ucasemap_utf8ToUpper with a UCaseMap of the root locale opened once, into
// a new std::string of the input's length (grown and mapped again when the
// result is longer), so both sides allocate one result per call and neither
// converts to UTF-16.
//
// Rows prop_<property>: one lookup of each of 1024 non-ASCII code points
// from a fixed seed (three quarters in U+0080-U+FFFF, a quarter above),
// through the exported functions of both libraries: alphabetic against
// u_isUAlphabetic, lowercase / uppercase against u_isULowercase /
// u_isUUppercase, numeric (Nd, Nl, No) against the general-category mask of
// u_charType, grapheme_extend and case_ignorable against u_hasBinaryProperty,
// white space against u_isUWhiteSpace.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <kelp/char_/whitespace.hpp>
#include <kelp/str/case_conversion.hpp>
#include <kelp/unicode/unicode_data.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_ICU
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#endif

namespace {

constexpr std::size_t TEXT_SIZE = 4096;

std::string build_text(std::initializer_list<const char*> words, std::uint64_t seed) {
  std::vector<const char*> w(words);
  std::mt19937_64 rng(seed);
  std::string s;
  while (s.size() < TEXT_SIZE) s += w[rng() % w.size()];
  std::size_t n = TEXT_SIZE;
  while ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

const std::string& text(int which) {
  static const std::string texts[] = {
      build_text({"The ", "quick ", "Brown ", "fox ", "JUMPS ", "over ", "the ", "Lazy ", "dog. ", "Hello, ",
                  "World! ", "1234 "},
                 kelp_bench::SEED),
      build_text({"Élève ", "café ", "Straße ", "Größe ", "naïve ", "Über ", "déjà ", "ÇA ", "fenêtre ", "Noël ",
                  "Ärger ", "und ", "le ", "MÜNCHEN "},
                 kelp_bench::SEED + 1),
      build_text({"Καλημέρα ", "ΚΌΣΜΕ ", "ελληνικά ", "Σοφία ", "ΟΔΟΣ ", "γλώσσα ", "Αθήνα ", "και ", "ΤΟ "},
                 kelp_bench::SEED + 2),
      build_text({"日本語の", "文字列を", "変換する", "中文字符", "漢字", "かな", "カタカナ", "。", "、"},
                 kelp_bench::SEED + 3),
  };
  return texts[which];
}

kelp::Str as_str(const std::string& s) { return kelp::Str::from_utf8_unchecked(s.data(), s.size()); }

template <int Which, bool Lower>
void BM_kelp_case(benchmark::State& state) {
  const std::string& s = text(Which);
  for (auto _ : state) {
    kelp::String out = Lower ? kelp::str::to_lowercase(as_str(s)) : kelp::str::to_uppercase(as_str(s));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

#if KELP_BENCH_HAVE_ICU
// The root locale's case map, opened once for the program.
UCaseMap* case_map() {
  static UCaseMap* map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    return U_FAILURE(status) ? nullptr : m;
  }();
  return map;
}

template <bool Lower>
int32_t icu_map(UCaseMap* map, std::string& out, const std::string& s, UErrorCode& status) {
  const auto cap = static_cast<int32_t>(out.size());
  const auto len = static_cast<int32_t>(s.size());
  return Lower ? ucasemap_utf8ToLower(map, out.data(), cap, s.data(), len, &status)
               : ucasemap_utf8ToUpper(map, out.data(), cap, s.data(), len, &status);
}

template <int Which, bool Lower>
void BM_icu_case(benchmark::State& state) {
  const std::string& s = text(Which);
  UCaseMap* map = case_map();
  if (map == nullptr) {
    state.SkipWithError("ucasemap_open failed");
    return;
  }
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(s.size(), '\0');
    int32_t n = icu_map<Lower>(map, out, s, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      out.resize(static_cast<std::size_t>(n));
      n = icu_map<Lower>(map, out, s, status);
    }
    out.resize(static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(out.data());
    if (U_FAILURE(status)) state.SkipWithError("ICU failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
#endif

const std::vector<char32_t>& code_points() {
  static const std::vector<char32_t> v = [] {
    std::mt19937_64 rng(kelp_bench::SEED + 10);
    std::vector<char32_t> out;
    while (out.size() < kelp_bench::INPUTS) {
      const char32_t c = out.size() % 4 == 3 ? static_cast<char32_t>(0x10000 + rng() % 0x100000)
                                             : static_cast<char32_t>(0x80 + rng() % (0x10000 - 0x80));
      if (c >= 0xD800 && c < 0xE000) continue;
      out.push_back(c);
    }
    return out;
  }();
  return v;
}

template <class F>
void run_lookups(benchmark::State& state, F f) {
  const auto& cps = code_points();
  for (auto _ : state) {
    unsigned n = 0;
    for (char32_t c : cps) n += f(c) ? 1 : 0;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cps.size()));
}

namespace ud = kelp::unicode::unicode_data;

void BM_kelp_alphabetic(benchmark::State& s) { run_lookups(s, ud::alphabetic::lookup_slow); }
void BM_kelp_lowercase(benchmark::State& s) { run_lookups(s, ud::lowercase::lookup); }
void BM_kelp_uppercase(benchmark::State& s) { run_lookups(s, ud::uppercase::lookup); }
void BM_kelp_numeric(benchmark::State& s) { run_lookups(s, ud::n::lookup_slow); }
void BM_kelp_grapheme_extend(benchmark::State& s) { run_lookups(s, ud::grapheme_extend::lookup_slow); }
void BM_kelp_case_ignorable(benchmark::State& s) { run_lookups(s, ud::case_ignorable::lookup_slow); }
void BM_kelp_white_space(benchmark::State& s) { run_lookups(s, kelp::char_::is_whitespace); }

#if KELP_BENCH_HAVE_ICU
void BM_icu_alphabetic(benchmark::State& s) {
  run_lookups(s, [](char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)) != 0; });
}
void BM_icu_lowercase(benchmark::State& s) {
  run_lookups(s, [](char32_t c) { return u_isULowercase(static_cast<UChar32>(c)) != 0; });
}
void BM_icu_uppercase(benchmark::State& s) {
  run_lookups(s, [](char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; });
}
void BM_icu_numeric(benchmark::State& s) {
  run_lookups(s, [](char32_t c) {
    return (U_MASK(u_charType(static_cast<UChar32>(c))) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
  });
}
void BM_icu_grapheme_extend(benchmark::State& s) {
  run_lookups(s, [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0; });
}
void BM_icu_case_ignorable(benchmark::State& s) {
  run_lookups(s, [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE) != 0; });
}
void BM_icu_white_space(benchmark::State& s) {
  run_lookups(s, [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; });
}
#define KELP_ICU_BENCH(row, fn) BENCHMARK(fn)->Name("BM_" row "/icu");
#define KELP_ICU_CASE_BENCH(row, fn) BENCHMARK(fn)->Name("BM_" row "/icu_casemap");
#else
#define KELP_ICU_BENCH(row, fn)
#define KELP_ICU_CASE_BENCH(row, fn)
#endif

#define KELP_CASE_ROW(row, which, lower)                                  \
  BENCHMARK(BM_kelp_case<which, lower>)->Name("BM_" row "/kelp");         \
  KELP_ICU_CASE_BENCH(row, (BM_icu_case<which, lower>))

KELP_CASE_ROW("str_lower_ascii", 0, true)
KELP_CASE_ROW("str_lower_latin1", 1, true)
KELP_CASE_ROW("str_lower_greek", 2, true)
KELP_CASE_ROW("str_lower_cjk", 3, true)
KELP_CASE_ROW("str_upper_ascii", 0, false)
KELP_CASE_ROW("str_upper_latin1", 1, false)
KELP_CASE_ROW("str_upper_greek", 2, false)
KELP_CASE_ROW("str_upper_cjk", 3, false)

#define KELP_PROP_ROW(name)                                          \
  BENCHMARK(BM_kelp_##name)->Name("BM_prop_" #name "/kelp");         \
  KELP_ICU_BENCH("prop_" #name, BM_icu_##name)

KELP_PROP_ROW(alphabetic)
KELP_PROP_ROW(lowercase)
KELP_PROP_ROW(uppercase)
KELP_PROP_ROW(numeric)
KELP_PROP_ROW(grapheme_extend)
KELP_PROP_ROW(case_ignorable)
KELP_PROP_ROW(white_space)

}  // namespace

BENCHMARK_MAIN();
