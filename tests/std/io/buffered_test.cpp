// BufReader, BufWriter and LineWriter over scripted streams: a reader that
// returns short reads and interruptions, a writer that records each call and
// accepts only what its script says.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/io/buffered.hpp>
#include <kelp/str/converts.hpp>

namespace {

using kelp::io::Error;
using kelp::io::ErrorKind;
using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// One step of a reader's script: some bytes, or an error.
struct Step {
  std::string data;
  int err = 0;  // errno to fail with; EINTR is the interrupted kind
};

// Reads follow the script: each read returns at most the step's bytes (the
// rest of the step stays for the next read), or fails with the step's errno.
class ScriptReader final : public kelp::io::Read {
 public:
  explicit ScriptReader(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}
  kelp::io::Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    ++calls;
    last_len = buf.size();
    if (steps_.empty()) return std::size_t{0};
    Step& s = steps_.front();
    if (s.err != 0) {
      int e = s.err;
      steps_.pop_front();
      return kelp::Err(Error::from_errno(e));
    }
    std::size_t n = std::min(buf.size(), s.data.size());
    std::copy_n(s.data.begin(), n, buf.begin());
    s.data.erase(0, n);
    if (s.data.empty()) steps_.pop_front();
    return n;
  }
  int calls = 0;
  std::size_t last_len = 0;

 private:
  std::deque<Step> steps_;
};

// Records each call's bytes; accepts the scripted counts in turn (-1 for
// all, -2 for an error EPIPE, -3 for EINTR), then everything.
class ScriptWriter final : public kelp::io::Write {
 public:
  explicit ScriptWriter(std::vector<long> accept = {}) : accept_(accept.begin(), accept.end()) {}
  kelp::io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    long a = next();
    if (a == -2) return kelp::Err(Error::from_errno(EPIPE));
    if (a == -3) return kelp::Err(Error::from_errno(EINTR));
    std::size_t n = a < 0 ? buf.size() : std::min<std::size_t>(buf.size(), static_cast<std::size_t>(a));
    calls.push_back(S(buf.first(n)));
    out += calls.back();
    return n;
  }
  kelp::io::Result<std::size_t> write_vectored(std::span<const kelp::io::IoSlice> bufs) override {
    long a = next();
    std::string all;
    for (const auto& b : bufs) all += S(b.as_span());
    std::size_t n = a < 0 ? all.size() : std::min<std::size_t>(all.size(), static_cast<std::size_t>(a));
    calls.push_back("v:" + all.substr(0, n));
    out += all.substr(0, n);
    return n;
  }
  bool is_write_vectored() const override { return true; }
  std::vector<std::string> calls;
  std::string out;

 private:
  long next() {
    if (accept_.empty()) return -1;
    long a = accept_.front();
    accept_.pop_front();
    return a;
  }
  std::deque<long> accept_;
};

// ---- BufReader ----------------------------------------------------------

TEST(BufReader, LargeReadIntoEmptyBufferBypassesIt) {
  kelp::io::BufReader<ScriptReader> r(8192, ScriptReader({{std::string(20000, 'x')}}));
  std::vector<std::uint8_t> big(10000);
  auto n = r.read(big);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, 10000u);
  EXPECT_EQ(r.get_ref().last_len, 10000u);  // straight into the caller's buffer
  EXPECT_TRUE(r.buffer().empty());
  // A small read fills the buffer with one inner read of its capacity.
  std::uint8_t small[10];
  ASSERT_TRUE(r.read(small).is_ok());
  EXPECT_EQ(r.get_ref().last_len, 8192u);
  EXPECT_EQ(r.buffer().size(), 8182u);
  EXPECT_EQ(r.get_ref().calls, 2);
}

TEST(BufReader, ReadExactFromTheBufferMakesNoCall) {
  kelp::io::BufReader<ScriptReader> r(16, ScriptReader({{"abcdefgh"}, {"ijkl"}}));
  std::uint8_t one[1];
  ASSERT_TRUE(r.read(one).is_ok());
  std::uint8_t four[4];
  ASSERT_TRUE(r.read_exact(four).is_ok());
  EXPECT_EQ(S(four), "bcde");
  EXPECT_EQ(r.get_ref().calls, 1);
  std::uint8_t six[6];  // 3 buffered, 3 from the next step
  ASSERT_TRUE(r.read_exact(six).is_ok());
  EXPECT_EQ(S(six), "fghijk");
  std::uint8_t two[2];
  auto e = r.read_exact(two);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.error().kind(), ErrorKind::UnexpectedEof);
}

