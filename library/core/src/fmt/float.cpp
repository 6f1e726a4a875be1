// Rendering of 16-, 32- and 64-bit floats: Display, Debug, LowerExp and
// UpperExp over the digit generators of num/flt2dec.
#include <kelp/fmt/float.hpp>
#include <kelp/num/flt2dec.hpp>

#include <cstring>

#include "../num/digits.hpp"
#include "../num/flt2dec/impl.hpp"
#include "../num/flt2dec/schubfach.hpp"

namespace kelp::fmt {

namespace {

namespace flt2dec = num::imp::flt2dec;
using flt2dec::DecodedFloat;
using num::imp::fmt::Formatted;
using num::imp::fmt::Part;

template <int Bits> struct FloatBits;
template <> struct FloatBits<16> {
  using U = std::uint16_t;
  static DecodedFloat decode(U b) noexcept { return flt2dec::detail::decode_bits<16, 10, 15>(b); }
  // 1e-4 rounded to the type; 1e16 is beyond its range, so only infinity
  // reaches the upper threshold.
  static constexpr U EXP_LOW = 0x068e;
  static constexpr U EXP_HIGH = 0x7c00;
  static constexpr U INF = 0x7c00;
};
template <> struct FloatBits<32> {
  using U = std::uint32_t;
  static DecodedFloat decode(U b) noexcept { return flt2dec::detail::decode_bits<32, 23, 127>(b); }
  static constexpr U EXP_LOW = 0x38d1b717;   // 9.999999747378752e-5
  static constexpr U EXP_HIGH = 0x5a0e1bca;  // 1.0000000272564224e16
  static constexpr U INF = 0x7f800000;
};
template <> struct FloatBits<64> {
  using U = std::uint64_t;
  static DecodedFloat decode(U b) noexcept { return flt2dec::detail::decode_bits<64, 52, 1023>(b); }
  static constexpr U EXP_LOW = 0x3f1a36e2eb1c432d;
  static constexpr U EXP_HIGH = 0x4341c37937e08000;
  static constexpr U INF = 0x7ff0000000000000;
};

// The shortest decimal of a finite non-zero value straight from its bits
// (the decoder's rules: a power of two has the closer lower neighbour, a
// subnormal's ends belong to it); false for zero, infinity and NaN.
template <int Bits, class U>
[[gnu::always_inline]] inline bool shortest_from_bits(U bits, flt2dec::detail::Decimal& r) noexcept {
  constexpr unsigned M = Bits == 64 ? 52 : Bits == 32 ? 23 : 10;
  constexpr int B = Bits == 64 ? 1023 : Bits == 32 ? 127 : 15;
  constexpr unsigned E_MASK = (1u << (Bits - 1 - M)) - 1;
  const std::uint64_t frac = static_cast<std::uint64_t>(bits) & ((std::uint64_t{1} << M) - 1);
  const unsigned ef = static_cast<unsigned>(bits >> M) & E_MASK;
  if (ef == E_MASK || (ef == 0 && frac == 0)) return false;
  if (ef == 0) {
    r = flt2dec::detail::schubfach_cq<(Bits < 64)>(frac, 1 - B - static_cast<int>(M), false, true);
  } else {
    r = flt2dec::detail::schubfach_cq<(Bits < 64)>(frac | (std::uint64_t{1} << M),
                                                 static_cast<int>(ef) - B - static_cast<int>(M), frac == 0,
                                                 (frac & 1) == 0);
  }
  return true;
}

template <int Bits>
inline typename FloatBits<Bits>::U load_bits(const void* value) noexcept {
  typename FloatBits<Bits>::U b;
  std::memcpy(&b, value, sizeof b);
  return b;
}

inline DecodedFloat decode_value(double v) noexcept {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return FloatBits<64>::decode(b);
}
inline DecodedFloat decode_value(float v) noexcept {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return FloatBits<32>::decode(b);
}
inline DecodedFloat decode_value(flt2dec::F16Bits v) noexcept { return FloatBits<16>::decode(v.bits); }

// Without a width there is nothing to pad: the parts go out in one write
// when they are short (every shortest form of a 64-bit value is).
Result emit(Formatter& f, const Formatted& formatted) {
  if (f.options().width_field() != 0) return f.pad_formatted_parts(formatted);
  std::uint8_t out[400];
  std::size_t n = 0;
  const Str sign = formatted.sign();
  std::memcpy(out, sign.data(), sign.len());
  n += sign.len();
  for (const Part& p : formatted.parts()) {
    switch (p.kind()) {
      case Part::Kind::Bytes: {
        const std::size_t len = p.bytes().size();
        if (len > sizeof out - n) return f.write_formatted_parts(formatted);
        std::memcpy(out + n, p.bytes().data(), len);
        n += len;
        break;
      }
      case Part::Kind::Zeros: {
        const std::size_t len = p.zeros();
        if (len > sizeof out - n) return f.write_formatted_parts(formatted);
        std::memset(out + n, '0', len);
        n += len;
        break;
      }
      case Part::Kind::Number: {
        if (sizeof out - n < 5) return f.write_formatted_parts(formatted);
        std::uint16_t v = p.number();
        std::uint8_t tmp[5];
        std::size_t t = 0;
        do {
          tmp[t++] = static_cast<std::uint8_t>('0' + v % 10);
          v = static_cast<std::uint16_t>(v / 10);
        } while (v != 0);
        while (t > 0) out[n++] = tmp[--t];
        break;
      }
    }
  }
  return f.write_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(out), n));
}

