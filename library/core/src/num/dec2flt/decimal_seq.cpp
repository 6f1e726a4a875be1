/*
 * Converts decimal text to the nearest binary float by exact work on its decimal digits. A
 * DecimalSeq stands for 0.d1d2d3... times ten to the power decimal_point, and its shifts multiply
 * or divide that value by a power of two in place. parse_long_mantissa parses the text, shifts
 * until the value lies in [1/2, 1) while exp2 records the shifts, then scales it up to an integer
 * mantissa and rounds once. Digits beyond the array are dropped, but truncated remembers that they
 * were not all zero, so that ties still round correctly.
 */
#include "decimal_seq.hpp"

#include <cstring>

#include "../parse_digits.hpp"

namespace kelp::num::dec2flt {

namespace {

using parse_digits::is_8digits;
using parse_digits::is_digit;
using parse_digits::load8;

// For each shift s (0 ... 60): the decimal digits of 5^s, and how many
// digits a left shift by s adds (s - len(5^s) + 1, or one fewer when the
// leading digits are below those of 5^s). Built at compile time.
struct LeftShiftTable {
  static constexpr unsigned MAX_SHIFT = 60;
  // One entry more than there are shifts: the length of 5^s is offset[s + 1] - offset[s], so the
  // last shift needs an end mark too.
  std::uint16_t offset[MAX_SHIFT + 2] = {};
  std::uint8_t digits[1400] = {};

  constexpr LeftShiftTable() {
    std::uint8_t pow5[64] = {1};  // 5^s, least significant digit first
    std::size_t len = 1;
    std::size_t at = 0;
    for (unsigned s = 0; s <= MAX_SHIFT; ++s) {
      offset[s] = static_cast<std::uint16_t>(at);
      for (std::size_t i = len; i-- > 0;) digits[at++] = pow5[i];
      unsigned carry = 0;
      for (std::size_t i = 0; i < len; ++i) {
        const unsigned v = pow5[i] * 5u + carry;
        pow5[i] = static_cast<std::uint8_t>(v % 10);
        carry = v / 10;
      }
      // The largest step is 9 * 5 + 4 = 49, so the carry is at most 4 and adds a single digit.
      if (carry != 0) pow5[len++] = static_cast<std::uint8_t>(carry);
    }
    offset[MAX_SHIFT + 1] = static_cast<std::uint16_t>(at);
  }
};

constexpr LeftShiftTable LEFT_SHIFT = LeftShiftTable();

std::size_t number_of_digits_decimal_left_shift(const DecimalSeq& d, unsigned shift) noexcept {
  const std::size_t start = LEFT_SHIFT.offset[shift];
  const std::size_t len = LEFT_SHIFT.offset[shift + 1] - start;
  // For a shift of 3, 5^3 = 125 has three digits, giving 3 - 3 + 1 = 1. Digits 125 become 1000,
  // one more, while 124 becomes 992, none more.
  const std::size_t new_digits = shift - len + 1;
  for (std::size_t i = 0; i < len; ++i) {
    // The digits ran out while equal to the start of 5^s, whose last digit is not zero, so the
    // value is below it.
    if (i >= d.num_digits) return new_digits - 1;
    const std::uint8_t p = LEFT_SHIFT.digits[start + i];
    if (d.digits[i] != p) return d.digits[i] < p ? new_digits - 1 : new_digits;
  }
  return new_digits;
}

}  // namespace

std::uint64_t DecimalSeq::round() const noexcept {
  if (num_digits == 0 || decimal_point < 0) return 0;
  // Eighteen digits fit 64 bits; anything longer saturates.
  if (decimal_point > 18) return 0xFFFFFFFFFFFFFFFFull;
  const auto dp = static_cast<std::size_t>(decimal_point);
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < dp; ++i) {
    n *= 10;
    if (i < num_digits) n += digits[i];
  }
  bool round_up = false;
  if (dp < num_digits) {
    round_up = digits[dp] >= 5;
    // An exact half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, unless dropped
    // digits show that the value is really above the half.
    if (digits[dp] == 5 && dp + 1 == num_digits) round_up = truncated || (dp != 0 && (digits[dp - 1] & 1) != 0);
  }
  return round_up ? n + 1 : n;
}

