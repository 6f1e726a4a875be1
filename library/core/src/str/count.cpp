/*
 * Counts the characters of a UTF-8 string by counting the bytes that are not continuation bytes.
 * Short texts go byte by byte; longer ones do so only for the unaligned head and the tail, while
 * the aligned middle is summed eight bytes at a time in per-byte counters.
 */
#include <cstring>

#include <kelp/str/count.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::str::count {

namespace {

constexpr std::size_t WORD = sizeof(std::uint64_t);
constexpr std::size_t UNROLL = 4;
// Each word adds at most 1 to a byte counter, so a chunk leaves at most 192 in it, below the 255
// where it would carry into its neighbour.
constexpr std::size_t CHUNK = 192;
constexpr std::uint64_t LSB = 0x0101010101010101ull;

inline bool is_lead(std::uint8_t b) noexcept { return !detail::utf8_is_continuation(b); }

// 1 in each byte that starts a character.
inline std::uint64_t lead_bytes(std::uint64_t w) noexcept { return ((~w >> 7) | (w >> 6)) & LSB; }

inline std::size_t sum_bytes(std::uint64_t pairs) noexcept {
  constexpr std::uint64_t SKIP = 0x00FF00FF00FF00FFull;
  constexpr std::uint64_t MUL = 0x0001000100010001ull;
  // Adds neighbouring bytes into four 16-bit lanes; the multiplication then gathers all four in
  // the top lane, at most 8 * 192 = 1536.
  std::uint64_t pair_sum = (pairs & SKIP) + ((pairs >> 8) & SKIP);
  return static_cast<std::size_t>((pair_sum * MUL) >> 48);
}

inline std::uint64_t load(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, WORD);
  return w;
}

}  // namespace

std::size_t char_count_general_case(const std::uint8_t* bytes, std::size_t len) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < len; ++i) n += is_lead(bytes[i]);
  return n;
}

std::size_t do_count_chars(Str text) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t len = text.len();
  std::size_t head = (WORD - reinterpret_cast<std::uintptr_t>(p) % WORD) % WORD;
  // Testing len < head first keeps the subtraction from wrapping.
  if (len < head || (len - head) / WORD < UNROLL) return char_count_general_case(p, len);

  std::size_t words = (len - head) / WORD;
  std::size_t tail = (len - head) % WORD;
  std::size_t total = char_count_general_case(p, head) +
                      char_count_general_case(p + head + words * WORD, tail);

  const std::uint8_t* body = p + head;
  while (words > 0) {
    std::size_t chunk = words < CHUNK ? words : CHUNK;
    std::size_t unrolled = chunk - chunk % UNROLL;
    std::uint64_t counts = 0;
    for (std::size_t i = 0; i < unrolled; i += UNROLL) {
      const std::uint8_t* q = body + i * WORD;
      counts += lead_bytes(load(q));
      counts += lead_bytes(load(q + WORD));
      counts += lead_bytes(load(q + 2 * WORD));
      counts += lead_bytes(load(q + 3 * WORD));
    }
    total += sum_bytes(counts);
    // Only the last chunk can get here, as 192 is a multiple of 4: 197 words give 192, then 4
    // unrolled and 1 here.
    if (chunk % UNROLL != 0) {
      std::uint64_t rest = 0;
      for (std::size_t i = unrolled; i < chunk; ++i) rest += lead_bytes(load(body + i * WORD));
      total += sum_bytes(rest);
    }
    body += chunk * WORD;
    words -= chunk;
  }
  return total;
}

}  // namespace kelp::str::count