// The shortest forms of a finite non-zero value without a width: the text
// written left to right straight into the sink's exposed room when it has
// enough, else into a buffer that goes out in one write (what the parts
// would hold, in the same order).

// Runs of '0': short ones with one fixed-size store, so that the common
// case makes no library call (16 bytes may be written whatever n is).
KELP_ALWAYS_INLINE std::uint8_t* put_zeros(std::uint8_t* p, std::size_t n) noexcept {
  if (n <= 16) {
    std::memset(p, '0', 16);
  } else {
    std::memset(p, '0', n);
  }
  return p + n;
}

// The n digits of f (not 0, below 10^17) at p, followed by zeros: f scaled
// to 9 digits (when below 10^9) or 17 and written whole, eight at a time,
// so that no count decides where the digits start. Writes 9 or 17 bytes.
KELP_ALWAYS_INLINE void put_scaled(std::uint8_t* p, std::uint64_t f, unsigned n) noexcept {
  if (f < 1'000'000'000) {
    const std::uint32_t v = static_cast<std::uint32_t>(f * num::digits::POW10.v[9 - n]);
    p[0] = static_cast<std::uint8_t>('0' + v / 100'000'000);
    flt2dec::detail::write_eight(v % 100'000'000, p + 1);
    return;
  }
  const std::uint64_t v = f * num::digits::POW10.v[17 - n];
  const std::uint64_t rest = v % 10'000'000'000'000'000;
  p[0] = static_cast<std::uint8_t>('0' + v / 10'000'000'000'000'000);
  flt2dec::detail::write_eight(static_cast<std::uint32_t>(rest / 100'000'000), p + 1);
  flt2dec::detail::write_eight(static_cast<std::uint32_t>(rest % 100'000'000), p + 9);
}

// Drops the '0's before `end`; the byte before the first digit kept is
// never '0' (a first digit, or the point).
KELP_ALWAYS_INLINE std::uint8_t* strip_zeros(std::uint8_t* end) noexcept {
  while (end[-1] == '0') --end;
  return end;
}

KELP_ALWAYS_INLINE std::uint8_t* put_sign(std::uint8_t* p, bool negative, bool sign_plus) noexcept {
  if (negative) *p++ = '-';
  else if (sign_plus) *p++ = '+';
  return p;
}

// The bytes the writers below may touch: for d.ddd e x a sign, 17 digits
// and the point, "e-" and three digits; for a decimal with the point at x
// (the value is 0.d1...dn x 10^x) a sign, "0." or ".0", 17 digits, the
// 16-byte store of put_zeros and |x| zeros.
inline constexpr std::size_t EXP_ROOM = 32;
KELP_ALWAYS_INLINE std::size_t decimal_room(int x) noexcept {
  return 36 + static_cast<std::size_t>(x < 0 ? -x : x);
}
// Enough for every decimal_room (|x| is at most 324).
inline constexpr std::size_t DECIMAL_ROOM_MAX = 400;

// d.ddd e x at `out`; returns the length.
KELP_ALWAYS_INLINE std::size_t put_exponential(std::uint8_t* out, bool negative, bool sign_plus, bool upper,
                                               const flt2dec::detail::Decimal& r, unsigned n) noexcept {
  std::uint8_t* p = put_sign(out, negative, sign_plus);
  // The digits one place on; the first moves back over the point's place.
  put_scaled(p + 1, r.f, n);
  p[0] = p[1];
  p[1] = '.';
  std::uint8_t* end = strip_zeros(p + 1 + n);
  if (end == p + 2) end = p + 1;
  *end++ = upper ? 'E' : 'e';
  int e = r.e + static_cast<int>(n) - 1;
  if (e < 0) {
    *end++ = '-';
    e = -e;
  }
  if (e >= 100) {
    *end++ = static_cast<std::uint8_t>('0' + e / 100);
    num::digits::put_pair(end, static_cast<unsigned>(e % 100));
    end += 2;
  } else if (e >= 10) {
    num::digits::put_pair(end, static_cast<unsigned>(e));
    end += 2;
  } else {
    *end++ = static_cast<std::uint8_t>('0' + e);
  }
  return static_cast<std::size_t>(end - out);
}

// The decimal form with at least `min_frac` (0 or 1) fraction digits at
// `out`, the point at x; returns the length.
KELP_ALWAYS_INLINE std::size_t put_decimal(std::uint8_t* out, bool negative, bool sign_plus, std::size_t min_frac,
                                           const flt2dec::detail::Decimal& r, unsigned n, int x) noexcept {
  std::uint8_t* p = put_sign(out, negative, sign_plus);
  std::uint8_t* end;
  if (x <= 0) {
    // 0.000ddd; min_frac is met by the digits.
    p[0] = '0';
    p[1] = '.';
    std::uint8_t* const digits_at = put_zeros(p + 2, static_cast<unsigned>(-x));
    put_scaled(digits_at, r.f, n);
    end = strip_zeros(digits_at + n);
  } else if (x < static_cast<int>(n)) {
    // ddd.ddd: the integral digits move back by one over the point's place.
    put_scaled(p + 1, r.f, n);
    for (int i = 0; i < x; ++i) p[i] = p[i + 1];
    p[x] = '.';
    end = strip_zeros(p + 1 + n);
    if (end == p + x + 1) {
      // Only zeros after the point: an integral value.
      if (min_frac == 0) --end;
      else *end++ = '0';
    }
  } else {
    // ddd000: put_scaled leaves zeros after the digits, put_zeros the rest.
    put_scaled(p, r.f, n);
    end = put_zeros(p + n, static_cast<unsigned>(x - static_cast<int>(n)));
    if (min_frac > 0) {
      *end++ = '.';
      *end++ = '0';
    }
  }
  return static_cast<std::size_t>(end - out);
}

// The text through put_str, for a sink without the room for it.
[[gnu::noinline]] Result decimal_apart(Write& sink, bool negative, bool sign_plus, std::size_t min_frac,
                                       flt2dec::detail::Decimal r, unsigned n, int x) {
  std::uint8_t out[DECIMAL_ROOM_MAX];
  const std::size_t len = put_decimal(out, negative, sign_plus, min_frac, r, n, x);
  return detail::put_str(sink, Str::from_utf8_unchecked(reinterpret_cast<const char*>(out), len));
}
[[gnu::noinline]] Result exponential_apart(Write& sink, bool negative, bool sign_plus, bool upper,
                                           flt2dec::detail::Decimal r, unsigned n) {
  std::uint8_t out[EXP_ROOM];
  const std::size_t len = put_exponential(out, negative, sign_plus, upper, r, n);
  return detail::put_str(sink, Str::from_utf8_unchecked(reinterpret_cast<const char*>(out), len));
}

KELP_ALWAYS_INLINE Result direct_decimal(Write& sink, bool negative, bool sign_plus, std::size_t min_frac,
                                         const flt2dec::detail::Decimal& r) {
  const unsigned n = num::digits::dec_digit_count(r.f);
  const int x = r.e + static_cast<int>(n);
  if (std::uint8_t* at = detail::room_for(sink, decimal_room(x))) [[likely]] {
    detail::commit_room(sink, put_decimal(at, negative, sign_plus, min_frac, r, n, x));
    return Result::ok();
  }
  return decimal_apart(sink, negative, sign_plus, min_frac, r, n, x);
}

KELP_ALWAYS_INLINE Result direct_exponential(Write& sink, bool negative, bool sign_plus, bool upper,
                                             const flt2dec::detail::Decimal& r) {
  const unsigned n = num::digits::dec_digit_count(r.f);
  if (std::uint8_t* at = detail::room_for(sink, EXP_ROOM)) [[likely]] {
    detail::commit_room(sink, put_exponential(at, negative, sign_plus, upper, r, n));
    return Result::ok();
  }
  return exponential_apart(sink, negative, sign_plus, upper, r, n);
}

Result decimal_shortest(Formatter& f, bool sign_plus, std::size_t min_frac, const DecodedFloat& v, bool narrow) {
  if (v.full.kind == flt2dec::FloatClass::Finite && f.options().width_field() == 0) [[likely]]
    return direct_decimal(f.sink(), v.negative, sign_plus, min_frac,
                          narrow ? flt2dec::detail::schubfach_narrow(v.full.finite)
                                 : flt2dec::detail::schubfach(v.full.finite));
  std::uint8_t buf[flt2dec::MAX_SIG_DIGITS];
  Part parts[4];
  return emit(f, flt2dec::detail::shortest_str(v, sign_plus, min_frac, buf, parts));
}

Result decimal_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, const DecodedFloat& v) {
  std::uint8_t buf[flt2dec::MAX_EXACT_DIGITS];
  Part parts[4];
  return emit(f, flt2dec::detail::exact_fixed_str(v, sign_plus, frac_digits, buf, sizeof buf, parts));
}

