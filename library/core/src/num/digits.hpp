// Decimal digit generation shared by the integer renderers, the digit helpers
// and the formatted parts. Buffers are filled from the end; every routine
// returns the first byte it wrote.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <kelp/num/int_traits.hpp>

namespace kelp::num::digits {

// "00" "01" ... "99"; a single digit d is byte 2d + 1.
inline constexpr char DEC_PAIRS[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Digit-buffer sizes: the digit count of the widest value of each width.
template <class U> inline constexpr std::size_t MAX_DEC_DIGITS = 0;
template <> inline constexpr std::size_t MAX_DEC_DIGITS<std::uint8_t> = 3;
template <> inline constexpr std::size_t MAX_DEC_DIGITS<std::uint16_t> = 5;
template <> inline constexpr std::size_t MAX_DEC_DIGITS<std::uint32_t> = 10;
template <> inline constexpr std::size_t MAX_DEC_DIGITS<std::uint64_t> = 20;
template <> inline constexpr std::size_t MAX_DEC_DIGITS<u128> = 39;

[[gnu::always_inline]] inline void put_pair(std::uint8_t* at, unsigned k) noexcept {
  std::memcpy(at, DEC_PAIRS + 2 * k, 2);
}
[[gnu::always_inline]] inline void put_digit(std::uint8_t* at, unsigned d) noexcept {
  *at = static_cast<std::uint8_t>(DEC_PAIRS[2 * d + 1]);
}

// Four digits of a value below 10^4, leading zeros included.
[[gnu::always_inline]] inline void put_four(std::uint8_t* at, std::uint32_t v) noexcept {
  put_pair(at, v / 100);
  put_pair(at + 2, v % 100);
}

// The digits of `n` ending at `end`, without leading zeros ("0" for 0). U is
// one of the unsigned types of 8 to 64 bits; every quotient is by a constant.
template <class U>
[[gnu::always_inline]] inline std::uint8_t* write_dec(U n, std::uint8_t* end) noexcept {
  const U value = n;
  std::uint8_t* p = end;
  while (n > 999) {
    auto q = static_cast<std::uint32_t>(n % 10000);
    n = static_cast<U>(n / 10000);
    p -= 4;
    put_four(p, q);
  }
  if (n > 9) {
    p -= 2;
    put_pair(p, static_cast<unsigned>(n % 100));
    n = static_cast<U>(n / 100);
  }
  if (n != 0 || value == 0) {
    --p;
    put_digit(p, static_cast<unsigned>(n));
  }
  return p;
}

inline constexpr std::uint64_t TEN16 = 10'000'000'000'000'000;

// Exactly 16 digits of a value below 10^16, leading zeros included, as four
// groups of four.
[[gnu::always_inline]] inline void put_sixteen(std::uint8_t* at, std::uint64_t v) noexcept {
  auto hi = static_cast<std::uint32_t>(v / 100'000'000);
  auto lo = static_cast<std::uint32_t>(v % 100'000'000);
  put_four(at, hi / 10000);
  put_four(at + 4, hi % 10000);
  put_four(at + 8, lo / 10000);
  put_four(at + 12, lo % 10000);
}

// The high 128 bits of the 256-bit product a * b.
[[gnu::always_inline]] inline u128 mul_high(u128 a, u128 b) noexcept {
  auto a_lo = static_cast<std::uint64_t>(a), a_hi = static_cast<std::uint64_t>(a >> 64);
  auto b_lo = static_cast<std::uint64_t>(b), b_hi = static_cast<std::uint64_t>(b >> 64);
  u128 lolo = static_cast<u128>(a_lo) * b_lo;
  u128 lohi = static_cast<u128>(a_lo) * b_hi;
  u128 hilo = static_cast<u128>(a_hi) * b_lo;
  u128 hihi = static_cast<u128>(a_hi) * b_hi;
  u128 mid = (lolo >> 64) + static_cast<std::uint64_t>(lohi) + static_cast<std::uint64_t>(hilo);
  return hihi + (lohi >> 64) + (hilo >> 64) + (mid >> 64);
}

// n / 10^16 and n mod 10^16. The reciprocal ceil(2^179 / 10^16) makes the
// quotient exact for every 128-bit n; values that fit 64 bits take the
// cheaper 64-bit constant division.
struct DivRem16 {
  u128 quot;
  std::uint64_t rem;
};
[[gnu::always_inline]] inline DivRem16 div_rem_1e16(u128 n) noexcept {
  if (static_cast<std::uint64_t>(n >> 64) == 0) {
    auto v = static_cast<std::uint64_t>(n);
    return {v / TEN16, v % TEN16};
  }
  constexpr u128 RECIPROCAL = (static_cast<u128>(0x39a5652fb1137856) << 64) | 0xd30baf9a1e626a6d;
  u128 q = mul_high(n, RECIPROCAL) >> (179 - 128);
  return {q, static_cast<std::uint64_t>(n - q * TEN16)};
}

// The digits of a 128-bit `n` ending at `end` (at most 39 of them).
inline std::uint8_t* write_dec_u128(u128 n, std::uint8_t* end) noexcept {
  if (n == 0) {
    put_digit(end - 1, 0);
    return end - 1;
  }
  std::uint8_t* p = end;
  std::uint64_t rest;
  if (n >= TEN16) {
    DivRem16 a = div_rem_1e16(n);
    p -= 16;
    put_sixteen(p, a.rem);
    if (a.quot >= TEN16) {
      DivRem16 b = div_rem_1e16(a.quot);
      p -= 16;
      put_sixteen(p, b.rem);
      rest = static_cast<std::uint64_t>(b.quot);
    } else {
      rest = static_cast<std::uint64_t>(a.quot);
    }
  } else {
    rest = static_cast<std::uint64_t>(n);
  }
  return write_dec(rest, p);
}

// Powers of ten up to 10^38.
struct Pow10Table {
  u128 v[39];
  constexpr Pow10Table() : v() {
    u128 x = 1;
    for (auto& e : v) {
      e = x;
      x *= 10;
    }
  }
};
inline constexpr Pow10Table POW10{};

// Decimal digit count (1 for 0), without a loop: the bit width bounds the
// count to t or t + 1, with t = floor(bits * 1233 / 4096) below log10(2^bits).
inline unsigned dec_digit_count(std::uint64_t n) noexcept {
  n |= 1;  // no power of ten above 1 is odd, so the count is unchanged
  unsigned t = (static_cast<unsigned>(std::bit_width(n)) * 1233) >> 12;
  return t + (n >= POW10.v[t]);
}
inline unsigned dec_digit_count(u128 n) noexcept {
  auto hi = static_cast<std::uint64_t>(n >> 64);
  if (hi == 0) return dec_digit_count(static_cast<std::uint64_t>(n));
  unsigned t = ((64 + static_cast<unsigned>(std::bit_width(hi))) * 1233) >> 12;
  return t + (n >= POW10.v[t]);
}
constexpr unsigned dec_digit_count(std::uint16_t n) noexcept {
  return 1u + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000);
}

}  // namespace kelp::num::digits
