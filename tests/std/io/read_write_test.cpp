// The read and write contracts: the default loops of io::Read and io::Write
// (read-to-end and its limits, exact reads, write-all, the vectored forms,
// the formatter bridge) against scripted readers and writers, and the
// in-memory streams.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/util.hpp>
#include <kelp/io/write.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::Vec;
using kelp::io::Error;
using kelp::io::ErrorKind;
namespace io = kelp::io;

// Drives the default loops of io::Read and io::Write through small scripted streams, then checks
// the in-memory streams directly. A scripted reader or writer fails, shortens or records single
// calls, so a test can verify both the bytes that arrive and the exact calls that brought them.
// The same rules recur throughout: interruptions are retried, other errors are returned at once, a
// count of 0 means the end of input or a stuck writer, and bytes already transferred stay where
// they are. Helpers turn library strings, vectors and errors into standard types for comparison.
std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }
std::string bytes_of(const Vec<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }
// The span only points into the text, so the string behind it must outlive its use.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string display(const Error& e) { return str(kelp::format("{}", e)); }

// Each byte depends only on the seed and its index, so a shorter pattern is a prefix of a longer
// one: pattern(1000) equals the first 1000 bytes of pattern(5000). Tests of partial reads rely on
// this. The unsigned arithmetic wraps by definition.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

// The interrupted error in each of its representations.
Error interrupted(int form) {
  // The remainder lets callers pass a running number, so form 4 is form 0 again.
  switch (form % 4) {
    case 0: return Error::from_errno(EINTR);
    case 1: return Error(ErrorKind::Interrupted);
    case 2: return KELP_IO_CONST_ERROR(ErrorKind::Interrupted, "interrupted for the test");
    default: return Error::new_(ErrorKind::Interrupted, "custom interruption");
  }
}

// A reader over `data` that records the size of every buffer it is given
// and follows a script: each step either fails with an error or caps the
// count of one read. Past the script it gives min(asked, cap) bytes.
class ScriptedReader final : public io::Read {
 public:
  struct Fail {
    // With errnum 0 the form field picks the representation; with another value the form is
    // ignored.
    int errnum;  // 0: an Interrupted error, in form `form`
    int form = 0;
  };
  // Replaces the reader's general cap for one read, even where that allows more. A cap of 0 would
  // look like the end of the stream.
  struct Cap {
    std::size_t most;
  };
  using Step = std::variant<Fail, Cap>;

  explicit ScriptedReader(std::vector<std::uint8_t> data, std::size_t cap = SIZE_MAX)
      : data_(std::move(data)), cap_(cap) {}

  io::Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    // Recorded before the script is consulted, so failed reads appear in the list too and retries
    // can be counted.
    asked.push_back(buf.size());
    std::size_t most = cap_;
    if (!script.empty()) {
      // Copied before pop_front, which destroys the element that front refers to. A failing step
      // returns without moving pos_, so a retry gets the same bytes.
      Step step = script.front();
      script.pop_front();
      if (auto* f = std::get_if<Fail>(&step))
        return kelp::Err(f->errnum == 0 ? interrupted(f->form) : Error::from_errno(f->errnum));
      most = std::get<Cap>(step).most;
    }
    // Nothing left in data_ makes this 0, the end of the stream.
    std::size_t n = std::min({buf.size(), most, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }

  std::deque<Step> script;
  std::vector<std::size_t> asked;

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::size_t cap_;
};

// A writer that collects what it takes, at most `cap` bytes per call, and
// follows a script of failures like the reader above.
class ScriptedWriter final : public io::Write {
 public:
  // A cap of 0 makes a writer that accepts nothing and reports success with 0 bytes.
  explicit ScriptedWriter(std::size_t cap = SIZE_MAX) : cap_(cap) {}

  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    // Counts failed calls as well, which lets a test check how often a loop retried.
    ++calls;
    if (!fails.empty()) {
      int e = fails.front();
      fails.pop_front();
      // The running call number picks the representation, so consecutive interruptions differ in
      // form.
      return kelp::Err(e == 0 ? interrupted(calls) : Error::from_errno(e));
    }
    std::size_t n = std::min(buf.size(), cap_);
    out.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  std::deque<int> fails;  // 0 = interrupted
  std::string out;
  int calls = 0;

