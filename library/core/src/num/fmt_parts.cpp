// Formatted parts: their lengths, copying them into a buffer, and writing
// them through a formatter with padding.
#include <kelp/fmt/formatter.hpp>
#include <kelp/num/fmt_parts.hpp>

#include <cstring>

#include "digits.hpp"

namespace kelp::num::imp::fmt {

namespace {
// Sticks at the largest size instead of wrapping. A wrapped total would look short, and
// pad_formatted_parts would add fill to a text that is already too long.
inline std::size_t saturating_add(std::size_t a, std::size_t b) noexcept {
  std::size_t sum;
  return __builtin_add_overflow(a, b, &sum) ? ~std::size_t{0} : sum;
}

// The digits of a Number part, at the end of a five-byte buffer.
struct NumberDigits {
  // Five bytes hold the largest 16-bit value, 65535. Fewer digits sit at the end, with `start` at
  // the first of them. As `start` points into the object's own buffer, a copy would still refer to
  // the original, so use it in place.
  std::uint8_t buf[5];
  const std::uint8_t* start;
  explicit NumberDigits(std::uint16_t v) noexcept : start(digits::write_dec(v, buf + sizeof buf)) {}
  std::size_t len() const noexcept { return static_cast<std::size_t>(buf + sizeof buf - start); }
};
}  // namespace

// Must agree with what write() produces, because write() checks its space and copies by this
// length.
std::size_t Part::len() const noexcept {
  switch (kind_) {
    case Kind::Zeros: return zeros_;
    case Kind::Number: return digits::dec_digit_count(number_);
    case Kind::Bytes: return bytes_.len;
  }
  return 0;
}

// The space is checked before the first byte is stored, so a part that does not fit leaves `out`
// untouched.
Option<std::size_t> Part::write(std::span<std::uint8_t> out) const noexcept {
  std::size_t n = len();
  if (out.size() < n) return None;
  switch (kind_) {
    case Kind::Zeros:
      std::memset(out.data(), '0', n);
      break;
    case Kind::Number: {
      NumberDigits d(number_);
      std::memcpy(out.data(), d.start, n);
      break;
    }
    case Kind::Bytes:
      // An empty part may carry a null pointer, which memcpy does not accept even for a length of
      // zero.
      if (n) std::memcpy(out.data(), bytes_.ptr, n);
      break;
  }
  return n;
}

std::size_t Formatted::len() const noexcept {
  std::size_t n = sign_.len();
  for (const Part& p : parts_) n = saturating_add(n, p.len());
  return n;
}

// On None the sign and the earlier parts may already be in `out`, so its contents count only when
// a length is returned.
Option<std::size_t> Formatted::write(std::span<std::uint8_t> out) const noexcept {
  std::size_t sign_len = sign_.len();
  if (out.size() < sign_len) return None;
  if (sign_len) std::memcpy(out.data(), sign_.data(), sign_len);
  std::size_t written = sign_len;
  for (const Part& p : parts_) {
    // `written` cannot pass the end of `out`, since the sign and each part were checked against
    // the space left. That keeps subspan within its precondition.
    Option<std::size_t> n = p.write(out.subspan(written));
    if (n.is_none()) return None;
    written += *n;
  }
  return written;
}

}  // namespace kelp::num::imp::fmt

namespace kelp::fmt {

namespace {
constexpr char ZEROS[65] = "0000000000000000000000000000000000000000000000000000000000000000";
}

Result Formatter::write_formatted_parts(const num::imp::fmt::Formatted& formatted) {
  using num::imp::fmt::Part;
  if (!formatted.sign().is_empty()) KELP_FMT_TRY(sink_->write_str(formatted.sign()));
  for (const Part& part : formatted.parts()) {
    switch (part.kind()) {
      case Part::Kind::Zeros:
        // Long runs go out in slices of one constant, without a buffer of their own: 150 zeros are
        // written as 64, 64 and 22.
        for (std::size_t n = part.zeros(); n > 0;) {
          std::size_t chunk = n < 64 ? n : 64;
          KELP_FMT_TRY(sink_->write_str(Str::from_utf8_unchecked(ZEROS, chunk)));
          n -= chunk;
        }
        break;
      case Part::Kind::Number: {
        num::imp::fmt::NumberDigits d(part.number());
        KELP_FMT_TRY(sink_->write_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(d.start), d.len())));
        break;
      }
      case Part::Kind::Bytes:
        KELP_FMT_TRY(sink_->write_str(Str::from_utf8_unchecked(part.bytes())));
        break;
    }
  }
  return Result::ok();
}

Result Formatter::pad_formatted_parts(const num::imp::fmt::Formatted& formatted) {
  std::size_t width = options_.width_field();
  if (width == 0) return write_formatted_parts(formatted);

  // Zero padding changes the fill and the alignment below, so each return from here on goes
  // through `finish`, which puts the caller's options back after an error too.
  const FormattingOptions saved = options_;
  // A copy, because the sign may be taken out of it while the caller's value is const.
  num::imp::fmt::Formatted parts = formatted;
  auto finish = [&](Result r) {
    options_ = saved;
    return r;
  };
  // The sign is written first so that the zeros fall between it and the digits. With width 8, -1.5
  // writes '-', leaves width 7 for three characters, and becomes -00001.5. A fill or alignment
  // chosen by the caller is overridden.
  if (options_.get_sign_aware_zero_pad()) {
    Str sign = parts.sign();
    if (Result r = sink_->write_str(sign); r.is_err()) return finish(r);
    parts.set_sign("");
    // Without the test, a sign wider than the field would wrap the unsigned width to a huge one.
    width = width > sign.len() ? width - sign.len() : 0;
    options_.fill(U'0').align(Alignment::Right);
  }

  std::size_t len = parts.len();
  // Also guarantees that the subtraction below does not wrap.
  if (len >= width) return finish(write_formatted_parts(parts));

  std::size_t padding = width - len;
  std::size_t before;
  Option<Alignment> align = options_.get_align();
  // With no alignment given, the parts go to the right. Centring puts the odd character after
  // them: padding 5 gives 2 before and 3 after.
  if (align.is_none() || *align == Alignment::Right) before = padding;
  else if (*align == Alignment::Center) before = padding / 2;
  else before = 0;
  // Read after the options were changed, so that zero padding gets '0' here.
  char32_t fill_char = fill();
  if (Result r = write_fill(fill_char, before); r.is_err()) return finish(r);
  if (Result r = write_formatted_parts(parts); r.is_err()) return finish(r);
  return finish(write_fill(fill_char, padding - before));
}

}  // namespace kelp::fmt