TEST(BufReader, ReadUntilAcrossShortReadsAndInterruptions) {
  // Delimiters around and across the 8-byte buffer, searched both below and
  // above the 16-byte threshold of the vectorised search.
  std::string longline(40, 'q');
  kelp::io::BufReader<ScriptReader> r(
      64, ScriptReader({{"ab"}, {"", EINTR}, {"c\nde"}, {"", EINTR}, {"f\n" + longline + "\n"}, {"tail"}}));
  std::vector<std::string> got;
  for (;;) {
    kelp::Vec<std::uint8_t> v;
    auto n = r.read_until('\n', v);
    ASSERT_TRUE(n.is_ok());
    if (*n == 0) break;
    EXPECT_EQ(*n, v.len());
    got.push_back(S(v.as_span()));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"abc\n", "def\n", longline + "\n", "tail"}));
}

TEST(BufReader, ReadUntilKeepsBytesBeforeAnError) {
  kelp::io::BufReader<ScriptReader> r(8, ScriptReader({{"abc"}, {"", EIO}}));
  kelp::Vec<std::uint8_t> v;
  auto n = r.read_until('\n', v);
  ASSERT_TRUE(n.is_err());
  EXPECT_EQ(n.error().os_code(), kelp::Option<std::int32_t>(EIO));
  EXPECT_EQ(S(v.as_span()), "abc");
}

TEST(BufReader, ReadLineLinesAndSplit) {
  {
    kelp::io::BufReader<ScriptReader> r(4, ScriptReader({{"one\r\ntw"}, {"o\n\nthree"}}));
    std::vector<std::string> lines;
    kelp::io::Lines it = r.lines();
    for (;;) {
      auto l = it.next();
      if (l.is_none()) break;
      ASSERT_TRUE(l->is_ok());
      lines.emplace_back(l->value_unchecked().as_string_view());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
  }
  {
    kelp::io::BufReader<ScriptReader> r(3, ScriptReader({{"a,bb,,ccc"}}));
    std::vector<std::string> parts;
    kelp::io::Split it = r.split(',');
    for (;;) {
      auto p = it.next();
      if (p.is_none()) break;
      ASSERT_TRUE(p->is_ok());
      parts.push_back(S(p->value_unchecked().as_span()));
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "bb", "", "ccc"}));
  }
}

TEST(BufReader, ReadLineRejectsInvalidUtf8AndKeepsTheString) {
  kelp::io::BufReader<ScriptReader> r(8, ScriptReader({{"ok\n\x80z\nlast\n"}}));
  kelp::String s = kelp::String::from("x");
  ASSERT_TRUE(r.read_line(s).is_ok());
  EXPECT_EQ(s.as_string_view(), "xok\n");
  auto bad = r.read_line(s);
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(s.as_string_view(), "xok\n");
  ASSERT_TRUE(r.read_line(s).is_ok());
  EXPECT_EQ(s.as_string_view(), "xok\nlast\n");
}

TEST(BufReader, ReadLineValidatesWholeLinesOfEveryLength) {
  // Lines taken whole from the buffer and lines across refills; ASCII,
  // valid UTF-8 before and after the 32-byte wide check, and invalid bytes.
  struct Case {
    std::string line;
    bool valid;
  };
  const std::string a40(40, 'a');
  const std::vector<Case> cases = {
      {"plain\n", true},          {a40 + "\n", true},           {"caf\xc3\xa9\n", true},
      {a40 + "\xc3\xa9\n", true}, {a40 + "\xc3\n", false},      {"\xff\n", false},
      {a40 + a40 + a40 + "\n", true}, {a40 + a40 + a40 + "\xe2\x82\n", false}, {"end\n", true},
  };
  std::string all;
  for (const Case& c : cases) all += c.line;
  for (std::size_t cap : {8u, 64u, 4096u}) {
    SCOPED_TRACE(cap);
    kelp::io::BufReader<ScriptReader> r(cap, ScriptReader({{all}}));
    for (const Case& c : cases) {
      kelp::String s;
      auto n = r.read_line(s);
      if (c.valid) {
        ASSERT_TRUE(n.is_ok());
        EXPECT_EQ(std::string(s.as_string_view()), c.line);
      } else {
        ASSERT_TRUE(n.is_err());
        EXPECT_EQ(n.error().kind(), ErrorKind::InvalidData);
        EXPECT_TRUE(s.is_empty());
      }
    }
  }
}