void DecimalSeq::left_shift(unsigned shift) noexcept {
  if (num_digits == 0) return;
  const std::size_t new_digits = number_of_digits_decimal_left_shift(*this, shift);
  std::size_t read = num_digits;
  // Working from the last digit to the first, with write never below read, keeps unread digits
  // from being overwritten.
  std::size_t write = num_digits + new_digits;
  std::uint64_t n = 0;
  auto put = [&](std::size_t at, std::uint64_t v) {
    const std::uint64_t q = v / 10;
    const auto r = static_cast<std::uint8_t>(v - 10 * q);
    if (at < MAX_DIGITS) digits[at] = r;
    else if (r != 0) truncated = true;
    return q;
  };
  while (read != 0) {
    --read;
    --write;
    // The carry stays below 2^shift, so with a shift of 60 the sum stays below 10 * 2^60, which
    // fits 64 bits. A larger shift could overflow.
    n += static_cast<std::uint64_t>(digits[read]) << shift;
    n = put(write, n);
  }
  while (n > 0) {
    --write;
    n = put(write, n);
  }
  num_digits += new_digits;
  if (num_digits > MAX_DIGITS) num_digits = MAX_DIGITS;
  decimal_point += static_cast<std::int64_t>(new_digits);
  trim();
}

void DecimalSeq::right_shift(unsigned shift) noexcept {
  std::size_t read = 0;
  std::size_t write = 0;
  std::uint64_t n = 0;
  // Long division by 2^shift: gathers leading digits until the first quotient digit is not zero.
  // Digits 15 shifted by 1 take in both digits, then yield 7 and 5, so 15 becomes 7.5.
  while ((n >> shift) == 0) {
    if (read < num_digits) {
      n = 10 * n + digits[read++];
    } else if (n == 0) {
      return;
    } else {
      // The digits are used up, so zeros are appended; they count as read because each one moves
      // the decimal point.
      while ((n >> shift) == 0) {
        n *= 10;
        ++read;
      }
      break;
    }
  }
  decimal_point -= static_cast<std::int64_t>(read) - 1;
  if (decimal_point < -DECIMAL_POINT_RANGE) {
    num_digits = 0;
    decimal_point = 0;
    truncated = false;
    return;
  }
  const std::uint64_t mask = (1ull << shift) - 1;
  while (read < num_digits) {
    const auto digit = static_cast<std::uint8_t>(n >> shift);
    // Only the remainder is carried on, and it is below 2^shift, so the next quotient digit is at
    // most 9.
    n = 10 * (n & mask) + digits[read++];
    digits[write++] = digit;
  }
  while (n > 0) {
    const auto digit = static_cast<std::uint8_t>(n >> shift);
    n = 10 * (n & mask);
    if (write < MAX_DIGITS) digits[write++] = digit;
    else if (digit > 0) truncated = true;
  }
  num_digits = write;
  trim();
}

DecimalSeq DecimalSeq::parse(const std::uint8_t* s, const std::uint8_t* end) noexcept {
  DecimalSeq d;
  const std::uint8_t* const start = s;
  while (s < end && *s == '0') ++s;
  while (s < end && is_digit(*s)) d.try_add_digit(static_cast<std::uint8_t>(*s++ - '0'));
  if (s < end && *s == '.') {
    ++s;
    const std::uint8_t* const first = s;
    // Leading zeros are not stored, but they still count in s - first. For 0.0012 the point
    // becomes -4, then -2 once the two digits are added: 0.12 times 10^-2.
    if (d.num_digits == 0) {
      while (s < end && *s == '0') ++s;
    }
    // Stops short of the end of the array so that the eight-byte copy stays inside it; the loop
    // below takes the remaining digits.
    while (end - s >= 8 && d.num_digits + 8 < MAX_DIGITS) {
      const std::uint64_t v = load8(s);
      if (!is_8digits(v)) break;
      const std::uint64_t values = v - 0x3030303030303030;
      std::memcpy(d.digits + d.num_digits, &values, 8);
      d.num_digits += 8;
      s += 8;
    }
    while (s < end && is_digit(*s)) d.try_add_digit(static_cast<std::uint8_t>(*s++ - '0'));
    d.decimal_point = -static_cast<std::int64_t>(s - first);
  }
  if (d.num_digits != 0) {
    // Trailing zeros (of either part) carry no value.
    std::size_t trailing_zeros = 0;
    // Walks back over the text, passing the point. It stops at the latest at the first stored
    // digit, which is not zero. For 1200 it drops two zeros, and the point ends at 2 + 2 = 4.
    for (const std::uint8_t* p = s; p != start;) {
      const std::uint8_t c = *--p;
      if (c == '0') ++trailing_zeros;
      else if (c != '.') break;
    }
    d.decimal_point += static_cast<std::int64_t>(trailing_zeros);
    d.num_digits -= trailing_zeros;
    d.decimal_point += static_cast<std::int64_t>(d.num_digits);
    if (d.num_digits > MAX_DIGITS) {
      d.truncated = true;
      d.num_digits = MAX_DIGITS;
    }
  }
  if (s < end && (*s | 0x20) == 'e') {
    ++s;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    std::int64_t exponent = 0;
    for (; s < end && is_digit(*s); ++s) {
      // Further digits are still consumed but no longer added, so a very long exponent cannot
      // overflow.
      if (exponent < EXPONENT_SATURATION) exponent = 10 * exponent + (*s - '0');
    }
    d.decimal_point += negative ? -exponent : exponent;
  }
  for (std::size_t i = d.num_digits; i < MAX_DIGITS_WITHOUT_OVERFLOW; ++i) d.digits[i] = 0;
  return d;
}

