// Decimal digit helpers over caller-provided buffers.
#include <kelp/num/fmt_int.hpp>

#include "digits.hpp"

namespace kelp::num {

namespace {

// The digits are written backwards from the end, so the result is the tail of the buffer: 1234 in
// a 20-byte buffer takes bytes 16 to 19. `len` only locates the end and is not compared with the
// digit count, so the caller must provide room for the widest value, 20 digits for 64 bits and 39
// for 128.
template <class U>
Str dec_at_end(U value, std::uint8_t* buf, std::size_t len) noexcept {
  std::uint8_t* end = buf + len;
  std::uint8_t* start;
  if constexpr (sizeof(U) == 16) start = digits::write_dec_u128(value, end);
  else start = digits::write_dec(value, end);
  return Str::from_utf8_unchecked(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
}

// Forty bytes are enough for every width: the longest text is the most negative i128, a sign and
// 39 digits. The result points into `buf`, without a terminator, and lasts only as long as the
// buffer does.
template <class T>
Str decimal_into(T value, char (&buf)[40]) noexcept {
  if constexpr (sizeof(T) <= 8) {
    // Counted first, so the text can be written where it ends at byte 40.
    const auto magnitude = static_cast<std::uint64_t>(unsigned_abs(value));
    const unsigned count = detail::dec_count(magnitude);
    std::size_t sign = 0;
    if constexpr (is_signed_v<T>) sign = value < 0;
    // The '-' is stored without a test. For a value that is not negative `sign` is 0 and the first
    // digit overwrites it, so the digits must be written afterwards and the count must be at least
    // one, even for zero. For -57 the count is 2 and the text takes bytes 37 to 39.
    char* start = buf + 40 - count - sign;
    *start = '-';
    detail::write_dec_counted(magnitude, start + sign, count);
    return Str::from_utf8_unchecked(start, count + sign);
  }
  auto* end = reinterpret_cast<std::uint8_t*>(buf) + 40;
  std::uint8_t* start;
  // The magnitude is unsigned because the most negative value has no positive counterpart in its
  // own type.
  auto magnitude = unsigned_abs(value);
  if constexpr (sizeof(T) == 16) start = digits::write_dec_u128(magnitude, end);
  else start = digits::write_dec(magnitude, end);
  // The sign comes last here, since the place of the first digit is known only once the digits are
  // written.
  if constexpr (is_signed_v<T>) {
    if (value < 0) *--start = '-';
  }
  return Str::from_utf8_unchecked(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

Str _fmt(std::uint8_t value, std::uint8_t* buf, std::size_t len) noexcept { return dec_at_end(value, buf, len); }
Str _fmt(std::uint16_t value, std::uint8_t* buf, std::size_t len) noexcept { return dec_at_end(value, buf, len); }
Str _fmt(std::uint32_t value, std::uint8_t* buf, std::size_t len) noexcept { return dec_at_end(value, buf, len); }
Str _fmt(std::uint64_t value, std::uint8_t* buf, std::size_t len) noexcept { return dec_at_end(value, buf, len); }
Str _fmt(u128 value, std::uint8_t* buf, std::size_t len) noexcept { return dec_at_end(value, buf, len); }

Str format_into(std::uint8_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::uint16_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::uint32_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::uint64_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(u128 value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::int8_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::int16_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::int32_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(std::int64_t value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }
Str format_into(i128 value, char (&buf)[40]) noexcept { return decimal_into(value, buf); }

}  // namespace kelp::num
