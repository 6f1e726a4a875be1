// The search of a run table (see unicode_data_tables.hpp for the layout).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::unicode::detail {

inline constexpr std::uint32_t RUN_POS_MASK = 0x1FFFFF;

// The number of headers whose low 21 bits are at most c, without a chain of
// dependent loads. Headers are sorted: the last header of each full block
// of eight that is at most c puts its whole block below c, and then one
// window of eight headers (moved back to stay inside the array at the end)
// holds the answer.
template <std::size_t H>
[[gnu::always_inline]] inline std::size_t count_headers_at_most(const std::uint32_t (&headers)[H],
                                                                std::uint32_t c) noexcept {
  if constexpr (H < 8) {
    std::size_t n = 0;
    for (std::size_t j = 0; j < H; ++j) n += (headers[j] & RUN_POS_MASK) <= c ? 1 : 0;
    return n;
  } else {
    std::size_t blocks = 0;
    for (std::size_t j = 0; j < H / 8; ++j) blocks += (headers[8 * j + 7] & RUN_POS_MASK) <= c ? 1 : 0;
    // Every header before `start` is at most c; every header after the
    // window is above it.
    const std::size_t start = 8 * blocks < H - 8 ? 8 * blocks : H - 8;
    const __m128i key = _mm_set1_epi32(static_cast<int>(c));
    const __m128i pos_mask = _mm_set1_epi32(static_cast<int>(RUN_POS_MASK));
    __m128i a, b;
    std::memcpy(&a, headers + start, 16);
    std::memcpy(&b, headers + start + 4, 16);
    // Positions are below 2^21, so the signed compare is exact; each lane
    // above c counts -1.
    __m128i above = _mm_add_epi32(_mm_cmpgt_epi32(_mm_and_si128(a, pos_mask), key),
                                  _mm_cmpgt_epi32(_mm_and_si128(b, pos_mask), key));
    above = _mm_add_epi32(above, _mm_shuffle_epi32(above, 0x4E));
    above = _mm_add_epi32(above, _mm_shuffle_epi32(above, 0xB1));
    return start + 8 - static_cast<std::size_t>(-_mm_cvtsi128_si32(above));
  }
}

// Of the runs lengths[k], lengths[k + 1], ... lengths[last - 1]: how many
// have their running sum (from k) at most `total`. The running sums never
// decrease, so this is where the linear scan of the search stops. Sixteen
// runs at a time: a block's running sums (at most 16 * 255) fit 16-bit
// lanes, and the first lane above what is left of `total` is the answer
// unless the whole block fits.
template <std::size_t L>
[[gnu::always_inline]] inline std::size_t runs_within(const std::uint8_t (&lengths)[L], std::size_t k,
                                                      std::size_t last, std::uint32_t total) noexcept {
  const std::size_t first = k;
  std::uint32_t rest = total;
  const __m128i zero = _mm_setzero_si128();
  while (k < last && k + 16 <= L) {
    __m128i v;
    std::memcpy(&v, lengths + k, 16);
    __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
    hi = _mm_add_epi16(hi, _mm_shuffle_epi32(_mm_shufflehi_epi16(lo, 0xFF), 0xFF));
    const __m128i limit = _mm_set1_epi16(static_cast<short>(rest < 0x7FFF ? rest : 0x7FFF));
    const __m128i over = _mm_packs_epi16(_mm_cmpgt_epi16(lo, limit), _mm_cmpgt_epi16(hi, limit));
    const auto within =
        static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(over)) | 0x10000u));
    const std::size_t left = last - k;
    if (within < 16 || left <= 16) return k - first + (within < left ? within : left);
    rest -= static_cast<std::uint32_t>(_mm_extract_epi16(hi, 7));
    k += 16;
  }
  // The last few runs of the array, one at a time.
  std::uint32_t sum = 0;
  while (k < last) {
    sum += lengths[k];
    if (sum > rest) break;
    ++k;
  }
  return k - first;
}

