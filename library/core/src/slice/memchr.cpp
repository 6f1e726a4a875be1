#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>

namespace kelp::slice::memchr {

namespace {

constexpr std::size_t WORD = sizeof(std::uint64_t);
constexpr std::uint64_t LO = 0x0101010101010101ull;
constexpr std::uint64_t HI = 0x8080808080808080ull;

inline std::uint64_t load(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, WORD);
  return w;
}

// True when no byte of `x` is zero.
inline bool no_zero_byte(std::uint64_t x) noexcept { return ((((LO << 8) - x) | x) & HI) == HI; }

}  // namespace

Option<std::size_t> memchr_words(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  const std::uint8_t* p = text.data();
  const std::size_t len = text.size();
  std::size_t offset = (WORD - reinterpret_cast<std::uintptr_t>(p) % WORD) % WORD;
  if (offset > len) offset = len;
  for (std::size_t i = 0; i < offset; ++i)
    if (p[i] == x) return i;

  if (len - offset >= 2 * WORD) {
    const std::uint64_t repeated = x * LO;
    while (offset <= len - 2 * WORD) {
      std::uint64_t u = load(p + offset) ^ repeated;
      std::uint64_t v = load(p + offset + WORD) ^ repeated;
      if (!no_zero_byte(u) || !no_zero_byte(v)) break;
      offset += 2 * WORD;
    }
  }
  for (std::size_t i = offset; i < len; ++i)
    if (p[i] == x) return i;
  return None;
}

Option<std::size_t> memrchr_words(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  const std::uint8_t* p = text.data();
  const std::size_t len = text.size();
  // The aligned middle [min_aligned, max_aligned): bytes outside it go one by one.
  std::size_t min_aligned = (WORD - reinterpret_cast<std::uintptr_t>(p) % WORD) % WORD;
  if (min_aligned > len) min_aligned = len;
  std::size_t max_aligned = min_aligned + (len - min_aligned) / (2 * WORD) * (2 * WORD);

  for (std::size_t i = len; i > max_aligned;)
    if (p[--i] == x) return i;

  const std::uint64_t repeated = x * LO;
  std::size_t offset = max_aligned;
  while (offset > min_aligned) {
    std::uint64_t u = load(p + offset - 2 * WORD) ^ repeated;
    std::uint64_t v = load(p + offset - WORD) ^ repeated;
    if (!no_zero_byte(u) || !no_zero_byte(v)) break;
    offset -= 2 * WORD;
  }
  for (std::size_t i = offset; i > 0;)
    if (p[--i] == x) return i;
  return None;
}

// SSE2 is part of the x86-64 baseline: the same search, 16 bytes per compare
// and 64 per step, answering with the exact position of the hit.
namespace {

inline unsigned match_mask(const std::uint8_t* p, __m128i needle) noexcept {
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)));
}

}  // namespace

namespace {

Option<std::size_t> search_sse2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  const std::uint8_t* p = text.data();
  const std::size_t len = text.size();
  if (len < 16) return memchr_words(x, text);
  const __m128i needle = _mm_set1_epi8(static_cast<char>(x));
  std::size_t i = 0;
  for (; i + 64 <= len; i += 64) {
    __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), needle);
    __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), needle);
    __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)), needle);
    __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)), needle);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
  }
  for (; i + 16 <= len; i += 16)
    if (unsigned m = match_mask(p + i, needle)) return i + static_cast<std::size_t>(__builtin_ctz(m));
  // The last partial block, read as the final 16 bytes (they overlap bytes
  // already known not to match).
  if (i < len)
    if (unsigned m = match_mask(p + len - 16, needle) >> (16 - (len - i)))
      return i + static_cast<std::size_t>(__builtin_ctz(m));
  return None;
}

Option<std::size_t> search_back_sse2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  const std::uint8_t* p = text.data();
  const std::size_t len = text.size();
  if (len < 16) return memrchr_words(x, text);
  const __m128i needle = _mm_set1_epi8(static_cast<char>(x));
  std::size_t end = len;
  for (; end >= 16; end -= 16)
    if (unsigned m = match_mask(p + end - 16, needle)) return end - 16 + static_cast<std::size_t>(31 - __builtin_clz(m));
  if (end > 0)
    if (unsigned m = match_mask(p, needle) & ((1u << end) - 1)) return static_cast<std::size_t>(31 - __builtin_clz(m));
  return None;
}

}  // namespace