Result exponential_shortest(Formatter& f, bool sign_plus, bool upper, const DecodedFloat& v, bool narrow) {
  if (v.full.kind == flt2dec::FloatClass::Finite && f.options().width_field() == 0) [[likely]]
    return direct_exponential(f.sink(), v.negative, sign_plus, upper,
                              narrow ? flt2dec::detail::schubfach_narrow(v.full.finite)
                                     : flt2dec::detail::schubfach(v.full.finite));
  std::uint8_t buf[flt2dec::MAX_SIG_DIGITS];
  Part parts[6];
  return emit(f, flt2dec::detail::shortest_exp_str(v, sign_plus, upper, buf, parts));
}

Result exponential_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, bool upper, const DecodedFloat& v) {
  std::uint8_t buf[flt2dec::MAX_EXACT_DIGITS];
  Part parts[6];
  return emit(f, flt2dec::detail::exact_exp_str(v, sign_plus, frac_digits + 1, upper, buf, sizeof buf, parts));
}

}  // namespace

namespace float_ {

#define KELP_FLOAT_FORMS(T)                                                                                   \
  Result float_to_decimal_common_shortest(Formatter& f, bool sign_plus, std::size_t min_frac_digits, T v) {     \
    return decimal_shortest(f, sign_plus, min_frac_digits, decode_value(v), sizeof(T) < 8);                                  \
  }                                                                                                           \
  Result float_to_decimal_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, T v) {            \
    return decimal_exact(f, sign_plus, frac_digits, decode_value(v));                                         \
  }                                                                                                           \
  Result float_to_exponential_common_shortest(Formatter& f, bool sign_plus, bool upper, T v) {                  \
    return exponential_shortest(f, sign_plus, upper, decode_value(v), sizeof(T) < 8);                                        \
  }                                                                                                           \
  Result float_to_exponential_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, bool upper,   \
                                           T v) {                                                             \
    return exponential_exact(f, sign_plus, frac_digits, upper, decode_value(v));                              \
  }

