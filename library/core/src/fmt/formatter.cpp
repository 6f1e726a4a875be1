// String and number padding.
#include <kelp/fmt/formatter.hpp>
#include <kelp/str/count.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::fmt {

namespace {

// The lead byte tells the length of a character: only lead bytes are read.
inline std::size_t char_len_from_lead(unsigned char b) noexcept {
  // The byte must start a character of valid UTF-8; the width is looked up, not checked.
  return str::detail::utf8_width_of_valid_lead(b);
}

// Both counts are fill characters, not bytes, and together they make up the padding that was
// split.
struct Padding {
  std::size_t before;
  std::size_t after;
};

// `unset` is the caller's default for when no alignment was given: pad passes Left, pad_integral
// passes Right.
inline Padding split_padding(std::size_t padding, Option<Alignment> align, Alignment unset) noexcept {
  Alignment a = align.is_some() ? *align : unset;
  switch (a) {
    case Alignment::Left: return {0, padding};
    case Alignment::Right: return {padding, 0};
    // The odd character goes after the text: a padding of 5 splits into 2 before and 3 after.
    case Alignment::Center: return {padding / 2, padding - padding / 2};
  }
  return {0, padding};
}

}  // namespace

// Flags built by hand may hold a fill past U+10FFFF or a surrogate.
char32_t FormattingOptions::get_fill() const noexcept {
  return detail::scalar_or_replacement(static_cast<char32_t>(flags_ & flags::FILL_MASK));
}

char32_t Formatter::fill() const noexcept { return options_.get_fill(); }

// The fill goes out in runs of up to 32 bytes rather than one character per
// call: the sink sees the same text in far fewer calls.
Result Formatter::write_fill(char32_t fill, std::size_t count) {
  if (count == 0) return Result::ok();
  if (fill < 0x80) {
    // An ASCII fill takes one byte per character, so `count` is also the byte count and the bytes
    // can be set in place. A null result falls through to the runs below.
    if (std::uint8_t* at = detail::room_for(*sink_, count)) {
      __builtin_memset(at, static_cast<int>(fill), count);
      detail::commit_room(*sink_, count);
      return Result::ok();
    }
  }
  char run[32];
  std::size_t n, per_run;
  if (fill < 0x80) {
    n = 1;
    per_run = sizeof run;
    __builtin_memset(run, static_cast<int>(fill), count < per_run ? count : per_run);
  } else {
    char unit[4];
    n = encode_utf8(fill, unit);
    // A run holds whole characters only, so no write splits a sequence: a 3-byte fill gives 10
    // characters, 30 bytes, per run.
    per_run = sizeof run / n;
    std::size_t chars = count < per_run ? count : per_run;
    for (std::size_t i = 0; i < chars; ++i) __builtin_memcpy(run + i * n, unit, n);
  }
  while (count > 0) {
    // The last run may be shorter; the same bytes in `run` serve each turn.
    std::size_t k = count < per_run ? count : per_run;
    KELP_FMT_TRY(detail::put_str(*sink_, Str::from_utf8_unchecked(run, k * n)));
    count -= k;
  }
  return Result::ok();
}

Result Formatter::pad(Str text) {
  std::uint32_t fl = options_.flags();
  if (!(fl & (flags::WIDTH | flags::PRECISION))) return detail::put_str(*sink_, text);

  std::size_t count;
  if (fl & flags::PRECISION) {
    const char* p = text.data();
    const char* end = p + text.len();
    // Precision caps characters, not bytes: with a precision of 2, "aéb" is cut after 3 bytes. The
    // walk also yields the character count that the width test needs, so the text is not counted
    // again.
    std::size_t max = options_.precision_field();
    count = 0;
    while (count < max && p < end) {
      p += char_len_from_lead(static_cast<unsigned char>(*p));
      ++count;
    }
    // The walk steps by lead bytes only; a valid string ends on a boundary.
    text = Str::from_utf8_unchecked(text.data(), static_cast<std::size_t>(p - text.data()));
  } else {
    count = str::count::count_chars(text);
  }

  std::size_t width = options_.width_field();
  // Width is a minimum and never cuts text. This return also keeps the subtraction below from
  // wrapping around.
  if (count >= width) return detail::put_str(*sink_, text);

  Padding pad = split_padding(width - count, options_.get_align(), Alignment::Left);
  char32_t fill_char = fill();
  KELP_FMT_TRY(write_fill(fill_char, pad.before));
  KELP_FMT_TRY(detail::put_str(*sink_, text));
  return write_fill(fill_char, pad.after);
}

// `length` covers the sign, the prefix if `#` is set, and the digits. For -42 in width 6 it is 3,
// which leaves 3 to pad: right-aligned fill goes before the '-', while sign-aware zeros go after
// it and give -00042.
Result Formatter::pad_integral(bool is_nonnegative, Str prefix, Str digits) {
  std::uint32_t fl = options_.flags();
  char32_t sign = 0;
  std::size_t length = digits.len();
  if (!is_nonnegative) {
    sign = U'-';
    ++length;
  } else if (fl & flags::SIGN_PLUS) {
    sign = U'+';
    ++length;
  }
  bool alternate = fl & flags::ALTERNATE;
  if (alternate) length += str::count::count_chars(prefix);

  // Sign and prefix go out together when they fit a small buffer.
  auto write_prefix = [&]() -> Result {
    if (!sign && !alternate) return Result::ok();
    char buf[16];
    std::size_t n = 0;
    if (sign) buf[n++] = static_cast<char>(sign);
    // One byte is kept back for the sign, so both always fit in `buf`. A longer prefix takes the
    // two separate writes below.
    if (alternate && prefix.len() <= sizeof buf - 1) {
      for (std::size_t i = 0; i < prefix.len(); ++i) buf[n++] = prefix.data()[i];
      return detail::put_str(*sink_, Str::from_utf8_unchecked(buf, n));
    }
    if (n) KELP_FMT_TRY(detail::put_str(*sink_, Str::from_utf8_unchecked(buf, n)));
    if (alternate) KELP_FMT_TRY(detail::put_str(*sink_, prefix));
    return Result::ok();
  };

  std::size_t width = options_.width_field();
  if (length >= width) {
    KELP_FMT_TRY(write_prefix());
    return detail::put_str(*sink_, digits);
  }
  // Zeros go between prefix and digits, whatever fill and alignment were asked for: 1f with prefix
  // 0x in width 8 has length 4 and becomes 0x00001f.
  if (fl & flags::SIGN_AWARE_ZERO_PAD) {
    FormattingOptions saved = options_;
    options_.fill(U'0').align(Alignment::Right);
    KELP_FMT_TRY(write_prefix());
    KELP_FMT_TRY(write_fill(U'0', width - length));
    KELP_FMT_TRY(detail::put_str(*sink_, digits));
    options_ = saved;
    return Result::ok();
  }
  // Numbers lean right by default, where pad leans text left.
  Padding pad = split_padding(width - length, options_.get_align(), Alignment::Right);
  char32_t fill_char = fill();
  KELP_FMT_TRY(write_fill(fill_char, pad.before));
  KELP_FMT_TRY(write_prefix());
  KELP_FMT_TRY(detail::put_str(*sink_, digits));
  return write_fill(fill_char, pad.after);
}

}  // namespace kelp::fmt