template <class F>
BiasedFp parse_long_mantissa(const std::uint8_t* s, const std::uint8_t* end) noexcept {
  constexpr unsigned MAX_SHIFT = 60;
  // Bits that one step may shift for a decimal point 0 ... 18 digits away.
  constexpr unsigned POWERS[19] = {0, 3, 6, 9, 13, 16, 19, 23, 26, 29, 33, 36, 39, 43, 46, 49, 53, 56, 59};
  auto get_shift = [&](std::int64_t n) { return n < 19 ? POWERS[n] : MAX_SHIFT; };
  constexpr BiasedFp ZERO{0, 0};
  constexpr BiasedFp INF{0, F::INFINITE_POWER};
  constexpr int M = F::MANTISSA_EXPLICIT_BITS;

  DecimalSeq d = DecimalSeq::parse(s, end);
  // Below this the value is under 10^-325, less than half the smallest double; from 310 on it is
  // at least 10^309, above the largest. Narrower formats meet their own limits further down.
  if (d.num_digits == 0 || d.decimal_point < -324) return ZERO;
  if (d.decimal_point >= 310) return INF;

  std::int32_t exp2 = 0;
  // Each shift is balanced in exp2, so the digits times 2^exp2 keep the value of the input.
  while (d.decimal_point > 0) {
    const unsigned shift = get_shift(d.decimal_point);
    d.right_shift(shift);
    if (d.decimal_point < -DecimalSeq::DECIMAL_POINT_RANGE) return ZERO;
    exp2 += static_cast<std::int32_t>(shift);
  }
  while (d.decimal_point <= 0) {
    unsigned shift;
    if (d.decimal_point == 0) {
      if (d.digits[0] >= 5) break;
      // A step must not pass 1: 0.19 times 4 is 0.76, and 0.49 times 2 is 0.98.
      shift = d.digits[0] < 2 ? 2 : 1;
    } else {
      shift = get_shift(-d.decimal_point);
    }
    d.left_shift(shift);
    if (d.decimal_point > DecimalSeq::DECIMAL_POINT_RANGE) return INF;
    exp2 -= static_cast<std::int32_t>(shift);
  }
  // Now in [1/2, 1); the binary format counts from [1, 2).
  --exp2;
  // Values too small for a normal exponent are shifted down to the lowest one, giving up leading
  // mantissa bits.
  while (F::MINIMUM_EXPONENT + 1 > exp2) {
    unsigned n = static_cast<unsigned>(F::MINIMUM_EXPONENT + 1 - exp2);
    if (n > MAX_SHIFT) n = MAX_SHIFT;
    d.right_shift(n);
    exp2 += static_cast<std::int32_t>(n);
  }
  if (exp2 - F::MINIMUM_EXPONENT >= F::INFINITE_POWER) return INF;
  // A normal value in [1/2, 1) becomes an integer with M + 1 bits, the top one being the implicit
  // bit that the mask below removes.
  d.left_shift(M + 1);
  std::uint64_t mantissa = d.round();
  if (mantissa >= (1ull << (M + 1))) {
    // Rounding carried into a new bit.
    d.right_shift(1);
    ++exp2;
    mantissa = d.round();
    if (exp2 - F::MINIMUM_EXPONENT >= F::INFINITE_POWER) return INF;
  }
  // For the input 1, shifts of 3 right and 2 left give 0.5 with exp2 = 1, then 0 after the
  // decrement, so power2 is -MINIMUM_EXPONENT and the stored mantissa is 0.
  std::int32_t power2 = exp2 - F::MINIMUM_EXPONENT;
  if (mantissa < (1ull << M)) --power2;  // subnormal
  mantissa &= (1ull << M) - 1;
  return {mantissa, power2};
}

// The template body is visible only here, so each format used elsewhere needs its instantiation in
// this list.
template BiasedFp parse_long_mantissa<F64>(const std::uint8_t*, const std::uint8_t*) noexcept;
template BiasedFp parse_long_mantissa<F32>(const std::uint8_t*, const std::uint8_t*) noexcept;
template BiasedFp parse_long_mantissa<F16>(const std::uint8_t*, const std::uint8_t*) noexcept;

}  // namespace kelp::num::dec2flt
