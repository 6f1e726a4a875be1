// Assembling digits into formatted parts, and the choice of generator.
#include <kelp/num/flt2dec.hpp>
#include <kelp/panicking.hpp>

#include "impl.hpp"

namespace kelp::num::imp::flt2dec::detail {

namespace {

// Turns a decoded floating-point value into a sign and a short list of parts (literal text,
// digits, runs of zeros, an exponent number) that together spell it. The formatters settle the
// sign first, answer NaN, infinity and zero without generating digits, and pass finite values to a
// generator that fills buf. The result is digits d1d2... with an exponent exp, meaning 0.d1d2... x
// 10^exp, which dec_str or exp_str lays out around the point. Padding is described by zero parts
// and not written to buf. The public functions at the end check the caller's spans, then forward
// raw pointers to the detail versions, which rely on those checks.
inline std::span<const std::uint8_t> bytes_of(const char* s, std::size_t n) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(s), n};
}

}  // namespace

// The generator takes no capacity, so cap is dropped here and buf must already have room for
// MAX_SIG_DIGITS digits; the public wrappers assert that.
Digits shortest(const Decoded& d, std::uint8_t* buf, std::size_t cap) {
  (void)cap;
  return schubfach_shortest(d, buf);
}

// Tries the cheap generators first. Each returns false when it cannot settle the result, and r is
// meaningful only after true. A failed attempt may leave digits in buf, which is harmless because
// the next generator starts again at buf[0]. dragon_exact has no failure result and ends the
// chain.
Digits exact(const Decoded& d, std::uint8_t* buf, std::size_t cap, std::int16_t limit) {
  Digits r;
  if (exact_small(d, buf, cap, limit, r)) return r;
  if (grisu_exact(d, buf, cap, limit, r)) return r;
  return dragon_exact(d, buf, cap, limit);
}

// NaN is tested before the sign bit, so it prints without a sign even when negative or when a plus
// is asked for. Zero gets no such exception: negative zero keeps its minus.
Str sign_of(bool sign_plus, FloatClass kind, bool negative) noexcept {
  if (kind == FloatClass::Nan) return Str("");
  if (negative) return Str("-");
  return sign_plus ? Str("+") : Str("");
}

// Upper bound on the significant digits of mant x 2^exp, where exp is the binary exponent. A
// 64-bit mant has at most 20 digits; each positive power of two adds about 0.301 digits (5/16 is
// just above) and each negative one about 0.699 (12/16 is above). For exp = -1075 this gives 21 +
// (12900 >> 4) = 827.
std::size_t max_buf_len(std::int16_t exp) noexcept {
  return 21 + (static_cast<std::size_t>((exp < 0 ? -12 : 5) * static_cast<std::int32_t>(exp)) >> 4);
}

// Lays out 0.digits x 10^exp without an exponent. frac_digits is a minimum: missing places are
// padded with zeros, but surplus digits are not cut, so rounding must happen beforehand. The
// returned span points into parts, which needs room for four entries.
std::span<const Part> dec_str(std::span<const std::uint8_t> digits, std::int16_t exp, std::size_t frac_digits,
                              Part* parts) {
  KELP_ASSERT(!digits.empty());
  KELP_ASSERT(digits[0] > '0');
  const std::size_t n = digits.size();
  if (exp <= 0) {
    // 0.[zeros]digits[zeros]
    const std::size_t minus_exp = static_cast<std::size_t>(-static_cast<std::int32_t>(exp));
    parts[0] = Part::Bytes(bytes_of("0.", 2));
    parts[1] = Part::Zeros(minus_exp);
    parts[2] = Part::Bytes(digits);
    // Two comparisons keep the unsigned subtraction from wrapping. Digits 1234 with exp = -2 and
    // frac_digits = 8 give 8 - 4 - 2 = 2 trailing zeros: 0.00123400.
    if (frac_digits > n && frac_digits - n > minus_exp) {
      parts[3] = Part::Zeros(frac_digits - n - minus_exp);
      return {parts, 4};
    }
    return {parts, 3};
  }
  const std::size_t e = static_cast<std::size_t>(exp);
  // The point falls inside the digits: 1234 with exp = 2 is 12.34, and frac_digits = 3 adds one
  // zero.
  if (e < n) {
    parts[0] = Part::Bytes(digits.first(e));
    parts[1] = Part::Bytes(bytes_of(".", 1));
    parts[2] = Part::Bytes(digits.subspan(e));
    if (frac_digits > n - e) {
      parts[3] = Part::Zeros(frac_digits - (n - e));
      return {parts, 4};
    }
    return {parts, 3};
  }
  // An integer: 12 with exp = 4 becomes 12 and two zeros. When e equals n the zero run is simply
  // empty.
  parts[0] = Part::Bytes(digits);
  parts[1] = Part::Zeros(e - n);
  if (frac_digits > 0) {
    parts[2] = Part::Bytes(bytes_of(".", 1));
    parts[3] = Part::Zeros(frac_digits);
    return {parts, 4};
  }
  return {parts, 2};
}

