// Grisu: digit generation with 64-bit arithmetic and a cached power of ten
// (Loitsch, "Printing floating-point numbers quickly and accurately with
// integers", 2010), with the exact-count variant, and the exact integer
// path for values of moderate magnitude.
#include <kelp/num/flt2dec.hpp>
#include <kelp/panicking.hpp>

#include "impl.hpp"

namespace kelp::num::imp::flt2dec::strategy::grisu {

// Made by tools/num/cached_pow10.py.
const CachedPower CACHED_POW10[CACHED_POW10_LEN] = {
    {0xe61acf033d1a45df, -1087, -308},
    {0xab70fe17c79ac6ca, -1060, -300},
    {0xff77b1fcbebcdc4f, -1034, -292},
    {0xbe5691ef416bd60c, -1007, -284},
    {0x8dd01fad907ffc3c, -980, -276},
    {0xd3515c2831559a83, -954, -268},
    {0x9d71ac8fada6c9b5, -927, -260},
    {0xea9c227723ee8bcb, -901, -252},
    {0xaecc49914078536d, -874, -244},
    {0x823c12795db6ce57, -847, -236},
    {0xc21094364dfb5637, -821, -228},
    {0x9096ea6f3848984f, -794, -220},
    {0xd77485cb25823ac7, -768, -212},
    {0xa086cfcd97bf97f4, -741, -204},
    {0xef340a98172aace5, -715, -196},
    {0xb23867fb2a35b28e, -688, -188},
    {0x84c8d4dfd2c63f3b, -661, -180},
    {0xc5dd44271ad3cdba, -635, -172},
    {0x936b9fcebb25c996, -608, -164},
    {0xdbac6c247d62a584, -582, -156},
    {0xa3ab66580d5fdaf6, -555, -148},
    {0xf3e2f893dec3f126, -529, -140},
    {0xb5b5ada8aaff80b8, -502, -132},
    {0x87625f056c7c4a8b, -475, -124},
    {0xc9bcff6034c13053, -449, -116},
    {0x964e858c91ba2655, -422, -108},
    {0xdff9772470297ebd, -396, -100},
    {0xa6dfbd9fb8e5b88f, -369, -92},
    {0xf8a95fcf88747d94, -343, -84},
    {0xb94470938fa89bcf, -316, -76},
    {0x8a08f0f8bf0f156b, -289, -68},
    {0xcdb02555653131b6, -263, -60},
    {0x993fe2c6d07b7fac, -236, -52},
    {0xe45c10c42a2b3b06, -210, -44},
    {0xaa242499697392d3, -183, -36},
    {0xfd87b5f28300ca0e, -157, -28},
    {0xbce5086492111aeb, -130, -20},
    {0x8cbccc096f5088cc, -103, -12},
    {0xd1b71758e219652c, -77, -4},
    {0x9c40000000000000, -50, 4},
    {0xe8d4a51000000000, -24, 12},
    {0xad78ebc5ac620000, 3, 20},
    {0x813f3978f8940984, 30, 28},
    {0xc097ce7bc90715b3, 56, 36},
    {0x8f7e32ce7bea5c70, 83, 44},
    {0xd5d238a4abe98068, 109, 52},
    {0x9f4f2726179a2245, 136, 60},
    {0xed63a231d4c4fb27, 162, 68},
    {0xb0de65388cc8ada8, 189, 76},
    {0x83c7088e1aab65db, 216, 84},
    {0xc45d1df942711d9a, 242, 92},
    {0x924d692ca61be758, 269, 100},
    {0xda01ee641a708dea, 295, 108},
    {0xa26da3999aef774a, 322, 116},
    {0xf209787bb47d6b85, 348, 124},
    {0xb454e4a179dd1877, 375, 132},
    {0x865b86925b9bc5c2, 402, 140},
    {0xc83553c5c8965d3d, 428, 148},
    {0x952ab45cfa97a0b3, 455, 156},
    {0xde469fbd99a05fe3, 481, 164},
    {0xa59bc234db398c25, 508, 172},
    {0xf6c69a72a3989f5c, 534, 180},
    {0xb7dcbf5354e9bece, 561, 188},
    {0x88fcf317f22241e2, 588, 196},
    {0xcc20ce9bd35c78a5, 614, 204},
    {0x98165af37b2153df, 641, 212},
    {0xe2a0b5dc971f303a, 667, 220},
    {0xa8d9d1535ce3b396, 694, 228},
    {0xfb9b7cd9a4a7443c, 720, 236},
    {0xbb764c4ca7a44410, 747, 244},
    {0x8bab8eefb6409c1a, 774, 252},
    {0xd01fef10a657842c, 800, 260},
    {0x9b10a4e5e9913129, 827, 268},
    {0xe7109bfba19c0c9d, 853, 276},
    {0xac2820d9623bf429, 880, 284},
    {0x80444b5e7aa7cf85, 907, 292},
    {0xbf21e44003acdd2d, 933, 300},
    {0x8e679c2f5e44ff8f, 960, 308},
    {0xd433179d9c8cb841, 986, 316},
    {0x9e19db92b4e31ba9, 1013, 324},
    {0xeb96bf6ebadf77d9, 1039, 332},
};

namespace {

// The top of the products' exponent range [-60, -32] (Loitsch's gamma).
constexpr int GAMMA = -32;
constexpr int FIRST_E = -1087;
constexpr int E_SPAN = 1039 - FIRST_E;

inline CachedPower select(int e) noexcept {
  // Interpolates the table's exponents: the entry whose product with a value
  // of exponent e lands in [-60, GAMMA].
  const int idx = ((GAMMA - e - 64) - FIRST_E) * static_cast<int>(CACHED_POW10_LEN - 1) / E_SPAN;
  return CACHED_POW10[idx];
}

}  // namespace

CachedPower cached_power(std::int32_t e) noexcept { return select(e); }

}  // namespace kelp::num::imp::flt2dec::strategy::grisu