TEST(BufReader, ReadLineKnownUtf8RunFollowsFillsConsumeAndBackshift) {
  // The buffered data is validated once per fill (when a line is first
  // taken from the buffer); each case checks that what is remembered never
  // vouches for bytes it did not check.
  // A two-byte character cut by the fill boundary (capacity 8).
  {
    kelp::io::BufReader<ScriptReader> r(8, ScriptReader({{"ab\ncdef\xc3\xa9z\nq\n"}}));
    for (std::string want : {"ab\n", "cdef\xc3\xa9z\n", "q\n"}) {
      kelp::String s;
      ASSERT_TRUE(r.read_line(s).is_ok()) << want;
      EXPECT_EQ(std::string(s.as_string_view()), want);
    }
  }
  // Invalid bytes after a valid run: the lines before them pass, the line
  // holding them fails, and the lines after are checked afresh.
  {
    kelp::io::BufReader<ScriptReader> r(64, ScriptReader({{"ok\nfine\nb\xff" "d\nnext\n\xe2\x82\nlast\n"}}));
    const std::vector<std::pair<std::string, bool>> want = {
        {"ok\n", true}, {"fine\n", true}, {"", false}, {"next\n", true}, {"", false}, {"last\n", true}};
    for (const auto& [line, ok] : want) {
      kelp::String s;
      auto n = r.read_line(s);
      ASSERT_EQ(n.is_ok(), ok) << line;
      EXPECT_EQ(std::string(s.as_string_view()), line);
    }
  }
  // A consume that stops inside a character: the rest starts with a
  // continuation byte and is no longer UTF-8.
  {
    kelp::io::BufReader<ScriptReader> r(64, ScriptReader({{"x\n\xc3\xa9\ny\n"}}));
    kelp::String s;
    ASSERT_TRUE(r.fill_buf().is_ok());  // the first line taken from the buffer
    ASSERT_TRUE(r.read_line(s).is_ok());
    r.consume(1);
    EXPECT_TRUE(r.read_line(s).is_err());
    s.clear();
    ASSERT_TRUE(r.read_line(s).is_ok());
    EXPECT_EQ(s.as_string_view(), "y\n");
  }
  // Backshift moves the known run with the data; a fill forgets it.
  {
    kelp::io::BufReader<ScriptReader> r(16, ScriptReader({{"a\n\xc3\xa9\n\xff\nz\n"}}));
    kelp::String s;
    ASSERT_TRUE(r.fill_buf().is_ok());  // the first line taken from the buffer
    ASSERT_TRUE(r.read_line(s).is_ok());
    r.raw_buffer_mut().backshift();
    s.clear();
    ASSERT_TRUE(r.read_line(s).is_ok());
    EXPECT_EQ(s.as_string_view(), "\xc3\xa9\n");
    EXPECT_TRUE(r.read_line(s).is_err());
    s.clear();
    ASSERT_TRUE(r.read_line(s).is_ok());
    EXPECT_EQ(s.as_string_view(), "z\n");
  }
  {
    kelp::io::BufReader<ScriptReader> r(8, ScriptReader({{"abcdefg\n"}, {"x\n\xff\n"}}));
    kelp::String s;
    ASSERT_TRUE(r.fill_buf().is_ok());  // the first line taken from the buffer
    ASSERT_TRUE(r.read_line(s).is_ok());
    ASSERT_TRUE(r.read_line(s).is_ok());  // "x\n" through a new fill
    EXPECT_TRUE(r.read_line(s).is_err());
    EXPECT_EQ(s.as_string_view(), "abcdefg\nx\n");
  }
}