 private:
  std::size_t cap_;
};

TEST(ReadToEnd, EmptyStreamLeavesAnEmptyBufferUnallocated) {
  ScriptedReader r({});
  Vec<std::uint8_t> buf;
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 0u);
  // The probe for the end reads into 32 bytes outside the vector, so a stream with no data costs
  // no allocation.
  EXPECT_EQ(buf.capacity(), 0u);
  EXPECT_EQ(r.asked, (std::vector<std::size_t>{32}));
}

TEST(ReadToEnd, ExactlySizedBufferIsNotGrown) {
  // The sizes surround the 32-byte probe and go on to larger buffers. Once the vector is exactly
  // full, the loop still has to learn that the stream has ended, and must do so without growing
  // the vector.
  for (std::size_t size : {1u, 31u, 32u, 33u, 8192u, 20000u}) {
    SCOPED_TRACE(size);
    auto data = pattern(size);
    ScriptedReader r(data);
    Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(size);
    auto n = r.read_to_end(buf);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), size);
    EXPECT_EQ(buf.capacity(), size);
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.end()), data);
  }
}

TEST(ReadToEnd, AppendsAfterExistingBytes) {
  ScriptedReader r(pattern(100));
  Vec<std::uint8_t> buf{7, 8, 9};
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_ok());
  // The result counts only the bytes added, not the three already present.
  EXPECT_EQ(n.value(), 100u);
  ASSERT_EQ(buf.len(), 103u);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[3], pattern(100)[0]);
}

TEST(ReadToEnd, SizeHintLimitsEveryRead) {
  struct Case {
    std::size_t hint;
    std::size_t limit;
  };
  // The limit is the hint plus 1024, rounded up to a multiple of 8192: 7168 gives 8192 exactly,
  // 7169 gives 8193 and so 16384. If the sum or the rounding overflows, the limit is 8192 again.
  // The last row is the largest hint that still fits, as its sum is already a multiple of 8192.
  const Case cases[] = {
      {100, 8192},   {7168, 8192},   {7169, 16384},          {8192, 16384},
      {0, 8192},     {SIZE_MAX, 8192}, {SIZE_MAX - 1024, 8192}, {SIZE_MAX - 8191 - 1024, SIZE_MAX - 8191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    const std::size_t size = 100000;
    ScriptedReader r(pattern(size));
    // The room exceeds the data by 50000, so the vector need not grow and the sizes asked for
    // reflect the limit. In the last row the limit is larger than the room, hence the minimum in
    // the check below.
    Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(size + 50000);
    auto n = io::default_read_to_end(r, buf, kelp::Some(c.hint));
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), size);
    std::size_t most = 0;
    for (std::size_t a : r.asked) most = std::max(most, a);
    // With a hint the limit stays for every read.
    EXPECT_EQ(most, std::min(c.limit, size + 50000));
  }
}

TEST(ReadToEnd, FirstReadWithoutHintIsCappedThenTheCapIsLifted) {
  const std::size_t size = 100000;
  ScriptedReader r(pattern(size));
  Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(size + 1000);
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), size);
  ASSERT_GE(r.asked.size(), 3u);
  EXPECT_EQ(r.asked[0], 8192u);
  // The first read filled all 8192 bytes it was offered, so the second is offered the whole
  // remaining room: 101000 - 8192 = 92808.
  EXPECT_EQ(r.asked[1], size + 1000 - 8192);
}

TEST(ReadToEnd, GrowthStartsFromTheProbe) {
  // From an empty buffer: the probe, then growth to max(2 * cap, cap + 32).
  ScriptedReader r(pattern(1000));
  Vec<std::uint8_t> buf;
  ASSERT_TRUE(r.read_to_end(buf).is_ok());
  ASSERT_GE(r.asked.size(), 3u);
  // Each later request equals the room that a growth left free: 64 - 32 = 32, then 128 - 64 = 64.
  EXPECT_EQ(r.asked[0], 32u);  // probe
  EXPECT_EQ(r.asked[1], 32u);  // the capacity went from 32 to 64
  EXPECT_EQ(r.asked[2], 64u);  // and from 64 to 128
  EXPECT_EQ(buf.len(), 1000u);
}

