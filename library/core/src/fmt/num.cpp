// Integer and pointer rendering.
#include <kelp/fmt/num.hpp>
#include <kelp/num/fmt_parts.hpp>

#include <bit>
#include <cstring>
#include <type_traits>

#include "../num/digits.hpp"

namespace kelp::fmt::num_detail {

namespace {

namespace digits = kelp::num::digits;
using kelp::num::u128;

// Digits, signs and the point are ASCII, so the bytes are valid UTF-8 without a check.
inline Str str_of(const std::uint8_t* start, const std::uint8_t* end) noexcept {
  return Str::from_utf8_unchecked(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
}

// Copying the bytes out puts no alignment demand on `value`, but it must point at sizeof(T)
// readable bytes holding a T.
template <class T>
inline T load(const void* value) noexcept {
  T v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// Digits are laid down so that the last one sits just before `end`; the caller's buffer must have
// room below `end` for the longest value of U.
template <class U>
inline Str dec_digits(U n, std::uint8_t* end) noexcept {
  if constexpr (sizeof(U) == 16) return str_of(digits::write_dec_u128(n, end), end);
  else return str_of(digits::write_dec(n, end), end);
}

constexpr char LOWER_DIGITS[] = "0123456789abcdef";
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";

inline unsigned bit_width(std::uint64_t v) noexcept { return static_cast<unsigned>(std::bit_width(v)); }
// A nonzero high half decides the width alone: for 2^64 it is 1, which gives 65.
inline unsigned bit_width(u128 v) noexcept {
  auto hi = static_cast<std::uint64_t>(v >> 64);
  return hi ? 64 + bit_width(hi) : bit_width(static_cast<std::uint64_t>(v));
}

// Digits of the bit pattern in radix 2^Shift. The digit count comes from the
// bit width, so each digit is taken independently of the others; hexadecimal
// digits are all made at once and the leading zeros left out.
template <unsigned Shift, class U>
inline Result fmt_radix(U bits, const char* digit_set, Str prefix, Formatter& f) {
  using Wide = std::conditional_t<sizeof(U) == 16, u128, std::uint64_t>;
  // Hexadecimal needs 16 or 32 bytes even for small types, as put_hex16 fills 16 at a time. Other
  // radices round up: octal needs 3 digits for 8 bits and 22 for 64.
  constexpr unsigned MAX_DIGITS = Shift == 4 ? (sizeof(U) == 16 ? 32 : 16) : (sizeof(U) * 8 + Shift - 1) / Shift;
  std::uint8_t buf[MAX_DIGITS];
  const Wide v = bits;
  // The `| 1` gives zero a width of 1, so it prints one digit, and changes no other value's width.
  // For 255 in octal the width is 8 and the count (8 + 2) / 3 = 3, for 377.
  const unsigned count = (bit_width(static_cast<Wide>(v | 1)) + Shift - 1) / Shift;
  std::uint8_t* const start = buf + MAX_DIGITS - count;
  if constexpr (Shift == 4) {
    // What must be added on top of '0' + digit to reach the letters: 39 for 'a', 7 for 'A'.
    const unsigned letters = static_cast<unsigned>(digit_set[10] - '0' - 10);
    if constexpr (sizeof(U) == 16) num::detail::put_hex16(buf, static_cast<std::uint64_t>(v >> 64), letters);
    num::detail::put_hex16(buf + MAX_DIGITS - 16, static_cast<std::uint64_t>(v), letters);
  } else {
    // Digit i comes from i * Shift bits up and lands i places from the end: binary 6 has a count
    // of 3 and stores 0, 1, 1 from right to left, which reads 110.
    for (unsigned i = 0; i < count; ++i)
      start[count - 1 - i] =
          static_cast<std::uint8_t>(digit_set[static_cast<unsigned>(v >> (Shift * i)) & ((1u << Shift) - 1)]);
  }
  // What pad_integral does with no width, sign or prefix, without the call.
  if (f.options().width_field() == 0 && !(f.options().flags() & (flags::SIGN_PLUS | flags::ALTERNATE)))
    return f.write_str(str_of(start, buf + MAX_DIGITS));
  // A bit pattern has no sign, hence `true`: -1 as std::int8_t prints as ff, not as a negative
  // number.
  return f.pad_integral(true, prefix, str_of(start, buf + MAX_DIGITS));
}

// Scientific form of the magnitude `m` (M is std::uint64_t or u128).
template <class M>
Result fmt_exp(M m, bool is_nonnegative, bool upper, Formatter& f) {
  // One less than the digit count is the decimal exponent, and also the number of digits available
  // after the point.
  const unsigned d = digits::dec_digit_count(m) - 1;
  unsigned exponent = d;
  unsigned fraction;
  std::size_t added_zeros = 0;
  Option<std::uint16_t> precision = f.precision();
  if (precision.is_none()) {
    fraction = d;
    // Without a precision, trailing zeros are dropped while the exponent stays: 1200 becomes m =
    // 12 with one fraction digit, so 1.2e3. The test on `fraction` keeps at least one digit.
    while (fraction > 0 && m % 10 == 0) {
      m /= 10;
      --fraction;
    }
  } else if (unsigned p = *precision; d <= p) {
    // There are not enough digits for the precision, so nothing is rounded and zeros make up the
    // rest: 12 with precision 3 keeps one fraction digit and adds two zeros, 1.200e1.
    fraction = d;
    added_zeros = p - d;
  } else {
    // The last k digits are dropped, rounding half to even. With precision 1, 1250 has q = 12 and
    // r = 50, exactly half, and stays 1.2e3; 1350 has the odd q = 13 and goes up to 1.4e3.
    const unsigned k = d - p;
    const M scale = static_cast<M>(digits::POW10.v[k]);
    M q = m / scale;
    const M r = m % scale;
    const M half = scale / 2;
    if (r > half || (r == half && (q & 1) != 0)) {
      ++q;
      // Rounding up can add a digit: 996 with precision 1 gives q = 99, then 100. Dividing by 10
      // restores the digit count and the exponent rises from 2 to 3, giving 1.0e3. Since p < d
      // here, index p + 1 is at most d.
      if (q == static_cast<M>(digits::POW10.v[p + 1])) {
        q /= 10;
        ++exponent;
      }
    }
    m = q;
    fraction = p;
  }

  // The mantissa's 1 + fraction digits go to buf[1..]; the first is then
  // moved to buf[0] to make room for the point.
  std::uint8_t buf[sizeof(M) == 16 ? 43 : 24];
  const bool point = fraction > 0 || added_zeros > 0;
  // The end is fixed first because the digits are placed backwards from it. At most 20 or 39
  // digits, the point, the 'e' and two exponent digits fill `buf` exactly.
  std::uint8_t* mantissa_end = buf + 2 + fraction;
  (void)dec_digits(m, mantissa_end);
  buf[0] = buf[1];
  std::uint8_t* p = buf + 1;
  // With no point, `p` stays at buf + 1 and the 'e' overwrites the digit that was copied to
  // buf[0].
  if (point) {
    buf[1] = '.';
    p = mantissa_end;
  }
  std::uint8_t* const exp_start = p;
  *p++ = upper ? 'E' : 'e';
  // Two digits are enough, as the largest 128-bit magnitude has the exponent 38.
  if (exponent > 9) {
    digits::put_pair(p, exponent);
    p += 2;
  } else {
    digits::put_digit(p++, exponent);
  }

  if (added_zeros == 0) return f.pad_integral(is_nonnegative, "", str_of(buf, p));

  using num::imp::fmt::Part;
  // The added zeros belong between mantissa and exponent and may run to thousands, so they are
  // passed as a count and never stored in `buf`.
  const Part parts[] = {
      Part::Bytes(std::span<const std::uint8_t>(buf, exp_start)),
      Part::Zeros(added_zeros),
      Part::Bytes(std::span<const std::uint8_t>(exp_start, p)),
  };
  Str sign = !is_nonnegative ? Str("-") : f.sign_plus() ? Str("+") : Str("");
  return f.pad_formatted_parts(num::imp::fmt::Formatted(sign, parts));
}

// The magnitude type the scientific form works in: 64 bits up to 64-bit
// types, 128 bits for 128-bit ones.
template <class T>
using ExpMagnitude = std::conditional_t<sizeof(T) == 16, u128, std::uint64_t>;

}  // namespace

// Takes the absolute value, with the sign apart; 20 digits hold the largest 64-bit value, and 39
// below the largest 128-bit one.
Result fmt_u64(std::uint64_t magnitude, bool is_nonnegative, Formatter& f) {
  std::uint8_t buf[20];
  return f.pad_integral(is_nonnegative, "", dec_digits(magnitude, buf + sizeof buf));
}

Result fmt_u128(u128 magnitude, bool is_nonnegative, Formatter& f) {
  std::uint8_t buf[39];
  return f.pad_integral(is_nonnegative, "", dec_digits(magnitude, buf + sizeof buf));
}

template <class T>
Result IntRender<T>::display(const void* value, Formatter& f) {
  using U = num::make_unsigned_t<T>;
  const T v = load<T>(value);
  if constexpr (sizeof(T) <= 8) {
    // Nothing to pad and no '+': the text with its '-' in one sink call.
    if (f.options().width_field() == 0 && !(f.options().flags() & flags::SIGN_PLUS)) {
      // The longest text here is 20 characters, reached by both the smallest std::int64_t with its
      // '-' and the largest std::uint64_t. Only the length really written is committed.
      if (std::uint8_t* at = detail::room_for(f.sink(), 21)) {
        detail::commit_room(f.sink(), num::detail::write_dec_text(v, reinterpret_cast<char*>(at)));
        return Result::ok();
      }
      char text[24];
      return f.write_str(Str::from_utf8_unchecked(text, num::detail::write_dec_text(v, text)));
    }
  }
  // The extra byte is for the '-' that may be put in front of the digits.
  std::uint8_t buf[digits::MAX_DEC_DIGITS<U> + 1];
  bool is_nonnegative = true;
  if constexpr (num::is_signed_v<T>) is_nonnegative = v >= 0;
  // The magnitude is unsigned because the smallest signed value has no positive counterpart in its
  // own type.
  Str text = dec_digits(num::unsigned_abs(v), buf + sizeof buf);
  // What pad_integral does when there is nothing to pad (the prefix is
  // empty, so `#` adds nothing), without the call: a '-' goes into the byte
  // before the digits and out with them.
  if (f.options().width_field() == 0) {
    if (!is_nonnegative) {
      std::uint8_t* minus = buf + sizeof buf - text.len() - 1;
      *minus = '-';
      return f.write_str(str_of(minus, buf + sizeof buf));
    }
    if (!(f.options().flags() & flags::SIGN_PLUS)) return f.write_str(text);
  }
  return f.pad_integral(is_nonnegative, "", text);
}

// The debug hex flags are tested first, and lower case wins if both are set.
template <class T>
Result IntRender<T>::debug(const void* value, Formatter& f) {
  if (f.debug_lower_hex()) return lower_hex(value, f);
  if (f.debug_upper_hex()) return upper_hex(value, f);
  return display(value, f);
}

template <class T>
Result IntRender<T>::lower_hex(const void* value, Formatter& f) {
  return fmt_radix<4>(num::to_unsigned_bits(load<T>(value)), LOWER_DIGITS, "0x", f);
}

template <class T>
Result IntRender<T>::upper_hex(const void* value, Formatter& f) {
  return fmt_radix<4>(num::to_unsigned_bits(load<T>(value)), UPPER_DIGITS, "0x", f);
}

template <class T>
Result IntRender<T>::octal(const void* value, Formatter& f) {
  return fmt_radix<3>(num::to_unsigned_bits(load<T>(value)), LOWER_DIGITS, "0o", f);
}

template <class T>
Result IntRender<T>::binary(const void* value, Formatter& f) {
  return fmt_radix<1>(num::to_unsigned_bits(load<T>(value)), LOWER_DIGITS, "0b", f);
}

// Unlike the radix forms, a negative value is shown as '-' and its magnitude. Types of up to 64
// bits share one fmt_exp instance.
template <class T>
Result IntRender<T>::lower_exp(const void* value, Formatter& f) {
  const T v = load<T>(value);
  bool is_nonnegative = true;
  if constexpr (num::is_signed_v<T>) is_nonnegative = v >= 0;
  return fmt_exp<ExpMagnitude<T>>(num::unsigned_abs(v), is_nonnegative, false, f);
}

template <class T>
Result IntRender<T>::upper_exp(const void* value, Formatter& f) {
  const T v = load<T>(value);
  bool is_nonnegative = true;
  if constexpr (num::is_signed_v<T>) is_nonnegative = v >= 0;
  return fmt_exp<ExpMagnitude<T>>(num::unsigned_abs(v), is_nonnegative, true, f);
}

// The member templates are defined in this source file, so a further integer type needs its own
// line here to be usable elsewhere.
template struct IntRender<std::int8_t>;
template struct IntRender<std::int16_t>;
template struct IntRender<std::int32_t>;
template struct IntRender<std::int64_t>;
template struct IntRender<num::i128>;
template struct IntRender<std::uint8_t>;
template struct IntRender<std::uint16_t>;
template struct IntRender<std::uint32_t>;
template struct IntRender<std::uint64_t>;
template struct IntRender<num::u128>;

// `value` points at the stored pointer; the address printed is the one read from there.
Result pointer(const void* value, Formatter& f) { return pointer_fmt_inner(load<std::uintptr_t>(value), f); }

}  // namespace kelp::fmt::num_detail

namespace kelp::fmt {

// The options are changed in place for one call, then put back. The result is held in `r`, so they
// are restored on failure too.
Result pointer_fmt_inner(std::uintptr_t address, Formatter& f) {
  const FormattingOptions saved = f.options();
  FormattingOptions& options = f.options_mut();
  // `#` must be read before it is forced on below, since for pointers it asks for zero padding.
  // The default width of 18 is 0x plus 16 digits; an explicit width is kept.
  if (options.get_alternate()) {
    options.set_flag(flags::SIGN_AWARE_ZERO_PAD, true);
    if (options.get_width().is_none()) options.width(std::uint16_t{18});
  }
  options.set_flag(flags::ALTERNATE, true);
  Result r = num_detail::fmt_radix<4>(static_cast<std::uint64_t>(address), num_detail::LOWER_DIGITS, "0x", f);
  f.set_options(saved);
  return r;
}

}  // namespace kelp::fmt
