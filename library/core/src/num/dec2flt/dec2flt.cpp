// Float parsing: sign, grammar, then the fast path, Eisel-Lemire, and the
// big-decimal slow path, in that order.
#include <bit>

#include <kelp/num/parse.hpp>

#include "lemire.hpp"
#include "number.hpp"

namespace kelp::num::dec2flt {

namespace {

constexpr std::uint8_t EMPTY = static_cast<std::uint8_t>(FloatErrorKind::Empty);
constexpr std::uint8_t INVALID = static_cast<std::uint8_t>(FloatErrorKind::Invalid);
using detail::PARSED_OK;

// "inf", "infinity" or "nan" without regard to case, exactly.
bool matches_lower(const std::uint8_t* s, std::size_t n, const char* word, std::size_t word_len) noexcept {
  if (n != word_len) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if ((s[i] | 0x20) != static_cast<std::uint8_t>(word[i])) return false;
  }
  return true;
}

template <class F>
struct Outcome {
  typename F::Bits bits;
  std::uint8_t error;
};

template <class F>
[[gnu::noinline]] Outcome<F> special_or_invalid(const std::uint8_t* s, std::size_t n, bool negative) noexcept {
  using Bits = typename F::Bits;
  const Bits sign = negative ? static_cast<Bits>(Bits{1} << F::SIGN_INDEX) : Bits{0};
  if (matches_lower(s, n, "inf", 3) || matches_lower(s, n, "infinity", 8))
    return {static_cast<Bits>(sign | (static_cast<Bits>(F::INFINITE_POWER) << F::MANTISSA_EXPLICIT_BITS)), PARSED_OK};
  if (matches_lower(s, n, "nan", 3)) return {static_cast<Bits>(sign | F::NAN_BITS), PARSED_OK};
  return {0, INVALID};
}

// Beyond the fast path: Eisel-Lemire, and the slow path when it cannot
// decide. Out of line, so that the fast path's frame stays small.
template <class F>
[[gnu::noinline]] typename F::Bits beyond_fast_path(Number num, const std::uint8_t* s,
                                                    const std::uint8_t* end) noexcept {
  BiasedFp fp = lemire::compute_float<F>(num.exponent, num.mantissa);
  // Too many digits: the value lies between mantissa and mantissa + 1.
  if (num.many_digits && fp.e >= 0 && !(fp == lemire::compute_float<F>(num.exponent, num.mantissa + 1))) fp.e = -1;
  if (fp.e < 0) [[unlikely]]
    fp = parse_long_mantissa<F>(s, end);
  return to_bits<F>(fp);
}

template <class F>
[[gnu::always_inline]] inline Outcome<F> dec2flt(const char* text, std::size_t len) noexcept {
  using Bits = typename F::Bits;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text);
  if (len == 0) [[unlikely]]
    return {0, EMPTY};
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') {
    ++s;
    --len;
    if (len == 0) return {0, INVALID};
  }
  const std::uint8_t* const end = s + len;
  const Bits sign = negative ? static_cast<Bits>(Bits{1} << F::SIGN_INDEX) : Bits{0};
  Number num;
  if (!parse_number(s, end, num)) [[unlikely]]
    return special_or_invalid<F>(s, len, negative);
  Bits bits;
  if (try_fast_path<F>(num, bits)) [[likely]]
    return {static_cast<Bits>(bits | sign), PARSED_OK};
  return {static_cast<Bits>(beyond_fast_path<F>(num, s, end) | sign), PARSED_OK};
}

}  // namespace

}  // namespace kelp::num::dec2flt

namespace kelp::num::detail {

Parsed<double> dec2flt_f64(const char* text, std::size_t len) noexcept {
  const auto r = dec2flt::dec2flt<dec2flt::F64>(text, len);
  return {std::bit_cast<double>(r.bits), r.error};
}

Parsed<float> dec2flt_f32(const char* text, std::size_t len) noexcept {
  const auto r = dec2flt::dec2flt<dec2flt::F32>(text, len);
  return {std::bit_cast<float>(r.bits), r.error};
}

Parsed<std::uint16_t> dec2flt_f16_bits(const char* text, std::size_t len) noexcept {
  const auto r = dec2flt::dec2flt<dec2flt::F16>(text, len);
  return {r.bits, r.error};
}

}  // namespace kelp::num::detail