TEST(BufReader, ReadLineMatchesPerLineValidationOnGeneratedText) {
  // Random lines of ASCII, multi-byte characters and stray bytes, read
  // through buffers of several sizes and reads cut at random lengths;
  // each line must be accepted exactly when it is UTF-8 on its own.
  std::mt19937 rng(20261221);
  const std::vector<std::string> pieces = {"a", "bc", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x80",
                                           "\xc3", "\xed\xa0\x80", "\xff", "0123456789abcdef0123456789abcdef"};
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> lines;
    std::string all;
    const int count = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      std::string line;
      const int len = static_cast<int>(rng() % 12);
      for (int k = 0; k < len; ++k) {
        // Mostly valid pieces, a stray byte now and then.
        std::size_t at = rng() % 16 == 0 ? 5 + rng() % 4 : rng() % 5;
        if (at == 4 && rng() % 2) at = 9;
        line += pieces[at];
      }
      if (i + 1 < count || rng() % 2) line += '\n';
      lines.push_back(line);
      all += line;
    }
    std::vector<Step> steps;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t n = 1 + rng() % 50;
      steps.push_back({all.substr(at, n)});
      at += n;
    }
    const std::size_t cap = std::vector<std::size_t>{4, 7, 16, 33, 256}[rng() % 5];
    SCOPED_TRACE(testing::Message() << "round " << round << " capacity " << cap);
    kelp::io::BufReader<ScriptReader> r(cap, ScriptReader(steps));
    for (const std::string& line : lines) {
      kelp::String s;
      auto n = r.read_line(s);
      const bool valid = kelp::str::from_utf8(std::string_view(line)).is_ok();
      ASSERT_EQ(n.is_ok(), valid) << testing::PrintToString(line);
      if (valid) {
        EXPECT_EQ(*n, line.size());
        EXPECT_EQ(std::string(s.as_string_view()), line);
      }
    }
    kelp::String rest;
    auto end = r.read_line(rest);
    ASSERT_TRUE(end.is_ok());
    EXPECT_EQ(*end, 0u);
  }
}

TEST(BufReader, ReadToStringIntoNonEmptyStringIsAllOrNothing) {
  kelp::io::BufReader<ScriptReader> r(4, ScriptReader({{"abc"}, {"de\xff"}}));
  kelp::String s = kelp::String::from("keep");
  auto n = r.read_to_string(s);
  ASSERT_TRUE(n.is_err());
  EXPECT_EQ(s.as_string_view(), "keep");
  kelp::io::BufReader<ScriptReader> ok(4, ScriptReader({{"abc"}, {"de"}}));
  std::uint8_t one[1];
  ASSERT_TRUE(ok.read(one).is_ok());  // "bc" stays buffered
  auto m = ok.read_to_string(s);
  ASSERT_TRUE(m.is_ok());
  EXPECT_EQ(*m, 4u);
  EXPECT_EQ(s.as_string_view(), "keepbcde");
}

TEST(BufReader, FillBufErrorEmptiesAndBackshiftMovesData) {
  kelp::io::BufReader<ScriptReader> r(8, ScriptReader({{"abcdef"}, {"", EIO}}));
  auto b = r.fill_buf();
  ASSERT_TRUE(b.is_ok());
  r.consume(2);
  r.raw_buffer_mut().backshift();
  EXPECT_EQ(r.raw_buffer().pos(), 0u);
  EXPECT_EQ(r.raw_buffer().filled(), 4u);
  EXPECT_EQ(S(r.buffer()), "cdef");
  r.consume(100);  // clamped at filled
  EXPECT_TRUE(r.buffer().empty());
  ASSERT_TRUE(r.fill_buf().is_err());
  EXPECT_EQ(r.raw_buffer().filled(), 0u);
}

// ---- BufWriter ----------------------------------------------------------

TEST(BufWriter, SmallWritesAreBufferedLargeOnesGoDirect) {
  kelp::io::BufWriter<ScriptWriter> w(8, ScriptWriter());
  ASSERT_TRUE(w.write(B("abc")).is_ok());
  ASSERT_TRUE(w.write(B("defg")).is_ok());  // 7 < 8: still buffered
  EXPECT_TRUE(w.get_ref().calls.empty());
  auto n = w.write(B("0123456789"));  // flush first, then direct
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, 10u);
  EXPECT_EQ(w.get_ref().calls, (std::vector<std::string>{"abcdefg", "0123456789"}));
  ASSERT_TRUE(w.write_all(B("xy")).is_ok());
  ASSERT_TRUE(w.flush().is_ok());
  EXPECT_EQ(w.get_ref().out, "abcdefg0123456789xy");
}

TEST(BufWriter, FlushBufRetriesInterruptedAndKeepsTheUnwrittenTail) {
  kelp::io::BufWriter<ScriptWriter> w(16, ScriptWriter({2, -3, 3, -2}));
  ASSERT_TRUE(w.write(B("abcdefgh")).is_ok());
  auto f = w.flush();
  ASSERT_TRUE(f.is_err());
  EXPECT_EQ(f.error().os_code(), kelp::Option<std::int32_t>(EPIPE));
  EXPECT_EQ(S(w.buffer()), "fgh");  // "ab", "cde" went out
  ASSERT_TRUE(w.flush().is_ok());
  EXPECT_EQ(w.get_ref().out, "abcdefgh");
}

