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
// written straight into one buffer, without parts (what the parts would
// hold, in the same order).

// Runs of '0': short ones with one fixed-size store, so that the common
// case makes no library call.
inline std::uint8_t* put_zeros(std::uint8_t* p, std::size_t n) noexcept {
  if (n <= 16) {
    std::memset(p, '0', 16);
  } else {
    std::memset(p, '0', n);
  }
  return p + n;
}

// Drops the trailing zeros of the digits that end at `end` and start after
// `floor`.
inline std::uint8_t* strip_zeros(std::uint8_t* end, const std::uint8_t* floor) noexcept {
  while (end - 1 > floor && end[-1] == '0') --end;
  return end;
}

// The digits are written zero-padded at a fixed place in the buffer, and
// the text is built around them: the sign, "0." and leading zeros before,
// the point by moving the integral digits back by one, zeros after.
Result direct_decimal(Formatter& f, bool negative, bool sign_plus, std::size_t min_frac, const flt2dec::detail::Decimal& r) {
  // Before the digits at most a sign, "0." and 323 zeros; after them at
  // most 292 zeros, ".0" and the slack of put_zeros.
  std::uint8_t out[680];
  std::uint8_t* const digits_at = out + 340;
  const int n = static_cast<int>(num::digits::dec_digit_count(r.f));
  std::uint8_t* const start = flt2dec::detail::write_digits_padded(r.f, digits_at, static_cast<std::size_t>(n));
  // The value is 0.d1...dn x 10^x.
  const int x = r.e + n;
  std::uint8_t* begin;
  std::uint8_t* end;
  if (x <= 0) {
    const std::size_t zeros = static_cast<std::size_t>(-x);
    // The smallest subnormal is 4.9e-324, so at most 323 zeros: said so that
    // GCC's bounds warning under the sanitizers sees the range.
    if (zeros > 330) __builtin_unreachable();
    begin = start - zeros - 2;
    begin[0] = '0';
    begin[1] = '.';
    std::memset(begin + 2, '0', zeros);
    // min_frac (0 or 1) is met by the digits.
    end = strip_zeros(start + n, start);
  } else if (x < n) {
    begin = start - 1;
    for (int i = 0; i < x; ++i) begin[i] = start[i];
    begin[x] = '.';
    end = strip_zeros(start + n, begin + x);
    if (end == begin + x + 1) {
      // Only zeros after the point: an integral value.
      if (min_frac == 0) --end;
      else *end++ = '0';
    }
  } else {
    begin = start;
    end = put_zeros(start + n, static_cast<std::size_t>(x - n));
    if (min_frac > 0) {
      *end++ = '.';
      *end++ = '0';
    }
  }
  if (negative) *--begin = '-';
  else if (sign_plus) *--begin = '+';
  return f.write_str(
      Str::from_utf8_unchecked(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)));
}

Result direct_exponential(Formatter& f, bool negative, bool sign_plus, bool upper, const flt2dec::detail::Decimal& r) {
  std::uint8_t out[48];
  const std::size_t n = num::digits::dec_digit_count(r.f);
  std::uint8_t* const start = flt2dec::detail::write_digits_padded(r.f, out + 4, n);
  int e = r.e + static_cast<int>(n) - 1;
  // d.ddd: the first digit moves back over the point's place.
  std::uint8_t* begin = start - 1;
  begin[0] = start[0];
  start[0] = '.';
  std::uint8_t* p = strip_zeros(start + n, start);
  if (p == start + 1) p = start;
  *p++ = upper ? 'E' : 'e';
  if (e < 0) {
    *p++ = '-';
    e = -e;
  }
  if (e >= 100) {
    *p++ = static_cast<std::uint8_t>('0' + e / 100);
    e %= 100;
    *p++ = static_cast<std::uint8_t>('0' + e / 10);
    *p++ = static_cast<std::uint8_t>('0' + e % 10);
  } else if (e >= 10) {
    *p++ = static_cast<std::uint8_t>('0' + e / 10);
    *p++ = static_cast<std::uint8_t>('0' + e % 10);
  } else {
    *p++ = static_cast<std::uint8_t>('0' + e);
  }
  if (negative) *--begin = '-';
  else if (sign_plus) *--begin = '+';
  return f.write_str(
      Str::from_utf8_unchecked(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin)));
}

Result decimal_shortest(Formatter& f, bool sign_plus, std::size_t min_frac, const DecodedFloat& v, bool narrow) {
  if (v.full.kind == flt2dec::FloatClass::Finite && f.options().width_field() == 0) [[likely]]
    return direct_decimal(f, v.negative, sign_plus, min_frac,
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
    return direct_exponential(f, v.negative, sign_plus, upper,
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
    return direct_decimal(f, negative, f.sign_plus(), 0, r);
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
    if (exponential) return direct_exponential(f, negative, f.sign_plus(), false, r);
    return direct_decimal(f, negative, f.sign_plus(), 1, r);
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
    return direct_exponential(f, (bits >> (Bits - 1)) != 0, f.sign_plus(), false, r);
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
    return direct_exponential(f, (bits >> (Bits - 1)) != 0, f.sign_plus(), true, r);
  const DecodedFloat v = FloatBits<Bits>::decode(bits);
  if (f.options().flags() & flags::PRECISION)
    return exponential_exact(f, f.sign_plus(), f.options().precision_field(), true, v);
  return exponential_shortest(f, f.sign_plus(), true, v, Bits < 64);
}

template struct FloatRender<16>;
template struct FloatRender<32>;
template struct FloatRender<64>;

}  // namespace float_detail

}  // namespace kelp::fmt
