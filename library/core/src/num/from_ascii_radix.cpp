// Integer parsing: one engine per width, all from one template.
//
// The magnitude is accumulated unsigned and compared with the largest
// magnitude of the sign (2^(n-1) for a negative signed value), which is the
// same as accumulating downward in the signed type: the most negative value
// parses, and each overflow is found at the digit where it happens.
#include <kelp/fmt/format_args.hpp>
#include <kelp/num/parse.hpp>
#include <kelp/panicking.hpp>

#include "parse_digits.hpp"

namespace kelp::num::detail {

namespace {

using parse_digits::is_8digits;
using parse_digits::load8;
using parse_digits::parse_8digits;

constexpr std::uint8_t kind(IntErrorKind k) noexcept { return static_cast<std::uint8_t>(k); }

// The digit's value in `radix`, or a value not below the radix.
[[gnu::always_inline]] inline std::uint32_t to_digit(std::uint8_t c, std::uint32_t radix) noexcept {
  std::uint32_t d = static_cast<std::uint32_t>(c) - '0';
  if (radix > 10 && d >= 10) {
    const std::uint32_t letter = (static_cast<std::uint32_t>(c) | 0x20) - 'a';
    d = letter < 26 ? letter + 10 : 0xFFFFFFFF;
  }
  return d;
}

// The most decimal digits that cannot exceed `limit`.
template <class U>
constexpr int safe_decimal_digits(U limit) {
  U power = 1;
  int k = 0;
  while (power <= limit / 10) {
    power *= 10;
    ++k;
  }
  return k;
}

template <class T>
constexpr make_unsigned_t<T> MAX_POSITIVE =
    is_signed_v<T> ? static_cast<make_unsigned_t<T>>(static_cast<make_unsigned_t<T>>(~make_unsigned_t<T>{0}) >> 1)
                   : static_cast<make_unsigned_t<T>>(~make_unsigned_t<T>{0});

template <class T>
Parsed<T> fail(IntErrorKind k) noexcept {
  return Parsed<T>{T{0}, kind(k)};
}

template <class T>
Parsed<T> finish(make_unsigned_t<T> magnitude, bool negative) noexcept {
  using U = make_unsigned_t<T>;
  return {static_cast<T>(negative ? static_cast<U>(U{0} - magnitude) : magnitude), PARSED_OK};
}

// The digits after the sign, any radix and length.
template <class T>
[[gnu::noinline]] Parsed<T> parse_digits_of(const std::uint8_t* p, std::size_t len, bool negative,
                                            std::uint32_t radix) noexcept {
  using U = make_unsigned_t<T>;
  constexpr bool SIGNED = is_signed_v<T>;
  const std::uint8_t* const end = p + len;
  const U limit = negative ? static_cast<U>(MAX_POSITIVE<T> + 1) : MAX_POSITIVE<T>;
  const IntErrorKind overflow = negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow;
  U acc = 0;

  if (radix == 10) {
    // Up to SAFE digits cannot overflow: convert them eight at a time while
    // all eight are digits, then one at a time.
    constexpr int SAFE = safe_decimal_digits<U>(MAX_POSITIVE<T>);
    const std::uint8_t* const safe_end = p + (len < static_cast<std::size_t>(SAFE) ? len : SAFE);
    if constexpr (sizeof(U) >= 4) {
      while (safe_end - p >= 8) {
        const std::uint64_t v = load8(p);
        if (!is_8digits(v)) break;
        acc = static_cast<U>(acc * 100000000u + parse_8digits(v));
        p += 8;
      }
    }
    while (p < safe_end) {
      const std::uint32_t d = static_cast<std::uint32_t>(*p) - '0';
      if (d >= 10) return fail<T>(IntErrorKind::InvalidDigit);
      acc = static_cast<U>(acc * 10u + d);
      ++p;
    }
  } else if (radix <= 16 && len <= 2 * sizeof(T) - (SIGNED ? 1 : 0)) {
    // Too few digits to overflow.
    for (; p < end; ++p) {
      const std::uint32_t d = to_digit(*p, radix);
      if (d >= radix) return fail<T>(IntErrorKind::InvalidDigit);
      acc = static_cast<U>(acc * radix + d);
    }
  }

  // The rest, each step tested: multiply (an overflow is reported after an
  // invalid digit of the same step), then add.
  for (; p < end; ++p) {
    U shifted;
    const bool mul_over = __builtin_mul_overflow(acc, static_cast<U>(radix), &shifted) || shifted > limit;
    const std::uint32_t d = to_digit(*p, radix);
    if (d >= radix) return fail<T>(IntErrorKind::InvalidDigit);
    if (mul_over) return fail<T>(overflow);
    const U sum = static_cast<U>(shifted + d);
    if (sum < shifted || sum > limit) return fail<T>(overflow);
    acc = sum;
  }
  return finish<T>(acc, negative);
}

template <class T>
Parsed<T> parse(const char* text, std::size_t len, std::uint32_t radix) noexcept {
  using U = make_unsigned_t<T>;
  constexpr bool SIGNED = is_signed_v<T>;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  if (len == 0) return fail<T>(IntErrorKind::Empty);
  bool negative = false;
  if (p[0] == '+' || p[0] == '-') {
    if (len == 1) return fail<T>(IntErrorKind::InvalidDigit);
    if (p[0] == '+') {
      ++p;
      --len;
    } else if constexpr (SIGNED) {
      negative = true;
      ++p;
      --len;
    }
    // A '-' before an unsigned number stays, and is an invalid digit.
  }
  // Short decimals, the common case, in a loop that needs no registers saved.
  constexpr std::size_t SHORT = safe_decimal_digits<U>(MAX_POSITIVE<T>) < 8 ? safe_decimal_digits<U>(MAX_POSITIVE<T>) : 7;
  if (radix == 10 && len <= SHORT) {
    U acc = 0;
    for (const std::uint8_t* const end = p + len; p < end; ++p) {
      const std::uint32_t d = static_cast<std::uint32_t>(*p) - '0';
      if (d >= 10) return fail<T>(IntErrorKind::InvalidDigit);
      acc = static_cast<U>(acc * 10u + d);
    }
    return finish<T>(acc, negative);
  }
  return parse_digits_of<T>(p, len, negative, radix);
}

}  // namespace

void radix_out_of_range(std::uint32_t radix, const panic::Location& loc) {
  using namespace kelp::literals;
  panicking::panic_fmt(kelp::format_args("from_ascii_radix: radix must lie in the range `[2, 36]` - found {}"_f, radix),
                       loc);
}

void null_text(const panic::Location& loc) { panicking::panic("text to parse is a null pointer", loc); }

Parsed<std::int8_t> from_ascii_radix_i8(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::int8_t>(t, n, r);
}
Parsed<std::uint8_t> from_ascii_radix_u8(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::uint8_t>(t, n, r);
}
Parsed<std::int16_t> from_ascii_radix_i16(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::int16_t>(t, n, r);
}
Parsed<std::uint16_t> from_ascii_radix_u16(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::uint16_t>(t, n, r);
}
Parsed<std::int32_t> from_ascii_radix_i32(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::int32_t>(t, n, r);
}
Parsed<std::uint32_t> from_ascii_radix_u32(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::uint32_t>(t, n, r);
}
Parsed<std::int64_t> from_ascii_radix_i64(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::int64_t>(t, n, r);
}
Parsed<std::uint64_t> from_ascii_radix_u64(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<std::uint64_t>(t, n, r);
}
Parsed<i128> from_ascii_radix_i128(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<i128>(t, n, r);
}
Parsed<u128> from_ascii_radix_u128(const char* t, std::size_t n, std::uint32_t r) noexcept {
  return parse<u128>(t, n, r);
}

}  // namespace kelp::num::detail