TEST(ReadToEnd, InterruptedReadsAreRetriedOtherErrorsReturned) {
  for (int form = 0; form < 4; ++form) {
    SCOPED_TRACE(form);
    ScriptedReader r(pattern(50));
    // The second interruption uses the next form, so each round mixes two representations, one
    // before any data and one after 10 bytes.
    r.script = {ScriptedReader::Fail{0, form}, ScriptedReader::Cap{10}, ScriptedReader::Fail{0, form + 1}};
    Vec<std::uint8_t> buf;
    auto n = r.read_to_end(buf);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 50u);
  }
  for (int errnum : {EAGAIN, ENOMEM, EIO, EBADF}) {
    SCOPED_TRACE(errnum);
    ScriptedReader r(pattern(50));
    r.script = {ScriptedReader::Fail{errnum}};
    Vec<std::uint8_t> buf;
    auto n = r.read_to_end(buf);
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(n.error().os_code(), kelp::Some(errnum));
    // A single request shows that the error was returned without a retry.
    EXPECT_EQ(r.asked.size(), 1u);
  }
}

TEST(ReadToEnd, ErrorAfterDataKeepsTheData) {
  ScriptedReader r(pattern(5000));
  // 100 and 900 bytes arrive before the failure, so exactly 1000 must remain in the buffer
  // although the call as a whole reports an error.
  r.script = {ScriptedReader::Cap{100}, ScriptedReader::Cap{900}, ScriptedReader::Fail{EIO}};
  Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(4096);
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_err());
  // EIO has no kind of its own, so the errno is what identifies it.
  EXPECT_EQ(n.error().kind(), ErrorKind::Uncategorized);
  EXPECT_EQ(n.error().os_code(), kelp::Some(EIO));
  auto want = pattern(1000);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.end()), want);
}

// Claims to fill all the room it is given without touching it, so a
// read-to-end doubles its buffer until the allocator refuses.
class Claimer final : public io::Read {
 public:
  io::Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    std::fill(buf.begin(), buf.end(), 0);
    claimed += buf.size();
    return buf.size();
  }
  io::Result<void> read_buf(io::BorrowedCursor& cursor) override {
    std::size_t n = cursor.capacity();
    // The room has to be marked as initialised before advance counts it as filled.
    cursor.set_init(n).advance(n);
    claimed += n;
    return {};
  }
  // Summed over both read paths, so that it can be compared with the final length of the buffer.
  std::size_t claimed = 0;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces the sanitizers through these macros and clang through __has_feature, so both have
// to be asked.
#define KELP_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELP_TEST_SANITIZED 1
#endif
#endif

#ifndef KELP_TEST_SANITIZED
// Under an address-space limit of the current use plus 1 GiB, reads a
// Claimer to its end; exits 0 when that ended in the OutOfMemory error with
// every claimed byte still in the buffer.
[[noreturn]] void grow_until_refused() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  // The exit codes keep the stages apart: 2 for reading the current size, 3 for setting the limit,
  // 1 for a wrong result.
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(2);
  std::fclose(statm);
  // The first field of statm is the total address space in pages, counted here as 4096 bytes each.
  // The limit is relative to it because RLIMIT_AS covers everything already mapped.
  rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{1} << 30);
  struct rlimit rl = {limit, limit};
  if (::setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
  Claimer r;
  Vec<std::uint8_t> buf;
  auto n = r.read_to_end(buf);
  // An allocation that was refused carries no errno, so the error must have the kind and no OS
  // code. The lower bound of 256 MiB shows that the buffer really grew towards the limit and was
  // not refused early.
  bool ok = n.is_err() && n.error().kind() == ErrorKind::OutOfMemory && !n.error().os_code().is_some() &&
            buf.len() == r.claimed && buf.len() >= (std::size_t{1} << 28);
  // _Exit skips destructors and exit handlers, which might need memory the limit no longer grants.
  std::_Exit(ok ? 0 : 1);
}
#endif

TEST(ReadToEndDeathTest, GrowthFailureIsOutOfMemoryWithTheDataKept) {
#ifdef KELP_TEST_SANITIZED
  GTEST_SKIP() << "needs an address-space limit, which the sanitizers cannot run under";
#else
  // The limit lasts for the rest of a process, so the check runs in a child process and leaves the
  // other tests unaffected.
  EXPECT_EXIT(grow_until_refused(), testing::ExitedWithCode(0), "");
#endif
}

