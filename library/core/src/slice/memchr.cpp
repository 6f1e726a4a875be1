#include <cstring>

#include <kelp/slice/memchr.hpp>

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

Option<std::size_t> memchr_aligned(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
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

Option<std::size_t> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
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

}  // namespace kelp::slice::memchr
