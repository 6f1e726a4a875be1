#include <gtest/gtest.h>

#include <kelp/slice/memchr.hpp>

#include <cstring>
#include <random>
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

}  // namespace
