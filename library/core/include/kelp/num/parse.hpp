// Text to numbers: integers of every width in radix 2 to 36, and binary
// floating-point numbers of 16, 32 and 64 bits, correctly rounded.
//
//   auto a = kelp::num::from_str<std::int32_t>("-42");            // Ok(-42)
//   auto b = kelp::num::from_str_radix<std::uint8_t>("ff", 16);   // Ok(255)
//   auto c = kelp::num::from_str<double>("2.5e-3");               // Ok(0.0025)
//   auto d = kelp::num::from_str<std::uint8_t>("256");            // Err(PosOverflow)
//
// Integers: an optional "+" (or "-" for signed types), then at least one
// digit of the radix ('0'-'9', then letters without regard to case); nothing
// else, no whitespace. The first fault found is the error (ParseIntError).
// A radix outside 2 ... 36 panics.
//
// Floats: an optional sign, then decimal digits with an optional "." and
// at least one digit, then optionally "e" or "E", an optional sign and at
// least one digit; or "inf", "infinity" or "nan" without regard to case.
// The result is the nearest value, ties to even; out-of-range magnitudes
// become infinity or zero without error. Anything else is ParseFloatError.
//
// Every function takes the text as bytes: a kelp::Str, std::string_view,
// std::string, a string literal or a NUL-terminated const char* (a null
// pointer panics). Bytes need not be UTF-8; a byte outside the grammar is
// simply an error. Nothing allocates. kelp::str::parse<T> (in
// <kelp/str/parse.hpp>) is the same for every type with a text form.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/num/parse_float_error.hpp>
#include <kelp/num/parse_int_error.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/result/result.hpp>

// _Float16 where the compiler has it (GCC 12 does on x86-64; Clang 14 does
// not in C++).
#ifndef KELP_HAS_FLOAT16
#if defined(__FLT16_MANT_DIG__)
#define KELP_HAS_FLOAT16 1
#else
#define KELP_HAS_FLOAT16 0
#endif
#endif

