#include <bit>
#include <cstring>

#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>
#include <kelp/time/duration.hpp>

#include "../fmt/piece_writer.hpp"

namespace kelp::time {

using namespace kelp::literals;

namespace detail {

void duration_new_overflow(const panic::Location& loc) { panicking::panic("overflow in Duration::new", loc); }
void duration_add_overflow(const panic::Location& loc) { panicking::panic("overflow when adding durations", loc); }
void duration_sub_overflow(const panic::Location& loc) {
  panicking::panic("overflow when subtracting durations", loc);
}
void duration_mul_overflow(const panic::Location& loc) {
  panicking::panic("overflow when multiplying duration by scalar", loc);
}
void duration_div_by_zero(const panic::Location& loc) {
  panicking::panic("divide by zero error when dividing duration by scalar", loc);
}
void duration_chrono_overflow(const panic::Location& loc) {
  panicking::panic("overflow converting between Duration and std::chrono::duration", loc);
}
void duration_chrono_negative(const panic::Location& loc) {
  panicking::panic("cannot convert a negative std::chrono::duration to Duration", loc);
}
void duration_float_failed(const TryFromFloatSecsError& e, const panic::Location& loc) {
  panicking::panic(e.description(), loc);
}

}  // namespace detail

namespace {

using detail::NANOS_PER_SEC;

// A finite non-negative double is m * 2^e with an integer m below 2^53; the
// seconds are its integer part and the nanoseconds its fraction times 10^9,
// rounded to nearest with ties to even, all in exact integer arithmetic.
Result<Duration, TryFromFloatSecsError> from_double(double v) noexcept {
  using Kind = TryFromFloatSecsError::Kind;
  if (v < 0.0) return Err(TryFromFloatSecsError(Kind::Negative));
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mant = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return Err(TryFromFloatSecsError(Kind::OverflowOrNan));
  int exp;
  if (biased == 0) {
    exp = -1074;
  } else {
    mant |= std::uint64_t{1} << 52;
    exp = biased - 1075;
  }
  if (mant == 0) return Duration::ZERO;
  if (exp >= 0) {
    // An integer; it fits when below 2^64.
    if (exp > 11 || (mant << exp) >> exp != mant) return Err(TryFromFloatSecsError(Kind::OverflowOrNan));
    return Duration::from_secs(mant << exp);
  }
  const int shift = -exp;
  // The fraction times 10^9 is below 2^53 * 2^30 / 2^shift: under one half
  // for a shift of 84 or more.
  if (shift >= 84) return Duration::ZERO;
  const std::uint64_t secs = shift >= 64 ? 0 : mant >> shift;
  const std::uint64_t frac = shift >= 64 ? mant : mant & ((std::uint64_t{1} << shift) - 1);
  const num::u128 product = num::u128(frac) * NANOS_PER_SEC;
  const num::u128 mask = (num::u128(1) << shift) - 1;
  const num::u128 half = num::u128(1) << (shift - 1);
  auto nanos = static_cast<std::uint64_t>(product >> shift);
  const num::u128 rest = product & mask;
  if (rest > half || (rest == half && (nanos & 1))) ++nanos;
  if (nanos == NANOS_PER_SEC) {
    if (secs == ~std::uint64_t{0}) return Err(TryFromFloatSecsError(Kind::OverflowOrNan));
    return Duration::from_secs(secs + 1);
  }
  return Duration::new_(secs, static_cast<std::uint32_t>(nanos));
}

}  // namespace

// A float widens to a double exactly, so both share the exact conversion.
Result<Duration, TryFromFloatSecsError> Duration::try_from_secs_f64(double secs) noexcept { return from_double(secs); }
Result<Duration, TryFromFloatSecsError> Duration::try_from_secs_f32(float secs) noexcept {
  return from_double(static_cast<double>(secs));
}

Str TryFromFloatSecsError::description() const noexcept {
  return kind_ == Kind::Negative ? Str("cannot convert float seconds to Duration: value is negative")
                                 : Str("cannot convert float seconds to Duration: value is either too big or NaN");
}

namespace detail {

fmt::Result display_try_from_float_secs_error(const void* value, fmt::Formatter& f) {
  return f.pad(static_cast<const TryFromFloatSecsError*>(value)->description());
}

fmt::Result debug_try_from_float_secs_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const TryFromFloatSecsError*>(value);
  Str kind = e.kind() == TryFromFloatSecsError::Kind::Negative ? Str("Negative") : Str("OverflowOrNan");
  if (f.alternate()) return kelp::format_to(f.sink(), "TryFromFloatSecsError {{\n    kind: {},\n}}"_f, kind);
  return kelp::format_to(f.sink(), "TryFromFloatSecsError {{ kind: {} }}"_f, kind);
}

namespace {

fmt::Result write_fill_chars(fmt::Formatter& f, char32_t fill, std::size_t count);

}  // namespace

fmt::Result debug_duration(const void* value, fmt::Formatter& f) {
  const auto& d = *static_cast<const Duration*>(value);
  std::uint64_t integer;
  std::uint32_t fractional;
  unsigned frac_width;  // digits of the fraction in this unit
  Str suffix;
  std::size_t suffix_chars = 2;
  const std::uint32_t nanos = d.subsec_nanos();
  if (d.as_secs() > 0) {
    integer = d.as_secs();
    fractional = nanos;
    frac_width = 9;
    suffix = "s";
    suffix_chars = 1;
  } else if (nanos >= NANOS_PER_MILLI) {
    integer = nanos / NANOS_PER_MILLI;
    fractional = nanos % NANOS_PER_MILLI;
    frac_width = 6;
    suffix = "ms";
  } else if (nanos >= NANOS_PER_MICRO) {
    integer = nanos / NANOS_PER_MICRO;
    fractional = nanos % NANOS_PER_MICRO;
    frac_width = 3;
    suffix = "\xC2\xB5s";
  } else {
    integer = nanos;
    fractional = 0;
    frac_width = 0;
    suffix = "ns";
  }

  // All `frac_width` digits of the fraction (zeros beyond them up to nine), and
  // `significant`, the count up to its last non-zero digit.
  const Option<std::uint16_t> precision = f.precision();
  char digits[9];
  std::memset(digits, '0', sizeof digits);
  unsigned significant = 0;
  if (fractional > 0) {
    // Ending at the unit's last digit, the zeros before it already there.
    num::detail::write_pairs(fractional, digits + frac_width);
    significant = frac_width;
    while (digits[significant - 1] == '0') --significant;
  }
  const std::size_t end = precision.is_some() && *precision < 9 ? *precision : 9;
  std::size_t pos = significant;

  // Cut at the precision: round half to even on the digits left out (the
  // first of them decides, a '5' alone is the tie).
  bool integer_overflow = false;
  if (significant > end) {
    pos = end;
    const char first = digits[end];
    bool round_up = first > '5' || (first == '5' && significant > end + 1);
    if (first == '5' && significant == end + 1)
      round_up = pos > 0 ? ((digits[pos - 1] - '0') & 1) != 0 : (integer & 1) != 0;
    for (std::size_t i = end; i < sizeof digits; ++i) digits[i] = '0';
    if (round_up) {
      std::size_t i = pos;
      bool carry = true;
      while (carry && i > 0) {
        --i;
        if (digits[i] < '9') {
          ++digits[i];
          carry = false;
        } else {
          digits[i] = '0';
        }
      }
      if (carry) {
        if (integer == ~std::uint64_t{0}) integer_overflow = true;
        else ++integer;
      }
    }
  }

  const std::size_t frac_count = precision.is_some() ? *precision : pos;
  const Str prefix = f.sign_plus() ? Str("+") : Str("");

  // prefix, integer, '.', up to nine digits; the zeros beyond and the
  // suffix follow.
  char head[1 + 20 + 1 + 9];
  std::size_t n = 0;
  if (!prefix.is_empty()) head[n++] = '+';
  if (integer_overflow) {
    std::memcpy(head + n, "18446744073709551616", 20);
    n += 20;
  } else {
    const unsigned count = num::detail::dec_count(integer);
    num::detail::write_dec_counted(integer, head + n, count);
    n += count;
  }
  const std::size_t listed = frac_count < 9 ? frac_count : 9;
  if (frac_count > 0) {
    head[n++] = '.';
    std::memcpy(head + n, digits, sizeof digits);  // all nine: one fixed move
    n += listed;
  }
  const std::size_t zeros = frac_count - listed;
  const std::size_t chars = n + zeros + suffix_chars;

  auto body = [&]() -> fmt::Result {
    KELP_FMT_TRY(f.write_str(Str::from_utf8_unchecked(head, n)));
    static constexpr char ZEROS[] = "0000000000000000000000000000000000000000000000000000000000000000";
    std::size_t left = zeros;
    while (left > 0) {
      std::size_t k = left < 64 ? left : 64;
      KELP_FMT_TRY(f.write_str(Str::from_utf8_unchecked(ZEROS, k)));
      left -= k;
    }
    return f.write_str(suffix);
  };

  const Option<std::uint16_t> width = f.width();
  if (width.is_none() || *width <= chars) return body();
  const std::size_t padding = *width - chars;
  const Option<fmt::Alignment> align = f.align();
  std::size_t before = 0;
  if (align.is_some() && *align == fmt::Alignment::Right) before = padding;
  else if (align.is_some() && *align == fmt::Alignment::Center) before = padding / 2;
  const char32_t fill = f.fill();
  KELP_FMT_TRY(write_fill_chars(f, fill, before));
  KELP_FMT_TRY(body());
  return write_fill_chars(f, fill, padding - before);
}

namespace {

// In runs, not one write per character.
fmt::Result write_fill_chars(fmt::Formatter& f, char32_t fill, std::size_t count) {
  fmt::detail::PieceWriter out(f.sink());
  KELP_FMT_TRY(out.fill(fill, count));
  return out.flush();
}

}  // namespace

}  // namespace detail

}  // namespace kelp::time
