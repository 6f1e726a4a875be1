// Decimal digits of integers into caller-provided buffers, without a
// formatter:
//
//   char buf[40];
//   kelp::Str s = kelp::num::format_into(-5, buf);   // "-5", ending at buf + 40
//
//   std::uint8_t digits[20];
//   kelp::Str t = kelp::num::_fmt(std::uint64_t{1234}, digits, sizeof digits);
//
// Every integer type is accepted; `long long` and `unsigned long long` go to
// the 64-bit overloads.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <kelp/config.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num {

// Decimal digits of `value`, written so that they end at `buf + len`.
// `len` must be at least the digit count of the widest value of the type
// (3, 5, 10, 20, 39). Returns the digits.
KELP_API Str _fmt(std::uint8_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(std::uint16_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(std::uint32_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(std::uint64_t value, std::uint8_t* buf, std::size_t len) noexcept;
KELP_API Str _fmt(u128 value, std::uint8_t* buf, std::size_t len) noexcept;

// Decimal form of `value` in `buf`: "-" when negative, then the digits of
// the magnitude, ending at byte 40. Returns that text.
KELP_API Str format_into(std::uint8_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::uint16_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::uint32_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::uint64_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(u128 value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int8_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int16_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int32_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(std::int64_t value, char (&buf)[40]) noexcept;
KELP_API Str format_into(i128 value, char (&buf)[40]) noexcept;

namespace detail {
// "00" "01" ... "99"; a single digit d is byte 2d + 1.
inline constexpr char DEC_PAIRS[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t POW10_U64[20] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u,
};

// Decimal digit count of `n` (1 for 0), without a loop: the bit width bounds
// the count to t or t + 1, with t = floor(bits * 1233 / 4096) just below
// log10(2^bits). `n | 1` has the same count (no power of ten above 1 is
// odd) and makes 0 count as 1.
KELP_ALWAYS_INLINE constexpr unsigned dec_count(std::uint64_t n) noexcept {
  const std::uint64_t m = n | 1;
  const unsigned t = (static_cast<unsigned>(std::bit_width(m)) * 1233) >> 12;
  return t + (m >= POW10_U64[t]);
}

// Writes the digits of `n` so that they end at `end`, two at a time from the
// end.
template <class U>
KELP_ALWAYS_INLINE void write_pairs(U n, char* end) noexcept {
  char* p = end;
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, DEC_PAIRS + 2 * static_cast<unsigned>(n % 100), 2);
    n = static_cast<U>(n / 100);
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, DEC_PAIRS + 2 * static_cast<unsigned>(n), 2);
  } else {
    p[-1] = static_cast<char>('0' + static_cast<unsigned>(n));
  }
}
// Eight digits of a value below 10^8, leading zeros included, in 32-bit
// arithmetic.
KELP_ALWAYS_INLINE void put_eight(char* at, std::uint32_t v) noexcept {
  const std::uint32_t hi = v / 10000, lo = v % 10000;
  std::memcpy(at, DEC_PAIRS + 2 * (hi / 100), 2);
  std::memcpy(at + 2, DEC_PAIRS + 2 * (hi % 100), 2);
  std::memcpy(at + 4, DEC_PAIRS + 2 * (lo / 100), 2);
  std::memcpy(at + 6, DEC_PAIRS + 2 * (lo % 100), 2);
}
// Writes the `count` digits of `n` (count == dec_count(n)) to out[0, count).
// Above 32 bits, eight digits at a time split off with one 64-bit division;
// the rest in 32 bits.
KELP_ALWAYS_INLINE void write_dec_counted(std::uint64_t n, char* out, unsigned count) noexcept {
  char* end = out + count;
  while (n > 0xffffffffu) {
    const std::uint64_t q = n / 100000000;
    end -= 8;
    put_eight(end, static_cast<std::uint32_t>(n - q * 100000000));
    n = q;
  }
  write_pairs(static_cast<std::uint32_t>(n), end);
}

// The decimal text of an integer of at most 64 bits ('-' and the digits of
// the magnitude) at the start of `out` (at least 21 bytes); returns its
// length.
template <Integer T>
KELP_ALWAYS_INLINE std::size_t write_dec_text(T value, char* out) noexcept {
  static_assert(bits_v<T> <= 64);
  const std::uint64_t magnitude = unsigned_abs(value);
  std::size_t sign = 0;
  if constexpr (is_signed_v<T>) {
    *out = '-';
    sign = value < 0;
  }
  const unsigned count = dec_count(magnitude);
  write_dec_counted(magnitude, out + sign, count);
  return sign + count;
}

// The eight nibbles of `x`, one per byte, nibble i in byte i.
KELP_ALWAYS_INLINE std::uint64_t spread_nibbles(std::uint32_t x) noexcept {
  std::uint64_t v = x;
  v = (v | (v << 16)) & 0x0000ffff0000ffffu;
  v = (v | (v << 8)) & 0x00ff00ff00ff00ffu;
  v = (v | (v << 4)) & 0x0f0f0f0f0f0f0f0fu;
  return v;
}

// The 16 hexadecimal digits of `v` (leading zeros included) at `out`,
// without a loop or a branch: nibbles spread to bytes, '0' added to each,
// and `letters` ('a' - '0' - 10 or 'A' - '0' - 10) more where a nibble is
// 10 or above (nibble + 6 carries into bit 4 exactly then).
KELP_ALWAYS_INLINE void put_hex16(std::uint8_t* out, std::uint64_t v, unsigned letters) noexcept {
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  auto ascii = [&](std::uint64_t d) {
    const std::uint64_t ten_up = ((d + 6 * ONES) >> 4) & ONES;
    return __builtin_bswap64(d + '0' * ONES + ten_up * letters);
  };
  const std::uint64_t hi = ascii(spread_nibbles(static_cast<std::uint32_t>(v >> 32)));
  const std::uint64_t lo = ascii(spread_nibbles(static_cast<std::uint32_t>(v)));
  std::memcpy(out, &hi, 8);
  std::memcpy(out + 8, &lo, 8);
}

// Hexadecimal digits of `v` without leading zeros (one for 0).
KELP_ALWAYS_INLINE unsigned hex_count(std::uint64_t v) noexcept {
  return (static_cast<unsigned>(std::bit_width(v | 1)) + 3) / 4;
}

// The fixed-width type of the same width and signedness (`long long` and
// `long` are both 64-bit, only one of them is `std::int64_t`).
template <class T, bool S = is_signed_v<T>, int B = bits_v<T>> struct FixedWidth;
template <class T> struct FixedWidth<T, true, 8> { using type = std::int8_t; };
template <class T> struct FixedWidth<T, true, 16> { using type = std::int16_t; };
template <class T> struct FixedWidth<T, true, 32> { using type = std::int32_t; };
template <class T> struct FixedWidth<T, true, 64> { using type = std::int64_t; };
template <class T> struct FixedWidth<T, true, 128> { using type = i128; };
template <class T> struct FixedWidth<T, false, 8> { using type = std::uint8_t; };
template <class T> struct FixedWidth<T, false, 16> { using type = std::uint16_t; };
template <class T> struct FixedWidth<T, false, 32> { using type = std::uint32_t; };
template <class T> struct FixedWidth<T, false, 64> { using type = std::uint64_t; };
template <class T> struct FixedWidth<T, false, 128> { using type = u128; };
}  // namespace detail

// The fixed-width integer type with the same width and signedness as T.
template <Integer T>
using fixed_width_t = typename detail::FixedWidth<std::remove_cv_t<T>>::type;

// The integer types that are not one of the fixed-width ones (`long long`,
// `unsigned long long`) forward to the overload of their width; an exact
// non-template overload is always preferred over these.
template <Integer T>
  requires(!is_signed_v<T>)
KELP_ALWAYS_INLINE Str _fmt(T value, std::uint8_t* buf, std::size_t len) noexcept {
  return _fmt(static_cast<fixed_width_t<T>>(value), buf, len);
}
template <Integer T>
KELP_ALWAYS_INLINE Str format_into(T value, char (&buf)[40]) noexcept {
  return format_into(static_cast<fixed_width_t<T>>(value), buf);
}

}  // namespace kelp::num

#include <kelp/detail/epilogue.hpp>
