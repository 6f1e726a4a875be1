// The vector validation paths against the reference walk and the scalar
// path where their blocks meet: the SSE2 path checks 16-byte blocks (the
// first with zeros shifted in, the others with the three bytes before them
// loaded again) and skips ASCII 64 and 128 bytes at a time; the AVX2 path
// works in groups of 256 bytes with one reduction for ASCII and errors
// accumulated over the group, then 64-byte steps. Each path hands a failing
// step to the reference walk for the exact position.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <kelp/str/converts.hpp>

#include "support/soak.hpp"
#include "utf8_reference.hpp"

namespace {

namespace d = kelp::str::detail;
using Bytes = std::vector<std::uint8_t>;
using kelp::str::Utf8Error;

std::string describe(const std::optional<utf8_ref::Error>& e) {
  if (!e) return "ok";
  return "valid_up_to " + std::to_string(e->valid_up_to) + " error_len " +
         (e->error_len ? std::to_string(*e->error_len) : "none");
}

std::string describe(const kelp::Result<void, Utf8Error>& r) {
  if (r.is_ok()) return "ok";
  auto n = r.error().error_len();
  return describe(utf8_ref::Error{r.error().valid_up_to(), n.is_some() ? std::optional<std::uint8_t>(*n)
                                                                         : std::nullopt});
}

// Every path on p[0, n) against the reference; an empty string when all
// agree, else what differs.
std::string mismatch(const std::uint8_t* p, std::size_t n) {
  const std::string want = describe(utf8_ref::validate(p, n));
  const std::string scalar = describe(d::run_utf8_validation_scalar(p, n));
  const std::string sse2 = describe(d::run_utf8_validation_sse2(p, n));
  const std::string avx2 = describe(d::run_utf8_validation_avx2(p, n));
  const std::string any = describe(d::run_utf8_validation(p, n));
  if (scalar == want && sse2 == want && avx2 == want && any == want) return "";
  return "want " + want + "; scalar " + scalar + ", sse2 " + sse2 + ", avx2 " + avx2 + ", dispatch " + any;
}

// Text of `size` bytes from a fixed seed: ASCII runs of random length
// between characters of every width, or pure ASCII.
Bytes text(std::mt19937_64& rng, std::size_t size, bool ascii_only) {
  static const char* const chars[] = {"é", "ß", "中", "文", "\xEF\xBF\xBD", "🦀", "\xF4\x8F\xBF\xBF",
                                      "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80"};
  Bytes out;
  while (out.size() < size) {
    const std::size_t run = ascii_only ? size : rng() % 24;
    for (std::size_t k = 0; k < run && out.size() < size; ++k)
      out.push_back(static_cast<std::uint8_t>(0x20 + rng() % 0x5F));
    if (ascii_only) break;
    const char* c = chars[rng() % std::size(chars)];
    const std::size_t n = std::strlen(c);
    if (out.size() + n <= size) out.insert(out.end(), c, c + n);
  }
  return out;
}

// Faults put in valid text: a stray byte, a continuation without a lead, a
// lead cut short, and the second bytes each narrowed lead refuses.
const Bytes FAULTS[] = {{0xFF}, {0x80}, {0xBF}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE2, 0x82}, {0xE2, 0x41},
                        {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80},
                        {0xF5, 0x80, 0x80, 0x80}, {0xC3}, {0xF0, 0x9F, 0xA6}};

// Positions around the edges of the 16-byte blocks, the 64-byte steps,
// the 128-byte ASCII steps and the 256-byte groups.
std::vector<std::size_t> edge_positions(std::size_t size) {
  std::vector<std::size_t> out;
  for (std::size_t edge : {16, 32, 48, 64, 128, 192, 256, 320, 512, 768, 1024})
    for (std::size_t k = edge >= 5 ? edge - 5 : 0; k <= edge + 4; ++k)
      if (k < size) out.push_back(k);
  for (std::size_t k = 0; k < 8; ++k) out.push_back(k);
  if (size >= 6)
    for (std::size_t k = size - 6; k < size; ++k) out.push_back(k);
  return out;
}

TEST(ValidationBlocks, FaultsAtEveryBlockEdge) {
  std::mt19937_64 rng(20261221);
  for (bool ascii_only : {true, false}) {
    for (std::size_t size : {std::size_t{1100}, std::size_t{300}, std::size_t{70}}) {
      const Bytes base = text(rng, size, ascii_only);
      ASSERT_EQ(mismatch(base.data(), base.size()), "");
      for (std::size_t at : edge_positions(size)) {
        for (const Bytes& fault : FAULTS) {
          Bytes b = base;
          for (std::size_t k = 0; k < fault.size() && at + k < b.size(); ++k) b[at + k] = fault[k];
          const std::string m = mismatch(b.data(), b.size());
          ASSERT_EQ(m, "") << "size " << size << " at " << at << " fault " << std::hex << int(fault[0])
                           << (ascii_only ? " in ASCII" : " in mixed text");
          // The same text cut just after the fault: a sequence cut at the end.
          const std::size_t cut = at + fault.size() < b.size() ? at + fault.size() : b.size();
          ASSERT_EQ(mismatch(b.data(), cut), "") << "cut at " << cut;
        }
      }
    }
  }
}

