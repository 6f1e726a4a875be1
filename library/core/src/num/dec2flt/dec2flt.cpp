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

// The engines' results, as the public engine functions return them.
template <class F>
using Out = detail::Parsed<typename F::Value>;

template <class F>
[[gnu::always_inline]] inline Out<F> ok(typename F::Bits bits) noexcept {
  return {std::bit_cast<typename F::Value>(bits), PARSED_OK};
}
template <class F>
[[gnu::always_inline]] inline Out<F> error(std::uint8_t kind) noexcept {
  return {typename F::Value{}, kind};
}

template <class F>
constexpr typename F::Bits sign_bit(bool negative) noexcept {
  using Bits = typename F::Bits;
  return negative ? static_cast<Bits>(Bits{1} << F::SIGN_INDEX) : Bits{0};
}

// The paths off the fast one are separate functions that the entry point
// tail-calls, so that its own frame stays small.

template <class F>
[[gnu::noinline]] Out<F> special_or_invalid(const std::uint8_t* s, std::size_t n, bool negative) noexcept {
  using Bits = typename F::Bits;
  if (matches_lower(s, n, "inf", 3) || matches_lower(s, n, "infinity", 8))
    return ok<F>(static_cast<Bits>(sign_bit<F>(negative) |
                                   (static_cast<Bits>(F::INFINITE_POWER) << F::MANTISSA_EXPLICIT_BITS)));
  if (matches_lower(s, n, "nan", 3)) return ok<F>(static_cast<Bits>(sign_bit<F>(negative) | F::NAN_BITS));
  return error<F>(INVALID);
}

template <class F>
[[gnu::noinline]] Out<F> slow_path(const std::uint8_t* s, const std::uint8_t* end, bool negative) noexcept {
  return ok<F>(static_cast<typename F::Bits>(to_bits<F>(parse_long_mantissa<F>(s, end)) | sign_bit<F>(negative)));
}

// Eisel-Lemire, and the slow path when it cannot decide.
template <class F>
[[gnu::noinline]] Out<F> beyond_fast_path(std::int64_t exponent, std::uint64_t mantissa, bool many,
                                          const std::uint8_t* s, const std::uint8_t* end, bool negative) noexcept {
  const Number num{exponent, mantissa, many};
  BiasedFp fp = lemire::compute_float<F>(num.exponent, num.mantissa);
  // Too many digits: the value lies between mantissa and mantissa + 1.
  if (num.many_digits && fp.e >= 0 && !(fp == lemire::compute_float<F>(num.exponent, num.mantissa + 1))) fp.e = -1;
  if (fp.e < 0) [[unlikely]]
    return slow_path<F>(s, end, negative);
  return ok<F>(static_cast<typename F::Bits>(to_bits<F>(fp) | sign_bit<F>(negative)));
}

template <class F>
[[gnu::noinline]] Out<F> many_digits(std::uint64_t mantissa, std::int64_t n_digits, std::int64_t exp_number,
                                     const std::uint8_t* s, const std::uint8_t* end, bool negative) noexcept {
  const Number num = redo_many_digits(s, end, mantissa, n_digits, exp_number);
  typename F::Bits bits;
  if (try_fast_path<F>(num, bits)) return ok<F>(static_cast<typename F::Bits>(bits | sign_bit<F>(negative)));
  return beyond_fast_path<F>(num.exponent, num.mantissa, num.many_digits, s, end, negative);
}

template <class F>
[[gnu::always_inline]] inline Out<F> dec2flt(const char* text, std::size_t len) noexcept {
  using Bits = typename F::Bits;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text);
  if (len == 0) [[unlikely]]
    return error<F>(EMPTY);
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') {
    ++s;
    --len;
    if (len == 0) return error<F>(INVALID);
  }
  const std::uint8_t* const end = s + len;
  Number num;
  ScanExtra extra;
  const Scan scan = parse_number(s, end, num, extra);
  if (scan == Scan::Invalid) [[unlikely]]
    return special_or_invalid<F>(s, len, negative);
  if (scan == Scan::ManyDigits) [[unlikely]]
    return many_digits<F>(num.mantissa, extra.n_digits, extra.exp_number, s, end, negative);
  Bits bits;
  if (try_fast_path<F>(num, bits)) [[likely]]
    return ok<F>(static_cast<Bits>(bits | sign_bit<F>(negative)));
  return beyond_fast_path<F>(num.exponent, num.mantissa, false, s, end, negative);
}

}  // namespace

}  // namespace kelp::num::dec2flt

namespace kelp::num::detail {

Parsed<double> dec2flt_f64(const char* text, std::size_t len) noexcept {
  return dec2flt::dec2flt<dec2flt::F64>(text, len);
}

// Its caller is the header's front end. Only the mantissa and the exponent
// are live, so that the hot path (the fast path with a large power, then
// Eisel-Lemire) saves no registers; the undecided case goes back to the
// caller, which runs the whole engine on the text.
Parsed<double> dec2flt_f64_decimal(std::uint64_t mantissa, std::int64_t exponent) noexcept {
  using dec2flt::F64;
  static_assert(INLINE_MAX_MANTISSA == F64::MAX_MANTISSA_FAST_PATH && INLINE_MAX_POWER == F64::MAX_EXPONENT_FAST_PATH &&
                -INLINE_MAX_POWER == F64::MIN_EXPONENT_FAST_PATH);
  const dec2flt::Number num{exponent, mantissa, false};
  std::uint64_t bits;
  if (dec2flt::try_fast_path<F64>(num, bits)) return {std::bit_cast<double>(bits), PARSED_OK};
  const dec2flt::BiasedFp fp = dec2flt::lemire::compute_float<F64>(exponent, mantissa);
  if (fp.e < 0) [[unlikely]]
    return {0.0, static_cast<std::uint8_t>(FloatErrorKind::Invalid)};
  return {std::bit_cast<double>(dec2flt::to_bits<F64>(fp)), PARSED_OK};
}

Parsed<float> dec2flt_f32(const char* text, std::size_t len) noexcept {
  return dec2flt::dec2flt<dec2flt::F32>(text, len);
}

Parsed<std::uint16_t> dec2flt_f16_bits(const char* text, std::size_t len) noexcept {
  return dec2flt::dec2flt<dec2flt::F16>(text, len);
}

}  // namespace kelp::num::detail