// Many streams of random length read in random short pieces with random
// interruptions, into buffers of random starting size: the result is always
// the stream, appended after what was there.
TEST(ReadToEnd, RandomStreamsArriveWhole) {
  // The fixed seed repeats the same 300 rounds in each run, and the round number in a failure
  // message identifies the stream.
  std::mt19937 rng(20261220);
  for (int round = 0; round < 300; ++round) {
    // About a third of the streams are shorter than 64 bytes, to cover the lengths near the
    // 32-byte probe often.
    std::size_t size = rng() % 3 == 0 ? rng() % 64 : rng() % 70000;
    auto data = pattern(size, round);
    ScriptedReader r(data, 1 + rng() % 20000);
    for (int i = 0; i < 20; ++i) {
      if (rng() % 3 == 0) r.script.push_back(ScriptedReader::Fail{0, static_cast<int>(rng() % 4)});
      else r.script.push_back(ScriptedReader::Cap{1 + rng() % 5000});  // 0 would be end of stream
    }
    std::size_t prefix = rng() % 40;
    // Half of the buffers or more start without capacity. The prefix pushed next may already make
    // the vector grow, which is fine since only the content is compared.
    Vec<std::uint8_t> buf = Vec<std::uint8_t>::with_capacity(rng() % 2 ? 0 : rng() % 80000);
    for (std::size_t i = 0; i < prefix; ++i) buf.push(0xAA);
    kelp::Option<std::size_t> hint = kelp::None;
    // The hint is drawn without regard to the real size, so it may be far too small or too large.
    // It may change the size of the reads but not the result.
    if (rng() % 2) hint = kelp::Some(static_cast<std::size_t>(rng() % 80000));
    auto n = io::default_read_to_end(r, buf, hint);
    ASSERT_TRUE(n.is_ok()) << round;
    ASSERT_EQ(n.value(), size) << round;
    ASSERT_EQ(buf.len(), prefix + size) << round;
    ASSERT_TRUE(std::equal(data.begin(), data.end(), buf.begin() + prefix)) << round;
    // A read into an empty buffer returns 0 and could not be told from the end of the stream, so
    // the loop must not issue one.
    for (std::size_t a : r.asked) ASSERT_GT(a, 0u) << round;
  }
}

TEST(ReadToString, KeepsValidTextOnly) {
  struct Case {
    std::string input;
    bool ok;
    const char* result;  // the string afterwards
  };
  // Validation is all or nothing: in the first row the valid leading byte is dropped together with
  // the bad one, and the string returns to "ab". The lone \xC3 is a sequence cut off by the end of
  // the stream, which counts as invalid too.
  const Case cases[] = {
      {"\x66\x80", false, "ab"},
      {"fine", true, "abfine"},
      {"\xC3\xA9t\xC3\xA9", true, "ab\xC3\xA9t\xC3\xA9"},
      {"\xC3", false, "ab"},
      {"", true, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::uint8_t> data(c.input.begin(), c.input.end());
    ScriptedReader r(data, 1);  // one byte per read: characters arrive split
    kelp::String s = kelp::String::from("ab");
    auto n = r.read_to_string(s);
    EXPECT_EQ(n.is_ok(), c.ok);
    if (c.ok) {
      // The count is in bytes: the third row holds three characters but reports 5.
      EXPECT_EQ(n.value(), c.input.size());
    } else {
      EXPECT_EQ(n.error().kind(), ErrorKind::InvalidData);
      EXPECT_EQ(display(n.error()), "stream did not contain valid UTF-8");
    }
    EXPECT_EQ(str(s), c.result);
  }
}

TEST(ReadToString, ReadErrorWinsAndValidBytesStay) {
  {
    ScriptedReader r({'o', 'k'});
    // The two bytes read before the failure are valid text, so they stay even though the call
    // fails.
    r.script = {ScriptedReader::Cap{2}, ScriptedReader::Fail{EIO}};
    kelp::String s;
    auto n = r.read_to_string(s);
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(n.error().os_code(), kelp::Some(EIO));
    EXPECT_EQ(str(s), "ok");
  }
  {
    // Here both things go wrong: the bytes are not UTF-8 and the stream fails. The caller sees EIO
    // and not InvalidData, and the invalid bytes are removed.
    ScriptedReader r({'o', 0xFF});
    r.script = {ScriptedReader::Cap{2}, ScriptedReader::Fail{EIO}};
    kelp::String s = kelp::String::from("x");
    auto n = r.read_to_string(s);
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(n.error().os_code(), kelp::Some(EIO));
    EXPECT_EQ(str(s), "x");
  }
}

TEST(ReadExact, FillsOrReportsEndOfStream) {
  {
    ScriptedReader r(pattern(8), 3);
    // The eight bytes arrive as 1 + 3 + 3 + 1 around two interruptions, so the loop has to keep
    // its place across short reads and retries.
    r.script = {ScriptedReader::Fail{0, 0}, ScriptedReader::Cap{1}, ScriptedReader::Fail{0, 3}};
    std::uint8_t out[8] = {};
    ASSERT_TRUE(r.read_exact(out).is_ok());
    auto want = pattern(8);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out));
  }
  {
    ScriptedReader r(pattern(4));
    std::uint8_t out[8] = {};
    auto res = r.read_exact(out);
    ASSERT_TRUE(res.is_err());
    EXPECT_EQ(res.error().kind(), ErrorKind::UnexpectedEof);
    EXPECT_EQ(display(res.error()), "failed to fill whole buffer");
    auto want = pattern(4);
    // The four bytes that did arrive are left in the output, despite the error.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out));
  }
  {
    ScriptedReader r(pattern(4));
    r.script = {ScriptedReader::Fail{EAGAIN}};
    std::uint8_t out[2];
    // WouldBlock is not an interruption, so it goes back to the caller instead of being retried in
    // a loop.
    auto res = r.read_exact(out);
    ASSERT_TRUE(res.is_err());
    EXPECT_EQ(res.error().kind(), ErrorKind::WouldBlock);
  }
  {
    ScriptedReader r({});
    ASSERT_TRUE(r.read_exact(std::span<std::uint8_t>()).is_ok());
    // With nothing to fill the stream is not touched, so even an exhausted reader succeeds.
    EXPECT_TRUE(r.asked.empty());
  }
}

