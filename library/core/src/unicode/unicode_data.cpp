#include <kelp/unicode/unicode_data.hpp>

#include <cstddef>
#include <cstdint>

#include "run_search.hpp"
#include "unicode_data_tables.hpp"

namespace kelp::unicode::unicode_data {

namespace {

// The search of a bitset: chunk of 1024 code points -> row of 16 word
// numbers -> a canonical word, or a canonical word under a transform (bit 6
// inverts, then bit 7 set shifts right and clear rotates left by bits 0-5).
template <std::size_t NM, std::size_t NR, std::size_t NC, std::size_t NP>
[[gnu::always_inline]] inline bool bitset_search(const std::uint8_t (&chunks_map)[NM],
                                                 const std::uint8_t (&index_chunks)[NR][16],
                                                 const std::uint64_t (&canonical)[NC],
                                                 const std::uint8_t (&mapping)[NP][2], char32_t c) noexcept {
  const std::uint32_t block = static_cast<std::uint32_t>(c) >> 10;
  if (block >= NM) return false;
  const std::uint8_t w = index_chunks[chunks_map[block]][(c >> 6) & 15];
  std::uint64_t word;
  if (w < NC) {
    word = canonical[w];
  } else {
    const std::uint8_t* pair = mapping[w - NC];
    word = canonical[pair[0]];
    const std::uint8_t transform = pair[1];
    if (transform & 0x40) word = ~word;
    const unsigned amount = transform & 63;
    if (transform & 0x80)
      word >>= amount;
    else
      word = (word << amount) | (word >> ((64 - amount) & 63));
  }
  return ((word >> (c & 63)) & 1) != 0;
}

}  // namespace

UnicodeVersion unicode_version() noexcept {
  return {UNICODE_VERSION[0], UNICODE_VERSION[1], UNICODE_VERSION[2]};
}

// Each run table is searched behind its block filter, which answers alone
// outside the blocks that mix members and non-members.
#define KELP_FILTERED_RUN_SEARCH(c)                                                                \
  unicode::detail::filtered_run_search(RUN_LENGTHS, BLOCK_GAP_FIRST, BLOCK_GAP_END, BLOCKS_STORED, \
                                       BLOCK_CLASSES, BLOCK_MIXED_BEFORE, BLOCK_SCAN, c)

bool alphabetic::lookup_slow(char32_t c) noexcept { return KELP_FILTERED_RUN_SEARCH(c); }
bool case_ignorable::lookup_slow(char32_t c) noexcept { return KELP_FILTERED_RUN_SEARCH(c); }
bool grapheme_extend::lookup_slow(char32_t c) noexcept { return KELP_FILTERED_RUN_SEARCH(c); }
bool n::lookup_slow(char32_t c) noexcept { return KELP_FILTERED_RUN_SEARCH(c); }
bool lt::lookup_slow(char32_t c) noexcept { return KELP_FILTERED_RUN_SEARCH(c); }

#undef KELP_FILTERED_RUN_SEARCH

bool lowercase::lookup(char32_t c) noexcept {
  if (c < 0xAA) return false;
  return bitset_search(BITSET_CHUNKS_MAP, BITSET_INDEX_CHUNKS, BITSET_CANONICAL, BITSET_MAPPING, c);
}
bool uppercase::lookup(char32_t c) noexcept {
  if (c < 0xC0) return false;
  return bitset_search(BITSET_CHUNKS_MAP, BITSET_INDEX_CHUNKS, BITSET_CANONICAL, BITSET_MAPPING, c);
}

}  // namespace kelp::unicode::unicode_data