namespace kelp::num::imp::flt2dec::detail {

namespace {

using strategy::grisu::CachedPower;
using u128 = unsigned __int128;

struct Fp {
  std::uint64_t f;
  int e;
};

// The product's upper 64 bits, rounded.
inline Fp mul(Fp a, std::uint64_t cf, int ce) noexcept {
  const u128 p = static_cast<u128>(a.f) * cf;
  const std::uint64_t hi = static_cast<std::uint64_t>(p >> 64) + ((static_cast<std::uint64_t>(p) >> 63) & 1);
  return Fp{hi, a.e + ce + 64};
}

constexpr std::uint32_t POW10_32[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

// The largest power of ten not above x (x > 0) and its count of digits.
inline void biggest_pow10(std::uint32_t x, std::uint32_t& pow, int& digits) noexcept {
  // bit width * 1233 / 4096 ~ log10(2^width), then one correction.
  const int bits = 32 - __builtin_clz(x);
  int d = (bits * 1233) >> 12;
  if (d < 9 && x >= POW10_32[d + 1]) ++d;
  if (x < POW10_32[d]) --d;
  pow = POW10_32[d];
  digits = d + 1;
}

// Loitsch's round_weed: moves the last digit towards v while that stays
// inside the unsafe interval and comes closer, then checks that the result
// is certainly the nearest and certainly inside the safe interval.
bool round_weed(std::uint8_t* buf, std::size_t len, std::uint64_t distance_too_high_w, std::uint64_t unsafe_interval,
                std::uint64_t rest, std::uint64_t ten_kappa, std::uint64_t unit) noexcept {
  const std::uint64_t small_distance = distance_too_high_w - unit;
  const std::uint64_t big_distance = distance_too_high_w + unit;
  while (rest < small_distance && unsafe_interval - rest >= ten_kappa &&
         (rest + ten_kappa < small_distance || small_distance - rest >= rest + ten_kappa - small_distance)) {
    --buf[len - 1];
    rest += ten_kappa;
  }
  if (rest < big_distance && unsafe_interval - rest >= ten_kappa &&
      (rest + ten_kappa < big_distance || big_distance - rest > rest + ten_kappa - big_distance))
    return false;
  return 2 * unit <= rest && rest <= unsafe_interval - 4 * unit;
}

// The last kept digit of an exact-count result: the remainder `rest` (in
// units of 2^-e, below ten_kappa, the unit of the last digit) is known to
// within `unit`. Rounds when the answer is the same for every value in that
// range; false when the range reaches the halfway point.
bool round_counted(std::uint8_t* buf, std::size_t& len, std::size_t cap, int& exp, std::int16_t limit,
                   std::uint64_t rest, std::uint64_t ten_kappa, std::uint64_t unit) noexcept {
  if (unit >= ten_kappa || ten_kappa - unit <= unit) return false;
  // rest + unit < ten_kappa / 2: every candidate rounds down.
  if (ten_kappa - rest > rest && ten_kappa - 2 * rest > 2 * unit) return true;
  // rest - unit > ten_kappa / 2: every candidate rounds up.
  if (rest > unit && ten_kappa - (rest - unit) < rest - unit) {
    if (round_up(buf, len)) {
      ++exp;
      // Counting down to a limit, the carry brings one more digit in.
      if (len < cap && exp - limit > static_cast<int>(len)) buf[len++] = '0';
    }
    return true;
  }
  return false;
}

}  // namespace

bool grisu_shortest(const Decoded& d, std::uint8_t* buf, std::size_t cap, Digits& out) {
  KELP_ASSERT(d.mant > 0);
  KELP_ASSERT(d.minus > 0);
  KELP_ASSERT(d.plus > 0);
  KELP_ASSERT(d.mant + d.plus < (std::uint64_t{1} << 61));
  KELP_ASSERT(d.mant >= d.minus);
  KELP_ASSERT(cap >= MAX_SIG_DIGITS);

  const std::uint64_t upper = d.mant + d.plus;
  const int s = __builtin_clzll(upper);
  const Fp plus{upper << s, d.exp - s};
  const Fp minus{(d.mant - d.minus) << s, plus.e};
  const Fp v{d.mant << s, plus.e};

  const CachedPower c = strategy::grisu::cached_power(plus.e);
  const Fp w_plus = mul(plus, c.f, c.e);
  const Fp w_minus = mul(minus, c.f, c.e);
  const Fp w_v = mul(v, c.f, c.e);

  // Each product is within one unit of the exact one: widen the interval by
  // that much to get one that certainly holds the exact interval.
  const std::uint64_t too_high = w_plus.f + 1;
  const std::uint64_t too_low = w_minus.f - 1;
  std::uint64_t unsafe_interval = too_high - too_low;
  const int neg_e = -w_plus.e;
  const std::uint64_t one = std::uint64_t{1} << neg_e;
  const std::uint64_t mask = one - 1;

  std::uint32_t integrals = static_cast<std::uint32_t>(too_high >> neg_e);
  std::uint64_t fractionals = too_high & mask;
  std::uint32_t divisor;
  int kappa;
  biggest_pow10(integrals, divisor, kappa);
  const int exp = kappa - c.k;
  std::size_t len = 0;

  while (kappa > 0) {
    const std::uint32_t digit = integrals / divisor;
    buf[len++] = static_cast<std::uint8_t>('0' + digit);
    integrals %= divisor;
    --kappa;
    const std::uint64_t rest = (static_cast<std::uint64_t>(integrals) << neg_e) + fractionals;
    if (rest < unsafe_interval) {
      if (!round_weed(buf, len, too_high - w_v.f, unsafe_interval, rest, static_cast<std::uint64_t>(divisor) << neg_e,
                      1))
        return false;
      out = Digits{len, static_cast<std::int16_t>(exp)};
      return true;
    }
    divisor /= 10;
  }

  std::uint64_t unit = 1;
  for (;;) {
    if (len == cap) return false;
    fractionals *= 10;
    unit *= 10;
    unsafe_interval *= 10;
    buf[len++] = static_cast<std::uint8_t>('0' + (fractionals >> neg_e));
    fractionals &= mask;
    if (fractionals < unsafe_interval) {
      if (!round_weed(buf, len, (too_high - w_v.f) * unit, unsafe_interval, fractionals, one, unit)) return false;
      out = Digits{len, static_cast<std::int16_t>(exp)};
      return true;
    }
  }
}

bool grisu_exact(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit, Digits& out) {
  KELP_ASSERT(d.mant > 0);
  KELP_ASSERT(d.mant < (std::uint64_t{1} << 61));
  KELP_ASSERT(cap > 0);

  const int s = __builtin_clzll(d.mant);
  const Fp v{d.mant << s, d.exp - s};
  const CachedPower c = strategy::grisu::cached_power(v.e);
  const Fp w = mul(v, c.f, c.e);
  const int neg_e = -w.e;
  const std::uint64_t one = std::uint64_t{1} << neg_e;
  const std::uint64_t mask = one - 1;

  std::uint32_t integrals = static_cast<std::uint32_t>(w.f >> neg_e);
  std::uint64_t fractionals = w.f & mask;
  std::uint32_t divisor;
  int kappa;
  biggest_pow10(integrals, divisor, kappa);
  // w is within one unit of the exact product. When w - 1 has one digit
  // less, the exponent itself is in doubt.
  if (integrals == divisor && fractionals == 0) return false;
  int exp = kappa - c.k;
  if (exp <= limit) {
    // Below 10^(limit-1) the value rounds to nothing; at the limit itself
    // the halfway comparison is left to the exact fallback.
    if (exp < limit) {
      out = Digits{0, static_cast<std::int16_t>(exp)};
      return true;
    }
    return false;
  }
  std::size_t want = static_cast<std::size_t>(exp - limit);
  if (want > cap) want = cap;

  std::size_t len = 0;
  while (kappa > 0) {
    const std::uint32_t digit = integrals / divisor;
    buf[len++] = static_cast<std::uint8_t>('0' + digit);
    integrals %= divisor;
    --kappa;
    if (len == want) {
      const std::uint64_t rest = (static_cast<std::uint64_t>(integrals) << neg_e) + fractionals;
      if (!round_counted(buf, len, cap, exp, limit, rest, static_cast<std::uint64_t>(divisor) << neg_e, 1))
        return false;
      out = Digits{len, static_cast<std::int16_t>(exp)};
      return true;
    }
    divisor /= 10;
  }

  std::uint64_t unit = 1;
  while (len < want) {
    // The next digit would be uncertain.
    if (unit > mask / 10) return false;
    fractionals *= 10;
    unit *= 10;
    buf[len++] = static_cast<std::uint8_t>('0' + (fractionals >> neg_e));
    fractionals &= mask;
  }
  if (!round_counted(buf, len, cap, exp, limit, fractionals, one, unit)) return false;
  out = Digits{len, static_cast<std::int16_t>(exp)};
  return true;
}

bool exact_small(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit, Digits& out) {
  // The value is mant x 2^exp = integral + fraction / 2^shift.
  if (d.exp > 0 || d.exp < -60) return false;
  const int shift = -d.exp;
  const std::uint64_t integral = shift == 0 ? d.mant : d.mant >> shift;
  const std::uint64_t mask = shift == 0 ? 0 : (std::uint64_t{1} << shift) - 1;
  std::uint64_t fraction = d.mant & mask;

  // The integral part's digits, most significant first, then the fraction's
  // (each step multiplies a value below 2^60 by ten, so nothing is lost).
  std::uint8_t int_digits[20];
  int n_int = 0;
  for (std::uint64_t t = integral; t != 0; t /= 10) int_digits[n_int++] = static_cast<std::uint8_t>('0' + t % 10);
  int exp;
  if (n_int > 0) {
    exp = n_int;
  } else {
    // 0.000ddd: skip the leading zeros of the fraction.
    exp = 0;
    while (((fraction * 10) >> shift) == 0) {
      fraction *= 10;
      --exp;
    }
  }
  if (exp <= limit) {
    if (exp < limit) {
      out = Digits{0, static_cast<std::int16_t>(exp)};
      return true;
    }
    return false;
  }
  std::size_t want = static_cast<std::size_t>(exp - limit);
  if (want > cap) want = cap;

  std::size_t len = 0;
  // The digits of the integral part that are dropped make the remainder.
  int i = n_int;
  while (i > 0 && len < want) buf[len++] = int_digits[--i];
  bool above_half, at_half;
  if (i > 0) {
    // Cut inside the integral part: the first dropped digit and the rest.
    const std::uint8_t first = int_digits[--i];
    bool rest_nonzero = fraction != 0;
    while (i > 0) rest_nonzero |= int_digits[--i] != '0';
    above_half = first > '5' || (first == '5' && rest_nonzero);
    at_half = first == '5' && !rest_nonzero;
  } else {
    while (len < want) {
      if (fraction == 0) {
        // Every further digit is zero.
        while (len < want) buf[len++] = '0';
        break;
      }
      fraction *= 10;
      buf[len++] = static_cast<std::uint8_t>('0' + (fraction >> shift));
      fraction &= mask;
    }
    const std::uint64_t half = shift == 0 ? 0 : std::uint64_t{1} << (shift - 1);
    above_half = shift != 0 && fraction > half;
    at_half = shift != 0 && fraction == half;
  }
  if (above_half || (at_half && ((buf[len - 1] - '0') & 1) != 0)) {
    if (round_up(buf, len)) {
      ++exp;
      if (len < cap && exp - limit > static_cast<int>(len)) buf[len++] = '0';
    }
  }
  out = Digits{len, static_cast<std::int16_t>(exp)};
  return true;
}

}  // namespace kelp::num::imp::flt2dec::detail

namespace kelp::num::imp::flt2dec::strategy::grisu {

Option<Digits> format_shortest_opt(const Decoded& d, std::span<std::uint8_t> buf) {
  Digits r;
  if (detail::grisu_shortest(d, buf.data(), buf.size(), r)) return r;
  return None;
}

Digits format_shortest(const Decoded& d, std::span<std::uint8_t> buf) {
  Digits r;
  if (detail::grisu_shortest(d, buf.data(), buf.size(), r)) return r;
  return detail::dragon_shortest(d, buf.data(), buf.size());
}

Option<Digits> format_exact_opt(const Decoded& d, std::span<std::uint8_t> buf, std::int16_t limit) {
  Digits r;
  if (detail::grisu_exact(d, buf.data(), buf.size(), limit, r)) return r;
  return None;
}

Digits format_exact(const Decoded& d, std::span<std::uint8_t> buf, std::int16_t limit) {
  Digits r;
  if (detail::grisu_exact(d, buf.data(), buf.size(), limit, r)) return r;
  return detail::dragon_exact(d, buf.data(), buf.size(), limit);
}

}  // namespace kelp::num::imp::flt2dec::strategy::grisu
