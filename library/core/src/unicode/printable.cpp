/*
 * Decides whether a code point is printable: ASCII directly, the first two planes through compact
 * per-plane tables, and higher ones through a list of excluded ranges.
 */
#include <kelp/unicode/printable.hpp>

#include <cstddef>
#include <cstdint>

#include "printable_tables.hpp"

namespace kelp::unicode::printable {

namespace {

// One plane (x = the code point's low 16 bits): the singletons first, then
// the alternating printable / non-printable runs, printable first.
template <std::size_t NU, std::size_t NL, std::size_t NN>
bool check_plane(std::uint32_t x, const std::uint8_t (&uppers)[NU], const std::uint8_t (&lowers)[NL],
                 const std::uint8_t (&normal)[NN]) noexcept {
  const std::uint8_t up = static_cast<std::uint8_t>(x >> 8);
  const std::uint8_t low = static_cast<std::uint8_t>(x);
  std::size_t start = 0;
  for (std::size_t i = 0; i < NU; i += 2) {
    // Each pair holds a high byte and its count of entries in `lowers`, so `start` must move past
    // every skipped group; the early break relies on ascending high bytes.
    const std::size_t stop = start + uppers[i + 1];
    if (uppers[i] == up) {
      for (std::size_t k = start; k < stop; ++k)
        if (lowers[k] == low) return false;
      break;
    }
    if (uppers[i] > up) break;
    start = stop;
  }
  auto rest = static_cast<std::int32_t>(x);
  bool current = true;
  for (std::size_t i = 0; i < NN;) {
    std::int32_t len = normal[i++];
    // A set top bit marks a two-byte length, high part first: 0x81 0x05 gives 0x105, or 261.
    if (len & 0x80) len = ((len & 0x7F) << 8) | normal[i++];
    rest -= len;
    // With runs 5 and 3, x = 5 leaves 0, flips to non-printable, then stops at -3.
    if (rest < 0) break;
    current = !current;
  }
  return current;
}

}  // namespace

bool is_printable(char32_t c) noexcept {
  if (c < 0x20) return false;
  if (c < 0x7F) return true;
  if (c < 0x10000) return check_plane(c, tables::SINGLETONS0U, tables::SINGLETONS0L, tables::NORMAL0);
  if (c < 0x20000) return check_plane(c & 0xFFFF, tables::SINGLETONS1U, tables::SINGLETONS1L, tables::NORMAL1);
  for (const tables::FarRange& r : tables::FAR_NON_PRINTABLE)
    if (c >= r.first && c <= r.last) return false;
  // Values above the Unicode maximum are never printable.
  return c <= 0x10FFFF;
}

}  // namespace kelp::unicode::printable