// AVX2, chosen at run time (the same CPU test as the UTF-8 validation):
// 32 bytes per compare, the first 128 bytes a block at a time and then 128
// per step with one reduction, the exact
// position from the 32-byte block that matched; the last partial block read
// as the final 32 bytes. Below 32 bytes the SSE2 search.
namespace {

#define KELP_AVX2 __attribute__((target("avx2")))

KELP_AVX2 inline unsigned match_mask32(const std::uint8_t* p, __m256i needle) {
  const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, needle)));
}

KELP_AVX2 inline __m256i matches32(const std::uint8_t* p, __m256i needle) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), needle);
}

KELP_AVX2 Option<std::size_t> memchr_avx2_at_least_32(std::uint8_t x, const std::uint8_t* p, std::size_t len) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(x));
  // The first four blocks one at a time: most searches for the end of a
  // line or a field stop within them.
  std::size_t i = 0;
  for (; i < 128 && i + 32 <= len; i += 32)
    if (unsigned m = match_mask32(p + i, needle)) return i + static_cast<std::size_t>(__builtin_ctz(m));
  for (; i + 128 <= len; i += 128) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(matches32(p + i, needle), matches32(p + i + 32, needle)),
                                        _mm256_or_si256(matches32(p + i + 64, needle), matches32(p + i + 96, needle)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; i + 32 <= len; i += 32)
    if (unsigned m = match_mask32(p + i, needle)) return i + static_cast<std::size_t>(__builtin_ctz(m));
  if (i < len)
    if (unsigned m = match_mask32(p + len - 32, needle) >> (32 - (len - i)))
      return i + static_cast<std::size_t>(__builtin_ctz(m));
  return None;
}

KELP_AVX2 Option<std::size_t> memrchr_avx2_at_least_32(std::uint8_t x, const std::uint8_t* p, std::size_t len) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(x));
  std::size_t end = len;
  for (; end >= 128; end -= 128) {
    const std::uint8_t* q = p + end - 128;
    const __m256i any = _mm256_or_si256(_mm256_or_si256(matches32(q, needle), matches32(q + 32, needle)),
                                        _mm256_or_si256(matches32(q + 64, needle), matches32(q + 96, needle)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; end >= 32; end -= 32)
    if (unsigned m = match_mask32(p + end - 32, needle))
      return end - 32 + static_cast<std::size_t>(31 - __builtin_clz(m));
  // The first end < 32 bytes, read as the first 32 (those past end are
  // known not to match, and are masked off anyway).
  if (end > 0)
    if (unsigned m = match_mask32(p, needle) & ((1u << end) - 1))
      return static_cast<std::size_t>(31 - __builtin_clz(m));
  return None;
}

#undef KELP_AVX2

// The CPU test of the UTF-8 validation, kept here too so that a search
// costs no call to learn it: 0 unknown, 1 no AVX2, 2 AVX2.
constinit int avx2_state = 0;

inline bool has_avx2() noexcept {
  int s = __atomic_load_n(&avx2_state, __ATOMIC_RELAXED);
  if (s == 0) [[unlikely]] {
    s = str::detail::has_avx2_validation() ? 2 : 1;
    __atomic_store_n(&avx2_state, s, __ATOMIC_RELAXED);
  }
  return s == 2;
}

inline Option<std::size_t> search(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  if (text.size() < 32 || !has_avx2()) return search_sse2(x, text);
  return memchr_avx2_at_least_32(x, text.data(), text.size());
}

inline Option<std::size_t> search_back(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  if (text.size() < 32 || !has_avx2()) return search_back_sse2(x, text);
  return memrchr_avx2_at_least_32(x, text.data(), text.size());
}

}  // namespace

// The exported entry points call the bodies above directly, not through
// one another (which would go through the PLT).
Option<std::size_t> memchr_aligned(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return search(x, text);
}

Option<std::size_t> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return search_back(x, text);
}

namespace detail {

Option<std::size_t> memchr_sse2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return search_sse2(x, text);
}
Option<std::size_t> memrchr_sse2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return search_back_sse2(x, text);
}
Option<std::size_t> memchr_avx2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return search(x, text);
}
Option<std::size_t> memrchr_avx2(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return search_back(x, text);
}

}  // namespace detail

}  // namespace kelp::slice::memchr