// A character of each width straddling each edge: valid, so every path
// must carry the sequence across the block it starts in.
TEST(ValidationBlocks, CharactersAcrossEveryEdge) {
  const char* const chars[] = {"é", "中", "🦀", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\xE0\xA0\x80"};
  for (bool ascii_around : {true, false}) {
    std::mt19937_64 rng(7);
    const Bytes base = text(rng, 1100, ascii_around);
    for (std::size_t at : edge_positions(1100)) {
      for (const char* c : chars) {
        Bytes b = base;
        const std::size_t n = std::strlen(c);
        if (at + n > b.size()) continue;
        // Overwrite whole characters only: pad with ASCII around the copy.
        std::size_t from = at, to = at + n;
        while (from > 0 && (b[from] & 0xC0) == 0x80) --from;
        while (to < b.size() && (b[to] & 0xC0) == 0x80) ++to;
        for (std::size_t k = from; k < to; ++k) b[k] = 'x';
        std::memcpy(b.data() + at, c, n);
        ASSERT_EQ(mismatch(b.data(), b.size()), "") << "at " << at << " char of " << n << " bytes";
      }
    }
  }
}

// Random text of random length (to a few groups), with a random fault in
// half of the inputs, at every alignment of the start.
TEST(ValidationBlocks, RandomTextAgainstTheReference) {
  std::mt19937_64 rng(20261222);
  const std::uint64_t rounds = kelp_test::iterations(1500, 200000);
  Bytes buf(1200 + 64);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    const std::size_t size = 1 + rng() % 1200;
    Bytes t = text(rng, size, rng() % 4 == 0);
    if (rng() % 2) {
      const Bytes& fault = FAULTS[rng() % std::size(FAULTS)];
      const std::size_t at = rng() % size;
      for (std::size_t k = 0; k < fault.size() && at + k < size; ++k) t[at + k] = fault[k];
    }
    const std::size_t off = rng() % 32;
    std::memcpy(buf.data() + off, t.data(), size);
    ASSERT_EQ(mismatch(buf.data() + off, size), "")
        << "round " << round << " size " << size << " offset " << off;
  }
}

// Lead and second bytes at the SSE2 block edge (15) and the AVX2 group
// edge (255), with third and fourth bytes from a spread.
TEST(ValidationBlocks, EveryLeadAndSecondByteAtTheEdges) {
  const std::uint8_t others[] = {0x41, 0x80, 0xBF, 0xC0};
  std::uint8_t buf[320];
  for (std::size_t pos : {std::size_t{15}, std::size_t{254}}) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      for (unsigned second = 0; second <= 0xFF; ++second) {
        // Below 0x80 every second byte fails the same way.
        if (second < 0x80 && second != 0x41) continue;
        for (std::uint8_t third : others) {
          std::memset(buf, 'a', sizeof buf);
          const std::uint8_t seq[4] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second), third,
                                       0x80};
          std::memcpy(buf + pos, seq, 4);
          for (std::size_t len : {pos + 3, sizeof buf}) {
            const std::string m = mismatch(buf, len);
            if (!m.empty())
              FAIL() << std::hex << lead << ' ' << second << ' ' << int(third) << std::dec << " at " << pos
                     << " len " << len << ": " << m;
          }
        }
      }
    }
  }
}

// Text flush against an unmapped page, so that a load past the end faults:
// every length to past two groups, valid and with a fault in its last bytes.
TEST(ValidationBlocks, TextEndingAtAnUnmappedPage) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* m = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* base = static_cast<std::uint8_t*>(m);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  std::mt19937_64 rng(99);
  const Bytes mixed = text(rng, 600, false);
  for (std::size_t len = 0; len <= 600; ++len) {
    for (int variant = 0; variant < 3; ++variant) {
      std::uint8_t* p = base + page - len;
      std::memcpy(p, mixed.data(), len);
      if (variant == 1 && len > 0) p[len - 1] = 0xE2;   // a lead cut by the end
      if (variant == 2 && len > 2) p[len - 3] = 0xFF;  // a stray byte near the end
      ASSERT_EQ(mismatch(p, len), "") << "len " << len << " variant " << variant;
    }
  }
  munmap(m, 2 * page);
}

}  // namespace
