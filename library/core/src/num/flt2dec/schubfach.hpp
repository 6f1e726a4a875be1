// Schubfach (Giulietti, "The Schubfach way to render doubles", 2020): the
// shortest decimal in a value's rounding interval. The interval is scaled
// by one power of ten, chosen from the binary exponent, with products
// rounded to odd, so that a few comparisons decide the shortest candidate;
// an exact tie between two rounds up. Inline, so that the renderers run it
// straight from a value's bits.
#pragma once

#include <cstdint>

#include "impl.hpp"

namespace kelp::num::imp::flt2dec::detail {

struct G128 {
  std::uint64_t hi;
  std::uint64_t lo;
};

// G(e) = floor(10^e / 2^r) + 1 in [2^125, 2^126), for e = -292 ... 324.
inline constexpr int SCHUBFACH_G_MIN = -292;
extern const G128 SCHUBFACH_G[617];

namespace schubfach_detail {

using u128 = unsigned __int128;

// floor(q log10 2), floor(log10(3/4 x 2^q)), floor(e log2 10), exact over
// the exponents that occur (checked against exact arithmetic).
inline int flog10pow2(int q) noexcept { return static_cast<int>((static_cast<std::int64_t>(q) * 661971961083) >> 41); }
inline int flog10_three_quarters_pow2(int q) noexcept {
  return static_cast<int>((static_cast<std::int64_t>(q) * 661971961083 - 274743187321) >> 41);
}
inline int flog2pow10(int e) noexcept { return static_cast<int>((static_cast<std::int64_t>(e) * 913124641741) >> 38); }

// G x cp / 2^127, rounded to odd (the lowest bit is set when the quotient
// is not exact), G taken as its upper 63 bits g1 and lower 63 bits g0. The
// low half of g0 x cp is left out, as the error analysis of the method
// assumes: G over-estimates its power by less than that.
inline std::uint64_t rop(const G128& g, std::uint64_t cp) noexcept {
  const std::uint64_t g1 = (g.hi << 1) | (g.lo >> 63);
  const std::uint64_t g0 = g.lo & ((std::uint64_t{1} << 63) - 1);
  const std::uint64_t x1 = static_cast<std::uint64_t>((static_cast<u128>(g0) * cp) >> 64);
  const u128 y = static_cast<u128>(g1) * cp;
  const std::uint64_t y0 = static_cast<std::uint64_t>(y), y1 = static_cast<std::uint64_t>(y >> 64);
  const std::uint64_t z = (y0 >> 1) + x1;
  const std::uint64_t vbp = y1 + (z >> 63);
  constexpr std::uint64_t MASK_63 = (std::uint64_t{1} << 63) - 1;
  return vbp | (((z & MASK_63) + MASK_63) >> 63);
}

// For values of at most 24 significand bits: G's upper 63 bits plus one (an
// over-estimate still), g x cp / 2^95 rounded to odd.
inline std::uint64_t rop_narrow(std::uint64_t g, std::uint64_t cp) noexcept {
  const std::uint64_t x1 = static_cast<std::uint64_t>((static_cast<u128>(g) * cp) >> 64);
  const std::uint64_t vbp = x1 >> 31;
  constexpr std::uint64_t MASK_32 = (std::uint64_t{1} << 32) - 1;
  return vbp | (((x1 & MASK_32) + MASK_32) >> 32);
}

}  // namespace schubfach_detail

// The shortest decimal f x 10^e of c x 2^q (f below 10^17, possibly with a
// trailing zero). The interval is (4c - 2, 4c + 2) x 2^(q-2), or
// (4c - 1, 4c + 2) when `asymmetric` (a power of two), ends included when
// `inclusive`. Narrow: c has at most 24 bits, and 64-bit products do.
template <bool Narrow>
[[gnu::always_inline]] inline Decimal schubfach_cq(std::uint64_t c, int q, bool asymmetric, bool inclusive) noexcept {
  using namespace schubfach_detail;
  const std::uint64_t out = inclusive ? 0 : 1;
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  const std::uint64_t cbl = asymmetric ? cb - 1 : cb - 2;
  const int k = asymmetric ? flog10_three_quarters_pow2(q) : flog10pow2(q);
  const G128& g128 = SCHUBFACH_G[-k - SCHUBFACH_G_MIN];
  std::uint64_t vb, vbl, vbr;
  if constexpr (Narrow) {
    const int h = q + flog2pow10(-k) + 33;
    const std::uint64_t g = ((g128.hi << 1) | (g128.lo >> 63)) + 1;
    vb = rop_narrow(g, cb << h);
    vbl = rop_narrow(g, cbl << h);
    vbr = rop_narrow(g, cbr << h);
  } else {
    const int h = q + flog2pow10(-k) + 2;
    vb = rop(g128, cb << h);
    vbl = rop(g128, cbl << h);
    vbr = rop(g128, cbr << h);
  }

  std::uint64_t f;
  int e = k;
  const std::uint64_t s = vb >> 2;
  bool done = false;
  {
    // One digit fewer: the interval is narrower than 10^(k+1), so at most
    // one multiple of ten lies in it.
    const std::uint64_t sp10 = s / 10 * 10;
    const std::uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    if (upin != wpin) {
      f = upin ? sp10 : tp10;
      done = true;
    }
  }
  if (!done) {
    const std::uint64_t t = s + 1;
    const bool uin = vbl + out <= s << 2;
    const bool win = (t << 2) + out <= vbr;
    if (uin != win) {
      f = uin ? s : t;
    } else {
      // Both in: the nearer; vb is exact only at a tie, which rounds up.
      const std::int64_t cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
      f = cmp < 0 ? s : t;
    }
  }
  return Decimal{f, e};
}


}  // namespace kelp::num::imp::flt2dec::detail