// Scientific layout with one digit before the point, using at most six parts. Here too frac_digits
// only pads: 1234 with exp = 3 and frac_digits = 5 gives 1.23400e2.
std::span<const Part> exp_str(std::span<const std::uint8_t> digits, std::int16_t exp, std::size_t frac_digits,
                              bool upper, Part* parts) {
  KELP_ASSERT(!digits.empty());
  KELP_ASSERT(digits[0] > '0');
  const std::size_t n = digits.size();
  std::size_t i = 0;
  parts[i++] = Part::Bytes(digits.first(1));
  if (n > 1 || frac_digits > 0) {
    parts[i++] = Part::Bytes(bytes_of(".", 1));
    // Empty when there is a single digit; the zeros that follow then supply the whole fraction.
    parts[i++] = Part::Bytes(digits.subspan(1));
    if (frac_digits + 1 > n) parts[i++] = Part::Zeros(frac_digits + 1 - n);
  }
  // 0.d1d2... x 10^exp = d1.d2... x 10^(exp - 1)
  const std::int32_t e = static_cast<std::int32_t>(exp) - 1;
  if (e < 0) {
    parts[i++] = Part::Bytes(bytes_of(upper ? "E-" : "e-", 2));
    // The minus sign is in the text part, so the number holds the magnitude. Even exp = INT16_MIN
    // gives 32769, which fits in 16 unsigned bits.
    parts[i++] = Part::Number(static_cast<std::uint16_t>(-e));
  } else {
    parts[i++] = Part::Bytes(bytes_of(upper ? "E" : "e", 1));
    parts[i++] = Part::Number(static_cast<std::uint16_t>(e));
  }
  return {parts, i};
}

namespace {

// Only for NaN and infinity: any kind other than NaN prints as inf.
inline Formatted special(Str sign, const DecodedFloat& v, Part* parts) {
  parts[0] = Part::Bytes(v.full.kind == FloatClass::Nan ? bytes_of("NaN", 3) : bytes_of("inf", 3));
  return Formatted(sign, {parts, 1});
}

}  // namespace

Formatted shortest_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits, std::uint8_t* buf,
                       Part* parts) {
  const Str sign = sign_of(sign_plus, v.full.kind, v.negative);
  switch (v.full.kind) {
    case FloatClass::Nan:
    case FloatClass::Infinite: return special(sign, v, parts);
    case FloatClass::Zero:
      if (frac_digits > 0) {
        parts[0] = Part::Bytes(bytes_of("0.", 2));
        parts[1] = Part::Zeros(frac_digits);
        return Formatted(sign, {parts, 2});
      }
      parts[0] = Part::Bytes(bytes_of("0", 1));
      return Formatted(sign, {parts, 1});
    case FloatClass::Finite: break;
  }
  const Digits r = shortest(v.full.finite, buf, MAX_SIG_DIGITS);
  return Formatted(sign, dec_str({buf, r.len}, r.exp, frac_digits, parts));
}

Formatted shortest_exp_str(const DecodedFloat& v, bool sign_plus, bool upper, std::uint8_t* buf, Part* parts) {
  const Str sign = sign_of(sign_plus, v.full.kind, v.negative);
  switch (v.full.kind) {
    case FloatClass::Nan:
    case FloatClass::Infinite: return special(sign, v, parts);
    case FloatClass::Zero:
      parts[0] = Part::Bytes(bytes_of(upper ? "0E0" : "0e0", 3));
      return Formatted(sign, {parts, 1});
    case FloatClass::Finite: break;
  }
  const Digits r = shortest(v.full.finite, buf, MAX_SIG_DIGITS);
  return Formatted(sign, exp_str({buf, r.len}, r.exp, 0, upper, parts));
}

Formatted exact_exp_str(const DecodedFloat& v, bool sign_plus, std::size_t ndigits, bool upper, std::uint8_t* buf,
                        std::size_t cap, Part* parts) {
  // Zero would make ndigits - 1 wrap around below.
  KELP_ASSERT(ndigits > 0);
  const Str sign = sign_of(sign_plus, v.full.kind, v.negative);
  switch (v.full.kind) {
    case FloatClass::Nan:
    case FloatClass::Infinite: return special(sign, v, parts);
    case FloatClass::Zero:
      if (ndigits > 1) {
        parts[0] = Part::Bytes(bytes_of("0.", 2));
        parts[1] = Part::Zeros(ndigits - 1);
        parts[2] = Part::Bytes(bytes_of(upper ? "E0" : "e0", 2));
        return Formatted(sign, {parts, 3});
      }
      parts[0] = Part::Bytes(bytes_of(upper ? "0E0" : "0e0", 3));
      return Formatted(sign, {parts, 1});
    case FloatClass::Finite: break;
  }
  const std::size_t maxlen = max_buf_len(v.full.finite.exp);
  // The buffer need not hold ndigits if it can hold the longest possible expansion, since digits
  // beyond that are zeros and exp_str adds them as padding.
  KELP_ASSERT(cap >= ndigits || cap >= maxlen);
  const std::size_t trunc = ndigits < maxlen ? ndigits : maxlen;
  // The length passed as capacity sets the digit count, because the lowest limit leaves position
  // unrestricted. Passing cap instead could yield more than ndigits digits, which exp_str would
  // not trim.
  const Digits r = exact(v.full.finite, buf, trunc, INT16_MIN);
  return Formatted(sign, exp_str({buf, r.len}, r.exp, ndigits - 1, upper, parts));
}