TEST(BufWriter, InnerWriterTakingNothingFailsTheFlush) {
  kelp::io::BufWriter<ScriptWriter> w(16, ScriptWriter({0}));
  ASSERT_TRUE(w.write(B("abc")).is_ok());
  auto f = w.flush();
  ASSERT_TRUE(f.is_err());
  EXPECT_EQ(f.error().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(kelp::format("{}", f.error()).as_string_view(), "failed to write the buffered data");
  EXPECT_EQ(S(w.buffer()), "abc");
}

TEST(BufWriter, VectoredWritesBufferOrGoDirect) {
  kelp::io::BufWriter<ScriptWriter> w(8, ScriptWriter());
  std::uint8_t a[] = {'a', 'b'}, c[] = {'c', 'd', 'e'};
  kelp::io::IoSlice s1[] = {kelp::io::IoSlice(a), kelp::io::IoSlice(c)};
  auto n = w.write_vectored(s1);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, 5u);
  EXPECT_TRUE(w.get_ref().calls.empty());
  std::uint8_t big[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8'};
  kelp::io::IoSlice s2[] = {kelp::io::IoSlice(a), kelp::io::IoSlice(big)};
  ASSERT_TRUE(w.write_vectored(s2).is_ok());
  EXPECT_EQ(w.get_ref().calls, (std::vector<std::string>{"abcde", "v:ab012345678"}));
}

TEST(BufWriter, DropFlushesIntoPartsDoesNot) {
  kelp::Vec<std::uint8_t> untouched;
  {
    kelp::io::BufWriter<kelp::io::VecWriter> w(8, kelp::io::VecWriter(untouched));
    ASSERT_TRUE(w.write(B("hi")).is_ok());
    auto [inner, buf] = std::move(w).into_parts();
    ASSERT_TRUE(buf.is_ok());
    EXPECT_EQ(S(buf.value_unchecked().as_span()), "hi");
  }
  EXPECT_EQ(untouched.len(), 0u);
  kelp::Vec<std::uint8_t> sink;
  {
    kelp::io::BufWriter<kelp::io::VecWriter> w(8, kelp::io::VecWriter(sink));
    ASSERT_TRUE(w.write(B("bye")).is_ok());
    EXPECT_EQ(sink.len(), 0u);
  }
  EXPECT_EQ(S(sink.as_span()), "bye");
}

TEST(BufWriter, IntoInnerFlushesOrGivesTheWriterBack) {
  kelp::io::BufWriter<ScriptWriter> ok(8, ScriptWriter());
  ASSERT_TRUE(ok.write(B("abc")).is_ok());
  auto inner = std::move(ok).into_inner();
  ASSERT_TRUE(inner.is_ok());
  EXPECT_EQ(inner.value_unchecked().out, "abc");

  kelp::io::BufWriter<ScriptWriter> bad(8, ScriptWriter({-2}));
  ASSERT_TRUE(bad.write(B("abc")).is_ok());
  auto failed = std::move(bad).into_inner();
  ASSERT_TRUE(failed.is_err());
  EXPECT_EQ(failed.error().error().os_code(), kelp::Option<std::int32_t>(EPIPE));
  kelp::io::BufWriter<ScriptWriter> back = std::move(failed).error().into_inner();
  EXPECT_EQ(S(back.buffer()), "abc");
}

// A writer whose write panics (a C++ exception stands in for the unwinding
// panic: both leave the call the same way).
class ThrowingWriter final : public kelp::io::Write {
 public:
  kelp::io::Result<std::size_t> write(std::span<const std::uint8_t>) override { throw 1; }
};

TEST(BufWriter, PanickedInnerWriterLeavesTheFlagAndWriterPanicked) {
  kelp::io::BufWriter<ThrowingWriter> w(8, ThrowingWriter());
  ASSERT_TRUE(w.write(B("abc")).is_ok());
  EXPECT_THROW((void)w.flush(), int);
  EXPECT_TRUE(w.panicked());
  auto [inner, buf] = std::move(w).into_parts();  // and the drop flushes nothing
  ASSERT_TRUE(buf.is_err());
  EXPECT_EQ(kelp::format("{:?}", buf.error()).as_string_view(), "WriterPanicked { buffer: 3/8 }");
  EXPECT_EQ(kelp::format("{}", buf.error()).as_string_view(),
            "BufWriter inner writer panicked, what data remains unwritten is not known");
  EXPECT_EQ(S(std::move(buf).error().into_inner().as_span()), "abc");
}

// ---- LineWriter ---------------------------------------------------------

struct LineCase {
  const char* name;
  std::size_t capacity;
  std::vector<std::string> writes;  // each through write(); the pending text before the last
  std::vector<long> accept;         // the inner writer's script
  std::size_t returned;             // what the last write returns
  std::vector<std::string> calls;   // the inner writer's calls, in order
  std::string pending;              // left buffered
};

TEST(LineWriter, LineAwareWrite) {
  const std::string big = std::string(10, 'a') + "\n" + std::string(1989, 'b');
  const std::vector<LineCase> cases = {
      {"no newline is buffered", 1024, {"abc"}, {}, 3, {}, "abc"},
      {"pending then a line", 1024, {"abc", "d\ne"}, {}, 3, {"abc", "d\n"}, "e"},
      {"completed line flushed first", 1024, {"ab\n", "cd"}, {}, 2, {"ab\n"}, "cd"},
      {"tail of capacity or more not buffered", 1024, {big}, {}, 11, {std::string(10, 'a') + "\n"}, ""},
      {"partial line write buffers the rest", 1024, {big}, {5}, 11, {"aaaaa"}, "aaaaa\n"},
      {"capacity 0 without newline goes direct", 0, {"abc"}, {}, 3, {"abc"}, ""},
      {"capacity 0 with newline", 0, {"ab\ncd"}, {}, 3, {"ab\n"}, ""},
      {"inner takes nothing", 1024, {"ab\ncd"}, {0}, 0, {""}, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    kelp::io::LineWriter<ScriptWriter> w(c.capacity, ScriptWriter(c.accept));
    kelp::io::Result<std::size_t> n = std::size_t{0};
    for (const std::string& s : c.writes) n = w.write(B(s));
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(*n, c.returned);
    EXPECT_EQ(w.get_ref().calls, c.calls);
    EXPECT_EQ(S(w.buffer()), c.pending);
    (void)std::move(w).into_inner();
  }
}

TEST(LineWriter, WriteAllSendsEveryLineAndKeepsTheTail) {
  kelp::io::LineWriter<ScriptWriter> w(16, ScriptWriter());
  ASSERT_TRUE(w.write_all(B("one\ntwo\nthr")).is_ok());
  EXPECT_EQ(w.get_ref().calls, (std::vector<std::string>{"one\ntwo\n"}));
  ASSERT_TRUE(w.write_all(B("ee\nfour")).is_ok());  // appended, then one flush
  EXPECT_EQ(w.get_ref().calls, (std::vector<std::string>{"one\ntwo\n", "three\n"}));
  EXPECT_EQ(S(w.buffer()), "four");
  kelp::io::LineWriter<ScriptWriter> z(0, ScriptWriter());  // capacity 0: two calls
  ASSERT_TRUE(z.write_all(B("ab\ncd")).is_ok());
  EXPECT_EQ(z.get_ref().calls, (std::vector<std::string>{"ab\n", "cd"}));
}

TEST(LineWriter, VectoredWrite) {
  kelp::io::LineWriter<ScriptWriter> w(16, ScriptWriter());
  std::uint8_t a[] = {'a', '\n'}, b[] = {'b', 'c'}, e[] = {'x'};
  kelp::io::IoSlice s[] = {kelp::io::IoSlice(a), kelp::io::IoSlice(b), kelp::io::IoSlice(std::span<std::uint8_t>()),
                           kelp::io::IoSlice(e)};
  auto n = w.write_vectored(s);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, 5u);
  EXPECT_EQ(w.get_ref().calls, (std::vector<std::string>{"v:a\n"}));
  EXPECT_EQ(S(w.buffer()), "bcx");
  // A partial write of the lines is reported as is.
  kelp::io::LineWriter<ScriptWriter> p(16, ScriptWriter({1}));
  auto m = p.write_vectored(s);
  ASSERT_TRUE(m.is_ok());
  EXPECT_EQ(*m, 1u);
  EXPECT_TRUE(p.buffer().empty());
}

TEST(LineWriter, FormattedTextReachesTheInnerWriterPerLine) {
  kelp::io::LineWriter<ScriptWriter> w(64, ScriptWriter());
  ASSERT_TRUE(kelp::io::write(w, "{} and {}\n", 1, "two").is_ok());
  ASSERT_TRUE(kelp::io::write(w, "x={}", 3).is_ok());
  EXPECT_EQ(w.get_ref().calls, (std::vector<std::string>{"1 and two\n"}));
  EXPECT_EQ(S(w.buffer()), "x=3");
}

}  // namespace
