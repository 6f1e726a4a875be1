// A template with three padded text arguments, rendered into a new string
// and into a fixed buffer, by kelp::format / kelp::format_to and by their
// peers ({fmt}, snprintf).
//
// Names pair up as <row>/<impl>: `kelp` is the template built in the call's
// frame, `kelp_f` the static "..."_f literal; the rest are peers: `fmt` is
// fmt::format / fmt::format_to(char*) with the run-time parsed template,
// `fmt_compile` the same with FMT_COMPILE (the template compiled, as ours
// is), `fmt_n` fmt::format_to_n, `snprintf` the C function.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <kelp/fmt/format.hpp>

#include "bench_support.hpp"

#if KELP_BENCH_HAVE_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

using namespace kelp::literals;
using kelp_bench::BufSink;
using kelp_bench::each_input;

namespace {

// Short strings of the kind a log line or a table row carries; some are
// shorter than their field, some as long or longer.
struct Row {
  // The views point into string literals, which live as long as the program, so rows can be copied
  // freely.
  std::string_view method, path, status;
};
// Widths are minimums, and only the path column reaches its own: "/favicon.ico" has exactly 12
// bytes and gets no padding, while "/api/v2/items/7" has 15 and pushes the rest of the line to the
// right. The longest method has 8 bytes for a width of 10, the longest status 7 for a width of 8.
constexpr Row ROWS[] = {
    {"GET", "/index.html", "200"},       {"POST", "/api/v1/users", "201"},
    {"DELETE", "/api/v1/x/42", "204"},   {"PUT", "/cfg", "OK"},
    {"OPTIONS", "/", "200"},             {"HEAD", "/static/app.js", "304"},
    {"PATCH", "/api/v2/items/7", "409"}, {"GET", "/favicon.ico", "404"},
    {"CONNECT", "proxy:443", "200"},     {"GET", "/metrics", "503"},
    {"TRACE", "/debug", "405"},          {"GET", "/a", "timeout"},
    {"POST", "/login", "302"},           {"GET", "/healthz", "200"},
    {"MKCOL", "/dav/new", "201"},        {"PROPFIND", "/dav/", "207"},
};
constexpr std::size_t NROWS = sizeof ROWS / sizeof ROWS[0];
// each_input picks rows with `i & (count - 1)`, which visits every row only for a power of two. 16
// rows give the mask 15; 12 rows would give 11 (binary 1011) and skip rows 4 to 7.
static_assert((NROWS & (NROWS - 1)) == 0);

// Nothing here validates the bytes, so the caller must pass valid UTF-8. Both tables in this
// program hold plain ASCII.
kelp::Str as_str(std::string_view s) { return kelp::Str::from_utf8_unchecked(s.data(), s.size()); }

// A Row with its text already typed as kelp::Str, so that the conversion isn't timed with the
// formatting.
struct KelpRow {
  kelp::Str method, path, status;
};
// Filled once, before main runs. ROWS is constexpr and therefore ready by then, and keeping its
// order means that ours and the peers see the same row at the same iteration.
const auto KROWS = [] {
  std::array<KelpRow, NROWS> r{};
  for (std::size_t i = 0; i < NROWS; ++i) r[i] = {as_str(ROWS[i].method), as_str(ROWS[i].path), as_str(ROWS[i].status)};
  return r;
}();

// ---- into a new string ---------------------------------------------------

void BM_strings3_string_kelp(benchmark::State& state) {
  // One iteration renders one row, so the reported time is an average over the 16 rows. each_input
  // clobbers memory after the body, which is why the body only has to expose its result.
  each_input(state, KROWS, [](const KelpRow& r) {
    kelp::String s = kelp::format("{:>10}|{:<12}|{:^8}", r.method, r.path, r.status);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_strings3_string_kelp)->Name("BM_strings3_string/kelp");

void BM_strings3_string_kelp_f(benchmark::State& state) {
  each_input(state, KROWS, [](const KelpRow& r) {
    kelp::String s = kelp::format("{:>10}|{:<12}|{:^8}"_f, r.method, r.path, r.status);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_strings3_string_kelp_f)->Name("BM_strings3_string/kelp_f");

#if KELP_BENCH_HAVE_FMT
void BM_strings3_string_fmt(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    // Every row renders to at least 32 bytes (10 + 12 + 8 and two bars), more than the
    // small-string buffers of the common standard libraries hold, so an allocation and its release
    // are part of each iteration.
    std::string s = fmt::format("{:>10}|{:<12}|{:^8}", r.method, r.path, r.status);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_strings3_string_fmt)->Name("BM_strings3_string/fmt");

void BM_strings3_string_fmt_compile(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    std::string s = fmt::format(FMT_COMPILE("{:>10}|{:<12}|{:^8}"), r.method, r.path, r.status);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_strings3_string_fmt_compile)->Name("BM_strings3_string/fmt_compile");
#endif

// ---- into a 256-byte buffer on the stack ---------------------------------

void BM_strings3_buffer_kelp(benchmark::State& state) {
  each_input(state, KROWS, [](const KelpRow& r) {
    // A new sink starts at length 0, so no clear() is needed between rows. The longest row takes
    // 35 bytes (10 + 1 + 15 + 1 + 8), far below the 256 available.
    BufSink sink;
    auto res = kelp::format_to(sink, "{:>10}|{:<12}|{:^8}", r.method, r.path, r.status);
    benchmark::DoNotOptimize(res);
    // Exposes the whole sink, buffer included, so the rendered bytes count as used and not just
    // the result code.
    benchmark::DoNotOptimize(sink);
  });
}
BENCHMARK(BM_strings3_buffer_kelp)->Name("BM_strings3_buffer/kelp");

void BM_strings3_buffer_kelp_f(benchmark::State& state) {
  each_input(state, KROWS, [](const KelpRow& r) {
    BufSink sink;
    auto res = kelp::format_to(sink, "{:>10}|{:<12}|{:^8}"_f, r.method, r.path, r.status);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(sink);
  });
}
BENCHMARK(BM_strings3_buffer_kelp_f)->Name("BM_strings3_buffer/kelp_f");

// snprintf has no centring: the caller computes the split, as C code does.
void BM_strings3_buffer_snprintf(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    char buf[256];
    int sl = static_cast<int>(r.status.size());
    // The clamp matters: printf reads a negative `*` width as left-justify plus its absolute
    // value, so a status of 10 bytes would gain spaces instead of none.
    int pad = sl < 8 ? 8 - sl : 0;
    // Each `*` takes an int placed before its string, hence the casts. The precisions stop the
    // reads at the view's length, as a string_view promises no terminating NUL. Centring prints an
    // empty string at width pad / 2, the status, then another empty string with the remainder:
    // "200" has pad 5, so 2 spaces go before it and 3 after, the odd one on the right.
    int n = std::snprintf(buf, sizeof buf, "%10.*s|%-12.*s|%*s%.*s%*s", static_cast<int>(r.method.size()),
                          r.method.data(), static_cast<int>(r.path.size()), r.path.data(), pad / 2, "", sl,
                          r.status.data(), pad - pad / 2, "");
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_strings3_buffer_snprintf)->Name("BM_strings3_buffer/snprintf");

#if KELP_BENCH_HAVE_FMT
void BM_strings3_buffer_fmt(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    char buf[256];
    char* end = fmt::format_to(buf, "{:>10}|{:<12}|{:^8}", r.method, r.path, r.status);
    // The returned pointer marks the end of the text; unlike snprintf, format_to writes no NUL
    // there.
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_strings3_buffer_fmt)->Name("BM_strings3_buffer/fmt");

void BM_strings3_buffer_fmt_compile(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    char buf[256];
    char* end = fmt::format_to(buf, FMT_COMPILE("{:>10}|{:<12}|{:^8}"), r.method, r.path, r.status);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_strings3_buffer_fmt_compile)->Name("BM_strings3_buffer/fmt_compile");

void BM_strings3_buffer_fmt_n(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    char buf[256];
    // Stops writing at the given size but still reports the full length of the text, which makes
    // it the {fmt} call closest to a sink that checks its bounds.
    auto res = fmt::format_to_n(buf, sizeof buf, "{:>10}|{:<12}|{:^8}", r.method, r.path, r.status);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_strings3_buffer_fmt_n)->Name("BM_strings3_buffer/fmt_n");
#endif

// ---- the same with std::string_view arguments ------------------------------
// Ours checks bytes of unknown encoding (and renders invalid ones as U+FFFD);
// {fmt} copies them as they are.

void BM_strings3_sv_buffer_kelp(benchmark::State& state) {
  // Takes ROWS where BM_strings3_buffer_kelp_f takes KROWS and is otherwise the same, so the gap
  // between the two rows shows what string_view arguments cost.
  each_input(state, ROWS, [](const Row& r) {
    BufSink sink;
    auto res = kelp::format_to(sink, "{:>10}|{:<12}|{:^8}"_f, r.method, r.path, r.status);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(sink);
  });
}
BENCHMARK(BM_strings3_sv_buffer_kelp)->Name("BM_strings3_sv_buffer/kelp_f");

#if KELP_BENCH_HAVE_FMT
// Has the same body as BM_strings3_buffer_fmt_n, registered again under this row's name so that
// the pair can be compared side by side.
void BM_strings3_sv_buffer_fmt(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    char buf[256];
    auto res = fmt::format_to_n(buf, sizeof buf, "{:>10}|{:<12}|{:^8}", r.method, r.path, r.status);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_strings3_sv_buffer_fmt)->Name("BM_strings3_sv_buffer/fmt_n");

void BM_strings3_sv_buffer_fmt_compile(benchmark::State& state) {
  each_input(state, ROWS, [](const Row& r) {
    char buf[256];
    char* end = fmt::format_to(buf, FMT_COMPILE("{:>10}|{:<12}|{:^8}"), r.method, r.path, r.status);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_strings3_sv_buffer_fmt_compile)->Name("BM_strings3_sv_buffer/fmt_compile");
#endif

// ---- a mixed log line: text and integers ------------------------------------
// "{}:{} {:<5} id={} size={:>6} flags={:#x} {}\n": a file name, a line
// number, a padded level, two integers, a hexadecimal one and a message, the
// kind of line a logger writes; into a 256-byte buffer and into a new string.

struct Line {
  std::string_view file;
  std::uint32_t line;
  std::string_view level;
  std::uint64_t id;
  std::uint32_t size;
  std::uint32_t flags;
  std::string_view message;
};
// The values vary the work per field: 9876543210 needs more than 32 bits, a size of 123456 exactly
// fills its width of 6, and flags run from 0x0 to eight hexadecimal digits. "INFO" and "WARN" need
// one space of padding, the five-letter levels none.
constexpr Line LINES[] = {
    {"server.cpp", 42, "INFO", 1, 512, 0x1, "accepted"},
    {"pool.cpp", 1187, "WARN", 73, 65536, 0x1f, "queue full, retrying"},
    {"io/read.cpp", 9, "ERROR", 123456, 0, 0x80000000u, "short read"},
    {"main.cpp", 310, "DEBUG", 9876543210ull, 17, 0x40, "tick"},
    {"net/tcp.cpp", 77, "INFO", 42, 1460, 0x12, "connected to peer"},
    {"cache.cpp", 2048, "TRACE", 5, 4096, 0x0, "hit"},
    {"db.cpp", 555, "INFO", 777777, 123456, 0xabc, "commit"},
    {"http.cpp", 1, "WARN", 31337, 99, 0x7, "slow request"},
};
constexpr std::size_t NLINES = sizeof LINES / sizeof LINES[0];
// The same rule as for NROWS: 8 lines give each_input the mask 7.
static_assert((NLINES & (NLINES - 1)) == 0);

// Only the text fields differ in type from Line; the integers keep theirs, so both sides format
// the same numbers.
struct KelpLine {
  kelp::Str file;
  std::uint32_t line;
  kelp::Str level;
  std::uint64_t id;
  std::uint32_t size;
  std::uint32_t flags;
  kelp::Str message;
};
const auto KLINES = [] {
  std::array<KelpLine, NLINES> r{};
  for (std::size_t i = 0; i < NLINES; ++i) {
    const Line& l = LINES[i];
    // Filled by position, so the order must follow KelpLine. Swapping size and flags, both 32-bit,
    // would still compile and quietly change the output.
    r[i] = {as_str(l.file), l.line, as_str(l.level), l.id, l.size, l.flags, as_str(l.message)};
  }
  return r;
}();

// A macro because FMT_COMPILE and the _f suffix need a string literal, not a variable. The first
// line renders as "server.cpp:42 INFO  id=1 size=   512 flags=0x1 accepted" and a line feed: one
// of the two spaces after INFO is padding, the other belongs to the template.
#define MIXED_TEMPLATE "{}:{} {:<5} id={} size={:>6} flags={:#x} {}\n"

void BM_mixed_buffer_kelp(benchmark::State& state) {
  each_input(state, KLINES, [](const KelpLine& l) {
    BufSink sink;
    auto res = kelp::format_to(sink, MIXED_TEMPLATE, l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(sink);
  });
}
BENCHMARK(BM_mixed_buffer_kelp)->Name("BM_mixed_buffer/kelp");

void BM_mixed_buffer_kelp_f(benchmark::State& state) {
  each_input(state, KLINES, [](const KelpLine& l) {
    BufSink sink;
    // Adjacent literals are joined and the suffix applies to the whole, so the empty literal
    // carries _f onto the macro's text. Writing the suffix straight after the macro name would
    // form a different identifier.
    auto res = kelp::format_to(sink, MIXED_TEMPLATE ""_f, l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(sink);
  });
}
BENCHMARK(BM_mixed_buffer_kelp_f)->Name("BM_mixed_buffer/kelp_f");

void BM_mixed_string_kelp(benchmark::State& state) {
  each_input(state, KLINES, [](const KelpLine& l) {
    kelp::String s = kelp::format(MIXED_TEMPLATE, l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_mixed_string_kelp)->Name("BM_mixed_string/kelp");

#if KELP_BENCH_HAVE_FMT
void BM_mixed_buffer_fmt(benchmark::State& state) {
  // Reads LINES, which runs parallel to KLINES, because {fmt} formats string_view directly.
  each_input(state, LINES, [](const Line& l) {
    char buf[256];
    char* end = fmt::format_to(buf, MIXED_TEMPLATE, l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_mixed_buffer_fmt)->Name("BM_mixed_buffer/fmt");

void BM_mixed_buffer_fmt_compile(benchmark::State& state) {
  each_input(state, LINES, [](const Line& l) {
    char buf[256];
    char* end =
        fmt::format_to(buf, FMT_COMPILE(MIXED_TEMPLATE), l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  });
}
BENCHMARK(BM_mixed_buffer_fmt_compile)->Name("BM_mixed_buffer/fmt_compile");

void BM_mixed_string_fmt(benchmark::State& state) {
  each_input(state, LINES, [](const Line& l) {
    // Every line is longer than 40 bytes, past the usual small-string buffers, so this row
    // includes an allocation that the buffer rows avoid.
    std::string s = fmt::format(MIXED_TEMPLATE, l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_mixed_string_fmt)->Name("BM_mixed_string/fmt");

void BM_mixed_string_fmt_compile(benchmark::State& state) {
  each_input(state, LINES, [](const Line& l) {
    std::string s = fmt::format(FMT_COMPILE(MIXED_TEMPLATE), l.file, l.line, l.level, l.id, l.size, l.flags, l.message);
    benchmark::DoNotOptimize(s.data());
  });
}
BENCHMARK(BM_mixed_string_fmt_compile)->Name("BM_mixed_string/fmt_compile");
#endif

}  // namespace

BENCHMARK_MAIN();