KELP_FLOAT_FORMS(double)
KELP_FLOAT_FORMS(float)
KELP_FLOAT_FORMS(F16Bits)
#undef KELP_FLOAT_FORMS

}  // namespace float_

namespace float_detail {

// No precision and no width: the shortest text straight from the bits.
inline bool plain(const Formatter& f) noexcept {
  return (f.options().flags() & flags::PRECISION) == 0 && f.options().width_field() == 0;
}

template <int Bits>
Result FloatRender<Bits>::display(const void* value, Formatter& f) {
  using U = typename FloatBits<Bits>::U;
  const U bits = load_bits<Bits>(value);
  const bool negative = (bits >> (Bits - 1)) != 0;
  flt2dec::detail::Decimal r;
  if (plain(f) && shortest_from_bits<Bits>(bits, r)) [[likely]]
    return direct_decimal(f.sink(), negative, f.sign_plus(), 0, r);
  const DecodedFloat v = FloatBits<Bits>::decode(bits);
  if (f.options().flags() & flags::PRECISION) return decimal_exact(f, f.sign_plus(), f.options().precision_field(), v);
  return decimal_shortest(f, f.sign_plus(), 0, v, Bits < 64);
}

template <int Bits>
Result FloatRender<Bits>::debug(const void* value, Formatter& f) {
  using U = typename FloatBits<Bits>::U;
  const U bits = load_bits<Bits>(value);
  // Compared by magnitude bits, whose order is the values' order; NaN fails
  // both comparisons.
  const U abs = static_cast<U>(bits & ~(U{1} << (Bits - 1)));
  const bool exponential =
      abs != 0 && abs <= FloatBits<Bits>::INF && (abs < FloatBits<Bits>::EXP_LOW || abs >= FloatBits<Bits>::EXP_HIGH);
  const bool negative = abs != bits;
  flt2dec::detail::Decimal r;
  if (plain(f) && shortest_from_bits<Bits>(bits, r)) [[likely]] {
    if (exponential) return direct_exponential(f.sink(), negative, f.sign_plus(), false, r);
    return direct_decimal(f.sink(), negative, f.sign_plus(), 1, r);
  }
  const DecodedFloat v = FloatBits<Bits>::decode(bits);
  if (f.options().flags() & flags::PRECISION) return decimal_exact(f, f.sign_plus(), f.options().precision_field(), v);
  if (exponential) return exponential_shortest(f, f.sign_plus(), false, v, Bits < 64);
  return decimal_shortest(f, f.sign_plus(), 1, v, Bits < 64);
}

template <int Bits>
Result FloatRender<Bits>::lower_exp(const void* value, Formatter& f) {
  using U = typename FloatBits<Bits>::U;
  const U bits = load_bits<Bits>(value);
  flt2dec::detail::Decimal r;
  if (plain(f) && shortest_from_bits<Bits>(bits, r)) [[likely]]
    return direct_exponential(f.sink(), (bits >> (Bits - 1)) != 0, f.sign_plus(), false, r);
  const DecodedFloat v = FloatBits<Bits>::decode(bits);
  if (f.options().flags() & flags::PRECISION)
    return exponential_exact(f, f.sign_plus(), f.options().precision_field(), false, v);
  return exponential_shortest(f, f.sign_plus(), false, v, Bits < 64);
}

template <int Bits>
Result FloatRender<Bits>::upper_exp(const void* value, Formatter& f) {
  using U = typename FloatBits<Bits>::U;
  const U bits = load_bits<Bits>(value);
  flt2dec::detail::Decimal r;
  if (plain(f) && shortest_from_bits<Bits>(bits, r)) [[likely]]
    return direct_exponential(f.sink(), (bits >> (Bits - 1)) != 0, f.sign_plus(), true, r);
  const DecodedFloat v = FloatBits<Bits>::decode(bits);
  if (f.options().flags() & flags::PRECISION)
    return exponential_exact(f, f.sign_plus(), f.options().precision_field(), true, v);
  return exponential_shortest(f, f.sign_plus(), true, v, Bits < 64);
}

template struct FloatRender<16>;
template struct FloatRender<32>;
template struct FloatRender<64>;

// Default options: no sign flag, no width, no precision. Zero, infinity
// and NaN take the renderers' way.
template <int Bits>
Result FloatPlain<Bits>::display(Write& sink, std::uint64_t value_bits) {
  using U = typename FloatBits<Bits>::U;
  const U bits = static_cast<U>(value_bits);
  flt2dec::detail::Decimal r;
  if (shortest_from_bits<Bits>(bits, r)) [[likely]]
    return direct_decimal(sink, (bits >> (Bits - 1)) != 0, false, 0, r);
  Formatter f(sink, FormattingOptions());
  return FloatRender<Bits>::display(&bits, f);
}

template <int Bits>
Result FloatPlain<Bits>::debug(Write& sink, std::uint64_t value_bits) {
  using U = typename FloatBits<Bits>::U;
  const U bits = static_cast<U>(value_bits);
  flt2dec::detail::Decimal r;
  if (shortest_from_bits<Bits>(bits, r)) [[likely]] {
    const U abs = static_cast<U>(bits & ~(U{1} << (Bits - 1)));
    const bool negative = abs != bits;
    if (abs < FloatBits<Bits>::EXP_LOW || abs >= FloatBits<Bits>::EXP_HIGH)
      return direct_exponential(sink, negative, false, false, r);
    return direct_decimal(sink, negative, false, 1, r);
  }
  Formatter f(sink, FormattingOptions());
  return FloatRender<Bits>::debug(&bits, f);
}

template <int Bits>
Result FloatPlain<Bits>::lower_exp(Write& sink, std::uint64_t value_bits) {
  using U = typename FloatBits<Bits>::U;
  const U bits = static_cast<U>(value_bits);
  flt2dec::detail::Decimal r;
  if (shortest_from_bits<Bits>(bits, r)) [[likely]]
    return direct_exponential(sink, (bits >> (Bits - 1)) != 0, false, false, r);
  Formatter f(sink, FormattingOptions());
  return FloatRender<Bits>::lower_exp(&bits, f);
}

template <int Bits>
Result FloatPlain<Bits>::upper_exp(Write& sink, std::uint64_t value_bits) {
  using U = typename FloatBits<Bits>::U;
  const U bits = static_cast<U>(value_bits);
  flt2dec::detail::Decimal r;
  if (shortest_from_bits<Bits>(bits, r)) [[likely]]
    return direct_exponential(sink, (bits >> (Bits - 1)) != 0, false, true, r);
  Formatter f(sink, FormattingOptions());
  return FloatRender<Bits>::upper_exp(&bits, f);
}

template struct FloatPlain<16>;
template struct FloatPlain<32>;
template struct FloatPlain<64>;

}  // namespace float_detail

}  // namespace kelp::fmt
