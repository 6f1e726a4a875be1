#include <gtest/gtest.h>

#include <kelp/slice/memchr.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace mc = kelp::slice::memchr;

kelp::Option<std::size_t> first_ref(std::uint8_t x, const std::uint8_t* p, std::size_t n) {
  const void* hit = n ? std::memchr(p, x, n) : nullptr;
  if (!hit) return kelp::None;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
}

kelp::Option<std::size_t> last_ref(std::uint8_t x, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = n; i > 0; --i)
    if (p[i - 1] == x) return i - 1;
  return kelp::None;
}

// Random buffers over a small alphabet, so that the byte sought is sometimes
// absent, sometimes once, sometimes many times; every offset and length.
TEST(Memchr, AgainstReference) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> buf(128);
  for (int round = 0; round < 40; ++round) {
    const unsigned alphabet = round % 4 == 0 ? 256 : 2 + round % 7;
    for (auto& b : buf) b = static_cast<std::uint8_t>(0x7E + rng() % alphabet);
    for (std::size_t off = 0; off < 16; ++off) {
      for (std::size_t len = 0; len <= 100; ++len) {
        std::span<const std::uint8_t> s(buf.data() + off, len);
        for (std::uint8_t x : {std::uint8_t(0x7E), std::uint8_t(0x7F), std::uint8_t(0x80), std::uint8_t(0x00),
                               std::uint8_t(0xFF), static_cast<std::uint8_t>(0x7E + rng() % alphabet)}) {
          auto want = first_ref(x, s.data(), len);
          ASSERT_TRUE(mc::memchr(x, s) == want) << int(x) << " " << off << " " << len;
          ASSERT_TRUE(mc::memchr_aligned(x, s) == want) << int(x) << " " << off << " " << len;
          ASSERT_TRUE(mc::memrchr(x, s) == last_ref(x, s.data(), len)) << int(x) << " " << off << " " << len;
          ASSERT_TRUE(mc::memchr_words(x, s) == want) << int(x) << " " << off << " " << len;
          ASSERT_TRUE(mc::memrchr_words(x, s) == last_ref(x, s.data(), len)) << int(x) << " " << off << " " << len;
        }
      }
    }
  }
}

// A single occurrence at each position of a long buffer, and bytes that
// differ from the one sought only in their high bit or by a borrow.
TEST(Memchr, SingleHitEverywhere) {
  for (std::uint8_t fill : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
    for (std::uint8_t x : {std::uint8_t(0x00), std::uint8_t(0x81), std::uint8_t(0x7F)}) {
      std::vector<std::uint8_t> buf(200, fill);
      for (std::size_t at = 0; at < buf.size(); ++at) {
        buf[at] = x;
        std::span<const std::uint8_t> s(buf.data() + 3, buf.size() - 3);
        auto want = at >= 3 ? kelp::Option<std::size_t>(at - 3) : kelp::None;
        ASSERT_TRUE(mc::memchr(x, s) == want) << at;
        ASSERT_TRUE(mc::memrchr(x, s) == want) << at;
        buf[at] = fill;
      }
    }
  }
}

// Every fixed path and the dispatching searches on p[0, n) against the
// reference; an empty string when all agree.
std::string disagreement(std::uint8_t x, const std::uint8_t* p, std::size_t n) {
  const std::span<const std::uint8_t> s(p, n);
  const auto first = first_ref(x, p, n), last = last_ref(x, p, n);
  std::string out;
  if (!(mc::detail::memchr_sse2(x, s) == first)) out += " memchr_sse2";
  if (!(mc::detail::memchr_avx2(x, s) == first)) out += " memchr_avx2";
  if (!(mc::memchr_aligned(x, s) == first)) out += " memchr_aligned";
  if (!(mc::memchr(x, s) == first)) out += " memchr";
  if (!(mc::detail::memrchr_sse2(x, s) == last)) out += " memrchr_sse2";
  if (!(mc::detail::memrchr_avx2(x, s) == last)) out += " memrchr_avx2";
  if (!(mc::memrchr(x, s) == last)) out += " memrchr";
  return out;
}

// Long random buffers (past the 128-byte steps of the AVX2 path) at every
// start alignment, with the byte sought absent, rare or frequent.
TEST(Memchr, LongRandomBuffersOnEveryPath) {
  std::mt19937_64 rng(20261223);
  std::vector<std::uint8_t> buf(800);
  for (int round = 0; round < 300; ++round) {
    const unsigned alphabet = round % 3 == 0 ? 256 : 2 + round % 50;
    for (auto& b : buf) b = static_cast<std::uint8_t>(0x40 + rng() % alphabet);
    const std::size_t off = rng() % 32;
    const std::size_t len = rng() % (buf.size() - off);
    const std::uint8_t x = static_cast<std::uint8_t>(0x40 + rng() % (alphabet + 2));
    ASSERT_EQ(disagreement(x, buf.data() + off, len), "") << "round " << round << " off " << off << " len " << len;
  }
}

// One hit at each position of buffers of several lengths around the block
// (32) and step (128) sizes, so each position of each step, and of the last
// partial block read from the end, answers.
TEST(Memchr, SingleHitAtEveryPositionOfLongBuffers) {
  for (std::size_t len : {31, 32, 33, 127, 128, 129, 161, 255, 256, 300, 513}) {
    std::vector<std::uint8_t> buf(len, 0x11);
    ASSERT_EQ(disagreement(0x22, buf.data(), len), "") << "len " << len;
    for (std::size_t at = 0; at < len; ++at) {
      buf[at] = 0x22;
      ASSERT_EQ(disagreement(0x22, buf.data(), len), "") << "len " << len << " at " << at;
      // A second hit further on: memchr must give the first, memrchr the last.
      if (at + 37 < len) {
        buf[at + 37] = 0x22;
        ASSERT_EQ(disagreement(0x22, buf.data(), len), "") << "len " << len << " at " << at << " and +37";
        buf[at + 37] = 0x11;
      }
      buf[at] = 0x11;
    }
  }
}

// Buffers flush against an unmapped page after them and before them, so
// that a load outside the bytes faults: every length to past two steps.
TEST(Memchr, BuffersAtUnmappedPageEdges) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* m = mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* base = static_cast<std::uint8_t*>(m);
  ASSERT_EQ(mprotect(base + page, page, PROT_READ | PROT_WRITE), 0);
  std::memset(base + page, 0x33, page);
  for (std::size_t len = 0; len <= 300; ++len) {
    for (std::uint8_t* p : {base + 2 * page - len, base + page}) {
      ASSERT_EQ(disagreement(0x44, p, len), "") << "len " << len;
      if (len > 0) {
        p[len - 1] = 0x44;
        ASSERT_EQ(disagreement(0x44, p, len), "") << "len " << len << " hit last";
        p[len - 1] = 0x33;
        p[0] = 0x44;
        ASSERT_EQ(disagreement(0x44, p, len), "") << "len " << len << " hit first";
        p[0] = 0x33;
      }
    }
  }
  munmap(m, 3 * page);
}

}  // namespace