Formatted exact_fixed_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits, std::uint8_t* buf,
                          std::size_t cap, Part* parts) {
  const Str sign = sign_of(sign_plus, v.full.kind, v.negative);
  auto zero = [&]() {
    if (frac_digits > 0) {
      parts[0] = Part::Bytes(bytes_of("0.", 2));
      parts[1] = Part::Zeros(frac_digits);
      return Formatted(sign, {parts, 2});
    }
    parts[0] = Part::Bytes(bytes_of("0", 1));
    return Formatted(sign, {parts, 1});
  };
  switch (v.full.kind) {
    case FloatClass::Nan:
    case FloatClass::Infinite: return special(sign, v, parts);
    case FloatClass::Zero: return zero();
    case FloatClass::Finite: break;
  }
  const std::size_t maxlen = max_buf_len(v.full.finite.exp);
  KELP_ASSERT(cap >= maxlen);
  // The last digit kept is the one worth 10^limit, so two decimals mean limit = -2. Counts too
  // large for 16 bits use the lowest limit, and dec_str still pads to the full frac_digits.
  const std::int16_t limit = frac_digits < 0x8000 ? static_cast<std::int16_t>(-static_cast<std::int32_t>(frac_digits))
                                                  : INT16_MIN;
  const Digits r = exact(v.full.finite, buf, maxlen, limit);
  // Nothing at or above 10^limit: the value rounds to zero at this
  // precision (and keeps its sign).
  if (r.exp <= limit) return zero();
  // The check before this must come first: for 0.0004 at two decimals exp is -3, below the limit
  // of -2, and grisu_exact reports no digits, which dec_str would reject by assertion.
  return Formatted(sign, dec_str({buf, r.len}, r.exp, frac_digits, parts));
}

}  // namespace kelp::num::imp::flt2dec::detail

namespace kelp::num::imp::flt2dec {

Str determine_sign(bool sign_plus, FloatClass kind, bool negative) noexcept {
  return detail::sign_of(sign_plus, kind, negative);
}

// Takes the binary exponent of the decoded value, not the decimal exponent that the layout
// functions take.
std::size_t estimate_max_buf_len(std::int16_t exp) noexcept { return detail::max_buf_len(exp); }

std::span<const Part> digits_to_dec_str(std::span<const std::uint8_t> digits, std::int16_t exp,
                                        std::size_t frac_digits, std::span<Part> parts) {
  KELP_ASSERT(parts.size() >= 4);
  return detail::dec_str(digits, exp, frac_digits, parts.data());
}

std::span<const Part> digits_to_exp_str(std::span<const std::uint8_t> digits, std::int16_t exp,
                                        std::size_t frac_digits, bool upper, std::span<Part> parts) {
  KELP_ASSERT(parts.size() >= 6);
  return detail::exp_str(digits, exp, frac_digits, upper, parts.data());
}

Formatted to_shortest_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits, std::span<std::uint8_t> buf,
                          std::span<Part> parts) {
  KELP_ASSERT(parts.size() >= 4);
  // Checked for NaN, infinity and zero as well, although only finite values write to buf.
  KELP_ASSERT(buf.size() >= MAX_SIG_DIGITS);
  return detail::shortest_str(v, sign_plus, frac_digits, buf.data(), parts.data());
}

Formatted to_shortest_exp_str(const DecodedFloat& v, bool sign_plus, bool upper, std::span<std::uint8_t> buf,
                              std::span<Part> parts) {
  KELP_ASSERT(parts.size() >= 6);
  KELP_ASSERT(buf.size() >= MAX_SIG_DIGITS);
  return detail::shortest_exp_str(v, sign_plus, upper, buf.data(), parts.data());
}

Formatted to_exact_exp_str(const DecodedFloat& v, bool sign_plus, std::size_t ndigits, bool upper,
                           std::span<std::uint8_t> buf, std::span<Part> parts) {
  // The size of buf is checked further down, once the value's exponent is known; NaN, infinity and
  // zero do not use buf.
  KELP_ASSERT(parts.size() >= 6);
  return detail::exact_exp_str(v, sign_plus, ndigits, upper, buf.data(), buf.size(), parts.data());
}

Formatted to_exact_fixed_str(const DecodedFloat& v, bool sign_plus, std::size_t frac_digits,
                             std::span<std::uint8_t> buf, std::span<Part> parts) {
  KELP_ASSERT(parts.size() >= 4);
  return detail::exact_fixed_str(v, sign_plus, frac_digits, buf.data(), buf.size(), parts.data());
}

}  // namespace kelp::num::imp::flt2dec