TEST(ReadBufExact, FillsTheCapacityOrKeepsWhatCame) {
  std::uint8_t storage[10];
  {
    // The source holds 20 bytes but the cursor has room for 10, so the loop must stop at the
    // capacity, after reads of 3, 3, 3 and 1.
    ScriptedReader r(pattern(20), 3);
    r.script = {ScriptedReader::Fail{0, 2}};
    io::BorrowedBuf buf = io::BorrowedBuf::from_uninit(storage, 10);
    io::BorrowedCursor c = buf.unfilled();
    ASSERT_TRUE(r.read_buf_exact(c).is_ok());
    EXPECT_EQ(buf.len(), 10u);
  }
  {
    // Reads of 4 and 2 bytes exhaust the source with four places unfilled. The next read gives 0,
    // which becomes the error, while the six bytes remain counted as filled.
    ScriptedReader r(pattern(6), 4);
    io::BorrowedBuf buf = io::BorrowedBuf::from_uninit(storage, 10);
    io::BorrowedCursor c = buf.unfilled();
    auto res = r.read_buf_exact(c);
    ASSERT_TRUE(res.is_err());
    EXPECT_EQ(display(res.error()), "failed to fill whole buffer");
    EXPECT_EQ(buf.len(), 6u);
    // The cursor and its buffer share one fill count, so both report 6.
    EXPECT_EQ(c.written(), 6u);
  }
}

// Claims one byte more than the room it is given.
class Overclaimer final : public io::Read, public io::Write {
 public:
  io::Result<std::size_t> read(std::span<std::uint8_t> buf) override { return buf.size() + 1; }
  io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override { return buf.size() + 1; }
};

// A loop that goes on after the claimed bytes panics with the start of the
// range left; one that keeps the claimed bytes, with the end of the range
// kept.
TEST(OverclaimingStream, PanicsWithTheSliceBoundsMessage) {
  Overclaimer r;
  std::uint8_t out[8];
  // Claiming 8 + 1 bytes makes the rest start at index 9 of 8. A wrong count has to end in this
  // bounds panic, since carrying on would address memory past the buffer.
  KELP_EXPECT_PANIC((void)r.read_exact(out), "range start index 9 out of range for slice of length 8");
  KELP_EXPECT_PANIC((void)r.write_all(as_bytes("12345678")), "range start index 9 out of range for slice of length 8");
  Vec<std::uint8_t> buf;
  // The first read goes to the 32-byte probe, so the claim is 33.
  KELP_EXPECT_PANIC((void)r.read_to_end(buf), "range end index 33 out of range for slice of length 32");
  std::uint8_t storage[8];
  io::BorrowedBuf borrowed = io::BorrowedBuf::from_uninit(storage, 8);
  io::BorrowedCursor c = borrowed.unfilled();
  KELP_EXPECT_PANIC((void)r.read_buf_exact(c), "range end index 9 out of range for slice of length 8");
}