// Whether `c` falls in a run of members. A header's low 21 bits hold where
// the next group begins and its high 11 bits the index of its group's first
// run; runs at odd indices are members, and a group's last run reaches the
// group's end.
template <std::size_t H, std::size_t L>
[[gnu::always_inline]] inline bool run_search(const std::uint32_t (&headers)[H],
                                              const std::uint8_t (&lengths)[L], char32_t c) noexcept {
  static_assert(H > 0 && L > 0 && L < (std::size_t{1} << 11));
  if (c > 0x10FFFF) return false;
  // A header equal to c counts: c then starts the next group. The last
  // header ends above U+10FFFF, so i < H.
  const std::size_t i = count_headers_at_most(headers, static_cast<std::uint32_t>(c));
  const std::size_t k = headers[i] >> 21;
  const std::size_t end = i + 1 < H ? headers[i + 1] >> 21 : L;
  const std::uint32_t base = i > 0 ? headers[i - 1] & RUN_POS_MASK : 0;
  const std::uint32_t total = static_cast<std::uint32_t>(c) - base;
  // The scan: add runs from k while the sum stays at most total, never past
  // the group's last run.
  return ((k + runs_within(lengths, k, end - 1, total)) & 1) != 0;
}

inline constexpr unsigned BLOCK_SHIFT = 8;

// The number of set bits of x (baseline x86-64 has no popcount instruction).
[[gnu::always_inline]] inline unsigned popcount64(std::uint64_t x) noexcept {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// The same answers as run_search, most of them without it. A table of
// 256-code-point blocks says whether a block has no members (class 0), only
// members (1) or some (2); blocks from gap_first up to gap_end and from the
// stored count on are not stored and have no members. Classes come 32 to a
// 64-bit word, and mixed_before[w] counts the mixed blocks of the words
// before w, which numbers each mixed block. A mixed block's scan entry names
// the run where its scan starts (bits 0-10), how many runs start inside the
// block after that one (bits 11-19), and where the starting run begins
// relative to the block, plus 255 (bits 20-28). When that is after the
// block's start, the block begins in the long last run of a group and the
// code points before it belong to the run before the starting run.
template <std::size_t L, std::size_t W, std::size_t M>
[[gnu::always_inline]] inline bool filtered_run_search(const std::uint8_t (&lengths)[L],
                                                       std::uint32_t gap_first, std::uint32_t gap_end,
                                                       std::uint32_t stored,
                                                       const std::uint64_t (&classes)[W],
                                                       const std::uint8_t (&mixed_before)[W],
                                                       const std::uint32_t (&scan)[M], char32_t c) noexcept {
  const std::uint32_t b = static_cast<std::uint32_t>(c) >> BLOCK_SHIFT;
  // The stored block number, without branches: random code points fall on
  // either side of the gap about equally often. A block of the gap becomes
  // all ones and then, like every block past the stored ones, the "none"
  // block at `stored`.
  std::uint32_t s = b - ((gap_end - gap_first) & (0u - static_cast<std::uint32_t>(b >= gap_end)));
  s |= 0u - static_cast<std::uint32_t>(b - gap_first < gap_end - gap_first);
  s = s < stored ? s : stored;
  const std::uint64_t word = classes[s / 32];
  const unsigned shift = 2 * (s % 32);
  const unsigned cls = static_cast<unsigned>(word >> shift) & 3;
  if (cls != 2) return cls != 0;
  const std::uint64_t earlier = (word >> 1) & 0x5555555555555555u & ((std::uint64_t{1} << shift) - 1);
  const std::uint32_t e = scan[mixed_before[s / 32] + popcount64(earlier)];
  const std::size_t k = e & 0x7FF;
  const std::size_t runs = (e >> 11) & 0x1FF;
  const int start = static_cast<int>((e >> 20) & 0x1FF) - 255;
  const int offset = static_cast<int>(c & ((1u << BLOCK_SHIFT) - 1));
  if (offset < start) return ((k - 1) & 1) != 0;
  const auto total = static_cast<std::uint32_t>(offset - start);
  return ((k + runs_within(lengths, k, k + runs, total)) & 1) != 0;
}

}  // namespace kelp::unicode::detail