namespace kelp::num {

// The floating-point types the parser produces.
template <class T>
concept ParseableFloat = std::is_same_v<std::remove_cv_t<T>, double> || std::is_same_v<std::remove_cv_t<T>, float>
#if KELP_HAS_FLOAT16
                         || std::is_same_v<std::remove_cv_t<T>, _Float16>
#endif
    ;

namespace detail {

// Panics with "from_ascii_radix: radix must lie in the range `[2, 36]` - found {radix}".
[[noreturn]] KELP_API void radix_out_of_range(std::uint32_t radix, const panic::Location& loc);
// Panics with "text to parse is a null pointer".
[[noreturn]] KELP_API void null_text(const panic::Location& loc);

// A text argument as its bytes: anything that views as std::string_view,
// or a const char* that must not be null.
template <class S>
concept TextArg = std::is_convertible_v<const S&, std::string_view>;

template <TextArg S>
constexpr std::string_view text_bytes(const S& text, const panic::Location& loc) {
  if constexpr (std::is_array_v<S>) {
    // A literal or character array: up to its first NUL, never past its end.
    std::size_t n = 0;
    while (n < std::extent_v<S> && text[n] != '\0') ++n;
    return std::string_view(text, n);
  } else if constexpr (std::is_convertible_v<const S&, const char*>) {
    const char* p = text;
    if (p == nullptr) [[unlikely]]
      null_text(loc);
    return std::string_view(p);
  } else {
    return std::string_view(text);
  }
}

// What the engines return, in registers: the value, and the error kind or
// PARSED_OK.
inline constexpr std::uint8_t PARSED_OK = 0xFF;
template <class T>
struct Parsed {
  T value;
  std::uint8_t error;
};

// One engine per integer type; `radix` is already checked.
KELP_API Parsed<std::int8_t> from_ascii_radix_i8(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::uint8_t> from_ascii_radix_u8(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::int16_t> from_ascii_radix_i16(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::uint16_t> from_ascii_radix_u16(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::int32_t> from_ascii_radix_i32(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::uint32_t> from_ascii_radix_u32(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::int64_t> from_ascii_radix_i64(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<std::uint64_t> from_ascii_radix_u64(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<i128> from_ascii_radix_i128(const char* text, std::size_t len, std::uint32_t radix) noexcept;
KELP_API Parsed<u128> from_ascii_radix_u128(const char* text, std::size_t len, std::uint32_t radix) noexcept;

// One engine per float width; f16 comes back as its bits so that the engine
// exists whether or not the compiler has _Float16.
KELP_API Parsed<double> dec2flt_f64(const char* text, std::size_t len) noexcept;
KELP_API Parsed<float> dec2flt_f32(const char* text, std::size_t len) noexcept;
KELP_API Parsed<std::uint16_t> dec2flt_f16_bits(const char* text, std::size_t len) noexcept;
// The rest of dec2flt_f64 once the text is known to be mantissa * 10^exponent
// with at most 19 digits (leading zeros included): the magnitude, or an
// error other than PARSED_OK when it lies too close to a rounding boundary
// for these two numbers to decide (then dec2flt_f64 reads the digits again).
KELP_API Parsed<double> dec2flt_f64_decimal(std::uint64_t mantissa, std::int64_t exponent) noexcept;

// Clinger's fast path as the header takes it: a mantissa up to 2^53 and an
// exact power of ten 10^0 ... 10^22, so that one rounded operation gives the
// nearest double.
inline constexpr std::uint64_t INLINE_MAX_MANTISSA = std::uint64_t{1} << 53;
inline constexpr std::int64_t INLINE_MAX_POWER = 22;
inline constexpr double INLINE_POWERS[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The most exponent digits the header reads; more go to the engine.
inline constexpr std::ptrdiff_t INLINE_EXPONENT_DIGITS = 4;

// Eight bytes as a little-endian word, whether all are '0' ... '9', and
// their value with the first byte most significant.
KELP_ALWAYS_INLINE std::uint64_t load8(const unsigned char* p) noexcept {
  std::uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
KELP_ALWAYS_INLINE bool is_8digits(std::uint64_t v) noexcept {
  return (((v + 0x4646464646464646) | (v - 0x3030303030303030)) & 0x8080808080808080) == 0;
}
KELP_ALWAYS_INLINE std::uint64_t value_8digits(std::uint64_t v) noexcept {
  constexpr std::uint64_t MASK = 0x000000FF000000FF;
  constexpr std::uint64_t MUL1 = 100 + (1000000ull << 32);
  constexpr std::uint64_t MUL2 = 1 + (10000ull << 32);
  v -= 0x3030303030303030;
  v = (v * 10) + (v >> 8);
  return (((v & MASK) * MUL1) + (((v >> 16) & MASK) * MUL2)) >> 32;
}

// Reads digits at `p` into `m`, eight at a time while it can.
KELP_ALWAYS_INLINE const unsigned char* read_digits(const unsigned char* p, const unsigned char* end,
                                                    std::uint64_t& m) noexcept {
  while (end - p >= 8) {
    const std::uint64_t v = load8(p);
    if (!is_8digits(v)) break;
    m = m * 100000000 + value_8digits(v);
    p += 8;
  }
  while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
    m = m * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  return p;
}

// The everyday double, read at the call: an optional '-', at most 19
// digits around an optional '.', and an exponent of at most four digits.
// Clinger's fast path finishes it here; otherwise dec2flt_f64_decimal goes
// on from the mantissa and exponent read. Returns false, having decided
// nothing, for any other text (a '+', "inf", more digits, an error) and
// for the rare value that needs all its digits: the whole engine takes
// those.
KELP_ALWAYS_INLINE bool f64_front(std::string_view text, double& out) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  const unsigned char* const start = p;
  std::uint64_t m = 0;
  p = read_digits(p, end, m);
  std::int64_t n_digits = p - start;
  std::int64_t exponent = 0;
  if (p != end && *p == '.') {
    ++p;
    const unsigned char* const frac = p;
    p = read_digits(p, end, m);
    exponent = frac - p;
    n_digits -= exponent;
  }
  if (n_digits == 0 || n_digits > 19) return false;
  if (p != end) {
    if ((*p | 0x20) != 'e') return false;
    ++p;
    const bool exp_negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end || end - p > INLINE_EXPONENT_DIGITS) return false;
    std::int64_t e = 0;
    do {
      const unsigned d = static_cast<unsigned char>(*p - '0');
      if (d >= 10) return false;
      e = e * 10 + d;
      ++p;
    } while (p != end);
    exponent += exp_negative ? -e : e;
  }
#ifndef __FAST_MATH__  // there the division below need not be rounded once
  if (exponent >= -INLINE_MAX_POWER && exponent <= INLINE_MAX_POWER && m <= INLINE_MAX_MANTISSA) [[likely]] {
    double v = static_cast<double>(m);
    v = exponent < 0 ? v / INLINE_POWERS[-exponent] : v * INLINE_POWERS[exponent];
    out = negative ? -v : v;
    return true;
  }
#endif
  const Parsed<double> r = dec2flt_f64_decimal(m, exponent);
  if (r.error != PARSED_OK) [[unlikely]]
    return false;
  out = negative ? -r.value : r.value;
  return true;
}

template <Integer T>
KELP_ALWAYS_INLINE Parsed<T> int_engine(const char* p, std::size_t n, std::uint32_t radix) noexcept {
  constexpr int B = bits_v<T>;
  constexpr bool S = is_signed_v<T>;
  if constexpr (B == 8) {
    if constexpr (S) {
      auto r = from_ascii_radix_i8(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    } else {
      auto r = from_ascii_radix_u8(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    }
  } else if constexpr (B == 16) {
    if constexpr (S) {
      auto r = from_ascii_radix_i16(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    } else {
      auto r = from_ascii_radix_u16(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    }
  } else if constexpr (B == 32) {
    if constexpr (S) {
      auto r = from_ascii_radix_i32(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    } else {
      auto r = from_ascii_radix_u32(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    }
  } else if constexpr (B == 64) {
    if constexpr (S) {
      auto r = from_ascii_radix_i64(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    } else {
      auto r = from_ascii_radix_u64(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    }
  } else {
    if constexpr (S) {
      auto r = from_ascii_radix_i128(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    } else {
      auto r = from_ascii_radix_u128(p, n, radix);
      return {static_cast<T>(r.value), r.error};
    }
  }
}

// The most decimal digits that cannot overflow T (64 bits at most; wider
// types always go to the engine).
template <Integer T>
constexpr std::size_t inline_decimal_digits() noexcept {
  if constexpr (bits_v<T> > 64) {
    return 0;
  } else {
    using U = make_unsigned_t<T>;
    const U max = is_signed_v<T> ? static_cast<U>(static_cast<U>(~U{0}) >> 1) : static_cast<U>(~U{0});
    U power = 1;
    std::size_t k = 0;
    while (power <= max / 10) {
      power = static_cast<U>(power * 10);
      ++k;
    }
    return k;
  }
}

// Plain decimal digits that cannot overflow (with a '-' for signed types),
// the everyday case, are read here at the call; anything else (a '+',
// another byte, more digits) goes to the engine, which reports the error.
template <Integer T>
KELP_ALWAYS_INLINE bool short_decimal(std::string_view text, T& out) noexcept {
  using U = make_unsigned_t<T>;
  constexpr std::size_t MAX = inline_decimal_digits<T>();
  bool negative = false;
  if constexpr (is_signed_v<T>) {
    negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
  }
  if (text.empty() || text.size() > MAX) return false;
  U acc = 0;
  for (const char c : text) {
    const unsigned d = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
    if (d >= 10) return false;
    acc = static_cast<U>(acc * 10u + d);
  }
  out = static_cast<T>(negative ? static_cast<U>(U{0} - acc) : acc);
  return true;
}

template <Integer T>
KELP_ALWAYS_INLINE Result<T, ParseIntError> int_result(Parsed<T> r) noexcept {
  if (r.error == PARSED_OK) [[likely]]
    return r.value;
  return Err(ParseIntError(static_cast<IntErrorKind>(r.error)));
}

}  // namespace detail

// The integer written in `radix` (2 ... 36) in the bytes `text`, or why it
// is none. Panics at the caller's location when the radix is out of range.
template <Integer T>
KELP_ALWAYS_INLINE Result<T, ParseIntError> from_ascii_radix(std::span<const std::uint8_t> text, std::uint32_t radix,
                                                            const panic::Location& loc = panic::Location::caller()) {
  if (radix < 2 || radix > 36) [[unlikely]]
    detail::radix_out_of_range(radix, loc);
  return detail::int_result<T>(
      detail::int_engine<T>(reinterpret_cast<const char*>(text.data()), text.size(), radix));
}

// The same for text (see the header comment for what `text` may be).
template <Integer T, detail::TextArg S>
KELP_ALWAYS_INLINE Result<T, ParseIntError> from_str_radix(const S& text, std::uint32_t radix,
                                                          const panic::Location& loc = panic::Location::caller()) {
  if (radix < 2 || radix > 36) [[unlikely]]
    detail::radix_out_of_range(radix, loc);
  const std::string_view bytes = detail::text_bytes(text, loc);
  return detail::int_result<T>(detail::int_engine<T>(bytes.data(), bytes.size(), radix));
}

// The integer in decimal, or why it is none.
template <Integer T, detail::TextArg S>
KELP_ALWAYS_INLINE Result<T, ParseIntError> from_str(const S& text,
                                                    const panic::Location& loc = panic::Location::caller()) {
  const std::string_view bytes = detail::text_bytes(text, loc);
  T value;
  if (detail::short_decimal<T>(bytes, value)) [[likely]]
    return value;
  return detail::int_result<T>(detail::int_engine<T>(bytes.data(), bytes.size(), 10));
}

// The nearest float (ties to even), or why the text is none.
template <ParseableFloat T, detail::TextArg S>
KELP_ALWAYS_INLINE Result<T, ParseFloatError> from_str(const S& text,
                                                      const panic::Location& loc = panic::Location::caller()) {
  const std::string_view bytes = detail::text_bytes(text, loc);
  using F = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<F, double>) {
    double value;
    if (detail::f64_front(bytes, value)) [[likely]]
      return value;
    const auto r = detail::dec2flt_f64(bytes.data(), bytes.size());
    if (r.error == detail::PARSED_OK) [[likely]]
      return r.value;
    return Err(ParseFloatError(static_cast<FloatErrorKind>(r.error)));
  } else if constexpr (std::is_same_v<F, float>) {
    const auto r = detail::dec2flt_f32(bytes.data(), bytes.size());
    if (r.error == detail::PARSED_OK) [[likely]]
      return r.value;
    return Err(ParseFloatError(static_cast<FloatErrorKind>(r.error)));
  } else {
#if KELP_HAS_FLOAT16
    const auto r = detail::dec2flt_f16_bits(bytes.data(), bytes.size());
    if (r.error == detail::PARSED_OK) [[likely]]
      return __builtin_bit_cast(_Float16, r.value);
    return Err(ParseFloatError(static_cast<FloatErrorKind>(r.error)));
#endif
  }
}

}  // namespace kelp::num

#include <kelp/detail/epilogue.hpp>