TEST(ReadVectored, DefaultReadsIntoTheFirstNonEmptyBuffer) {
  ScriptedReader r(pattern(10));
  std::uint8_t a[4], b[4];
  io::IoSliceMut bufs[] = {io::IoSliceMut(), io::IoSliceMut(a), io::IoSliceMut(b)};
  auto n = r.read_vectored(bufs);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 4u);
  // One request of 4 bytes: the empty slice is skipped and the second real buffer is left alone,
  // although the source has six more bytes. Callers have to expect such a short count.
  EXPECT_EQ(r.asked, (std::vector<std::size_t>{4}));
  EXPECT_FALSE(r.is_read_vectored());
}

TEST(WriteAll, RetriesInterruptionsAndShortWrites) {
  ScriptedWriter w(3);
  w.fails = {0, 0};
  ASSERT_TRUE(w.write_all(as_bytes("hello, world")).is_ok());
  EXPECT_EQ(w.out, "hello, world");
  // Two interrupted calls, then twelve bytes at three per call make four more.
  EXPECT_EQ(w.calls, 2 + 4);
}

TEST(WriteAll, ZeroAcceptedIsWriteZero) {
  ScriptedWriter w(0);
  // A writer that accepts 0 bytes makes no progress, so retrying would never end; the loop turns
  // it into an error.
  auto r = w.write_all(as_bytes("x"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(display(r.error()), "failed to write whole buffer");
  // Nothing to write is no call at all.
  ScriptedWriter quiet(0);
  EXPECT_TRUE(quiet.write_all({}).is_ok());
  EXPECT_EQ(quiet.calls, 0);
}

TEST(WriteAll, OtherErrorsAreReturned) {
  ScriptedWriter w;
  w.fails = {EPIPE};
  auto r = w.write_all(as_bytes("x"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
  EXPECT_EQ(w.calls, 1);
}

TEST(WriteAllVectored, OnlyEmptySlicesWriteNothing) {
  // This writer accepts nothing, so a single call would end in a WriteZero error. Success
  // therefore shows that the empty slices were skipped beforehand.
  ScriptedWriter w(0);
  io::IoSlice bufs[] = {io::IoSlice(), io::IoSlice(), io::IoSlice()};
  EXPECT_TRUE(w.write_all_vectored(bufs).is_ok());
  EXPECT_EQ(w.calls, 0);
  EXPECT_TRUE(w.write_all_vectored({}).is_ok());
}

// Random slices written through a writer that takes random short counts
// with interruptions: everything arrives in order.
TEST(WriteAllVectored, RandomSlicesArriveInOrder) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> parts(rng() % 8);
    std::string want;
    for (auto& p : parts) {
      // At least a third of the parts are empty, so empty slices turn up at the front, in the
      // middle and at the end.
      p = std::string(rng() % 3 == 0 ? 0 : rng() % 40, 'a' + static_cast<char>(rng() % 26));
      want += p;
    }
    std::vector<io::IoSlice> bufs;
    // The slices point into the strings of parts, which must not change from here on.
    for (auto& p : parts) bufs.emplace_back(as_bytes(p));
    // At least 1, because a writer taking 0 bytes would fail the write instead of shortening it.
    ScriptedWriter w(1 + rng() % 16);
    for (int i = 0; i < 3; ++i)
      if (rng() % 2) w.fails.push_back(0);
    ASSERT_TRUE(w.write_all_vectored(bufs).is_ok()) << round;
    // Without any bytes the queued interruptions must stay unused, as no call is made.
    if (want.empty()) {
      EXPECT_EQ(w.calls, 0);
    }
    EXPECT_EQ(w.out, want) << round;
  }
}

TEST(WriteAllVectored, ZeroAcceptedIsWriteZero) {
  ScriptedWriter w(0);
  std::string a = "abc";
  // The leading empty slice must not be mistaken for a write that took nothing; the error has to
  // come from the "abc" behind it.
  io::IoSlice bufs[] = {io::IoSlice(), io::IoSlice(as_bytes(a))};
  auto r = w.write_all_vectored(bufs);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(display(r.error()), "failed to write whole buffer");
}

// A type whose Display fails on its own.
struct Faulty {};

}  // namespace

// A specialisation has to be declared in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after it.
template <> struct kelp::fmt::Display<Faulty> {
  // Reports a failure without touching the stream, which leaves no stream error to return.
  static kelp::fmt::Result fmt(const Faulty&, kelp::fmt::Formatter&) { return kelp::fmt::Error{}; }
};

namespace {

TEST(WriteFmt, FormatsThroughWriteAll) {
  // Two bytes per call and one interruption: the formatted pieces arrive whole only if they pass
  // through the write-all loop.
  ScriptedWriter w(2);
  w.fails = {0};
  int n = 42;
  ASSERT_TRUE(io::write(w, "{} items, {:>5}|", n, "x").is_ok());
  EXPECT_EQ(w.out, "42 items,     x|");
  io::Write& base = w;
  kelp::Str word("ok");
  // The temporary made by format_args lives until the end of the full expression, long enough for
  // write_fmt to use its arguments.
  ASSERT_TRUE(base.write_fmt(kelp::format_args(" {}", word).args()).is_ok());
  EXPECT_EQ(w.out, "42 items,     x| ok");
}

// A wrapper that passes its checked format string on to io::write.
template <class... Args>
kelp::io::Result<void> write_line(Vec<std::uint8_t>& out, kelp::FormatString<Args...> f, Args&&... args) {
  KELP_TRY_VOID(io::write(out, f, args...));
  return io::write(out, "\n");
}

TEST(WriteFmt, TakesAWrappersFormatString) {
  Vec<std::uint8_t> out;
  int n = 3;
  using namespace kelp::literals;
  // The format string is checked against the argument types of write_line and then handed on
  // unchanged. This call passes a plain literal and the next one a _f literal through the same
  // parameter.
  ASSERT_TRUE(write_line(out, "{} of {:>4}", n, 10).is_ok());
  ASSERT_TRUE(write_line(out, "static {}"_f, n).is_ok());
  EXPECT_EQ(bytes_of(out), "3 of   10\nstatic 3\n");
}

TEST(WriteFmt, KeepsTheStreamsError) {
  ScriptedWriter w;
  w.fails = {EPIPE};
  auto r = io::write(w, "{}", 7);
  ASSERT_TRUE(r.is_err());
  // A formatter can only signal that it failed. The stream's own error has to be kept beside it,
  // or the EPIPE would be lost.
  EXPECT_EQ(r.error().os_code(), kelp::Some(EPIPE));

  std::uint8_t four[4];
  io::Cursor<std::span<std::uint8_t>> c{std::span<std::uint8_t>(four)};
  // Only four of the five bytes fit. The cursor then accepts 0, which write-all reports as
  // WriteZero, with "hell" stored and the position at 4.
  auto full = io::write(c, "{}", "hello");
  ASSERT_TRUE(full.is_err());
  EXPECT_EQ(full.error().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(display(full.error()), "failed to write whole buffer");
  EXPECT_EQ(std::string(four, four + 4), "hell");
  EXPECT_EQ(c.position(), 4u);
}

TEST(WriteFmt, FormattingErrorWithoutStreamErrorPanics) {
  ScriptedWriter w;
  Faulty f;
  // The "a" was written without trouble and the failure came from Display alone. There is no
  // stream error to hand back, so the mismatch is treated as a bug in the formatting code.
  KELP_EXPECT_PANIC((void)io::write(w, "a{}", f),
                    "a formatting trait implementation returned an error when the underlying stream did not");
}

TEST(VecWriter, AppendsAndNeverFails) {
  Vec<std::uint8_t> v{'>'};
  io::VecWriter w(v);
  EXPECT_TRUE(w.is_write_vectored());
  auto n = w.write(as_bytes("ab"));
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 2u);
  std::string a = "cd", b = "", c = "efg";
  io::IoSlice bufs[] = {io::IoSlice(as_bytes(a)), io::IoSlice(as_bytes(b)), io::IoSlice(as_bytes(c))};
  auto m = w.write_vectored(bufs);
  ASSERT_TRUE(m.is_ok());
  // The empty slice in the middle adds nothing: 2 + 0 + 3.
  EXPECT_EQ(m.value(), 5u);
  // The same slices are written a second time, which is why cdefg appears twice in the result.
  ASSERT_TRUE(w.write_all_vectored(bufs).is_ok());
  ASSERT_TRUE(w.write_all(as_bytes("!")).is_ok());
  ASSERT_TRUE(w.flush().is_ok());
  EXPECT_EQ(bytes_of(v), ">abcdefgcdefg!");
  // A vector can also be given to io::write directly, without the wrapper, and the output is still
  // appended.
  ASSERT_TRUE(io::write(v, "{:03}", 7).is_ok());
  EXPECT_EQ(bytes_of(v), ">abcdefgcdefg!007");
}

TEST(VecWriter, VectoredWriteReservesTheSumOnce) {
  Vec<std::uint8_t> v;
  io::VecWriter w(v);
  std::string parts[5] = {"aaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "c", "dddddddddddddddddddddd", "eeeeeee"};
  std::vector<io::IoSlice> bufs;
  std::size_t total = 0;
  for (auto& p : parts) {
    bufs.emplace_back(as_bytes(p));
    total += p.size();
  }
  ASSERT_TRUE(w.write_vectored(bufs).is_ok());
  // One amortised growth from empty to the sum: exactly the sum, where a
  // slice-by-slice append would have doubled past it.
  EXPECT_EQ(v.capacity(), total);
  EXPECT_EQ(v.len(), total);
}

TEST(CursorReader, ReadsAndReportsTheEnd) {
  const std::uint8_t data[] = {'a', 'b', 'c', 'd', 'e'};
  io::Cursor<std::span<const std::uint8_t>> c{std::span<const std::uint8_t>(data)};
  // The reader works on c itself and not on a copy, so reads move c's position and a later
  // set_position on c changes what r reads next.
  io::CursorReader r(c);
  std::uint8_t two[2];
  ASSERT_TRUE(r.read_exact(two).is_ok());
  EXPECT_EQ(c.position(), 2u);
  std::uint8_t four[4] = {};
  // Three bytes remain for four places. The read fails, yet it consumes them: they are in the
  // output and the position is at the end.
  auto res = r.read_exact(four);
  ASSERT_TRUE(res.is_err());
  EXPECT_EQ(display(res.error()), "failed to fill whole buffer");
  EXPECT_EQ(c.position(), 5u);
  EXPECT_EQ(std::string(four, four + 3), "cde");

  c.set_position(1);
  Vec<std::uint8_t> all;
  auto n = r.read_to_end(all);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(bytes_of(all), "bcde");
  c.set_position(0);
  kelp::String s;
  ASSERT_TRUE(r.read_to_string(s).is_ok());
  EXPECT_EQ(str(s), "abcde");

  const std::uint8_t bad[] = {0x66, 0x80};
  io::Cursor<std::span<const std::uint8_t>> bc{std::span<const std::uint8_t>(bad)};
  io::CursorReader br(bc);
  kelp::String t;
  auto bres = br.read_to_string(t);
  ASSERT_TRUE(bres.is_err());
  EXPECT_EQ(display(bres.error()), "stream did not contain valid UTF-8");
  // The valid first byte is not kept either, as with the scripted reader.
  EXPECT_TRUE(t.is_empty());
}

TEST(TrivialStreams, RepeatEmptySink) {
  io::Repeat r = io::repeat(0xAB);
  std::uint8_t buf[5] = {};
  auto n = r.read(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 5u);
  EXPECT_EQ(buf[4], 0xAB);
  std::uint8_t uninit[7];
  io::BorrowedBuf bb = io::BorrowedBuf::from_uninit(uninit, sizeof uninit);
  io::BorrowedCursor cur = bb.unfilled();
  // The storage starts uninitialised, so the check of its last byte also shows that the whole
  // capacity was written and not merely counted.
  ASSERT_TRUE(r.read_buf_exact(cur).is_ok());
  EXPECT_EQ(bb.len(), 7u);
  EXPECT_EQ(uninit[6], 0xAB);
  Vec<std::uint8_t> v;
  // The source never ends, so no buffer could hold it, and the answer has to be an error instead
  // of an endless loop.
  auto end = r.read_to_end(v);
  ASSERT_TRUE(end.is_err());
  EXPECT_EQ(end.error().kind(), ErrorKind::OutOfMemory);
  EXPECT_EQ(str(kelp::format("{:?}", r)), "Repeat { .. }");

  io::Empty e = io::empty();
  EXPECT_EQ(e.read(buf).value(), 0u);
  Vec<std::uint8_t> none;
  EXPECT_EQ(e.read_to_end(none).value(), 0u);
  // Writing to the empty stream succeeds and reports all bytes as taken, although reading from it
  // gives nothing back.
  EXPECT_EQ(e.write(as_bytes("abc")).value(), 3u);
  EXPECT_EQ(str(kelp::format("{:?}", e)), "Empty");

  io::Sink s = io::sink();
  EXPECT_EQ(s.write(as_bytes("abc")).value(), 3u);
  // The full count reported by the sink is what lets a formatted write finish, where a count of 0
  // would be a WriteZero error.
  EXPECT_TRUE(io::write(s, "{}", 12345).is_ok());
  EXPECT_EQ(str(kelp::format("{:?}", s)), "Sink");
}

}  // namespace
