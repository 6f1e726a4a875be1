// Escaping whole strings. The characters that stay as they are go out in
// runs; plain ASCII is skipped sixteen bytes at a time (SSE2, part of x86-64).
#include <emmintrin.h>

#include <kelp/str/escape.hpp>

#include "../char_/escape_impl.hpp"
#include "../fmt/piece_writer.hpp"

namespace kelp::str::detail {

namespace {

using char_::detail::EscapeClass;

// The ASCII bytes that escape_debug_ext changes under `args`, as a 128-bit set.
struct AsciiSet {
  std::uint64_t lo, hi;
  bool contains(std::uint8_t b) const noexcept { return ((b < 64 ? lo : hi) >> (b & 63)) & 1; }
};

AsciiSet debug_escaped_ascii(char_::EscapeDebugExtArgs args) noexcept {
  AsciiSet s{0xFFFFFFFFULL, 0};  // the controls below U+0020
  if (args.escape_double_quote) s.lo |= 1ULL << '"';
  if (args.escape_single_quote) s.lo |= 1ULL << '\'';
  s.hi |= 1ULL << ('\\' - 64);
  s.hi |= 1ULL << (0x7F - 64);
  return s;
}

// Of the sixteen bytes at `p`, the ones that are not printable ASCII
// needing no escape, one bit per byte. Signed, the bytes from 0x80 up are
// negative, so one compare finds them together with the controls.
class SpecialBytes {
 public:
  SpecialBytes(bool double_quote, bool single_quote) noexcept
      : space_(_mm_set1_epi8(0x20)),
        del_(_mm_set1_epi8(0x7F)),
        backslash_(_mm_set1_epi8('\\')),
        quote_(_mm_set1_epi8(double_quote ? '"' : '\\')),
        apostrophe_(_mm_set1_epi8(single_quote ? '\'' : '\\')) {}

  unsigned operator()(const std::uint8_t* p) const noexcept {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, space_), _mm_cmpeq_epi8(v, del_));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, backslash_));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, quote_));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, apostrophe_));
    return static_cast<unsigned>(_mm_movemask_epi8(bad));
  }

 private:
  __m128i space_, del_, backslash_, quote_, apostrophe_;
};

// The text between escapes goes out as it is, the escapes in its place;
// both through a PieceWriter, so that a string of controls is a few writes
// rather than one per character.
struct RunWriter {
  fmt::detail::PieceWriter& out;
  const std::uint8_t* run;

  fmt::Result flush(const std::uint8_t* upto) {
    if (upto == run) return fmt::Result::ok();
    return out.write(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upto - run));
  }
  // Writes the run before `at`, then `escape`, and starts a new run at `next`.
  fmt::Result replace(const std::uint8_t* at, const char* escape, std::size_t n, const std::uint8_t* next) {
    KELP_FMT_TRY(flush(at));
    run = next;
    return out.write(escape, n);
  }
};

}  // namespace

fmt::Result write_escaped_debug(fmt::Write& sink, Str text, char_::EscapeDebugExtArgs args) {
  fmt::detail::PieceWriter out(sink);
  KELP_FMT_TRY(write_escaped_debug_pieces(out, text, args));
  return out.flush();
}

fmt::Result write_escaped_debug_pieces(fmt::detail::PieceWriter& pieces, Str text, char_::EscapeDebugExtArgs args) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.len();
  const AsciiSet escaped = debug_escaped_ascii(args);
  const SpecialBytes special(args.escape_double_quote, args.escape_single_quote);
  RunWriter out{pieces, p};
  char buf[char_::detail::EscapeBuffer::CAPACITY];
  while (p < end) {
    if (end - p >= 16) {
      // Plain ASCII sixteen bytes at a time, then straight to the first byte
      // that may need work.
      unsigned bad = special(p);
      if (bad == 0) {
        p += 16;
        continue;
      }
      p += __builtin_ctz(bad);
    }
    std::uint8_t b = *p;
    if (b < 0x80) {
      if (!escaped.contains(b)) {
        ++p;
        continue;
      }
      // The controls without a letter escape and DEL are not printable.
      bool letter = b == 0 || b == '\t' || b == '\n' || b == '\r' || b == '\\' || b == '"' || b == '\'';
      std::size_t n = letter ? char_::detail::backslash_escape(b, buf) : char_::detail::unicode_escape(b, buf);
      KELP_FMT_TRY(out.replace(p, buf, n, p + 1));
      ++p;
      continue;
    }
    const char* q = reinterpret_cast<const char*>(p);
    char32_t c = decode_front(q);
    const auto* next = reinterpret_cast<const std::uint8_t*>(q);
    if (char_::detail::debug_escape_class(c, args) == EscapeClass::Itself) {
      p = next;
      continue;
    }
    KELP_FMT_TRY(out.replace(p, buf, char_::detail::unicode_escape(c, buf), next));
    p = next;
  }
  return out.flush(end);
}

fmt::Result write_escaped_default(fmt::Write& sink, Str text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.len();
  fmt::detail::PieceWriter pieces(sink);
  RunWriter out{pieces, p};
  char buf[char_::detail::EscapeBuffer::CAPACITY];
  while (p < end) {
    std::uint8_t b = *p;
    if (b >= 0x20 && b <= 0x7E && b != '\\' && b != '\'' && b != '"') {
      ++p;
      continue;
    }
    const char* q = reinterpret_cast<const char*>(p);
    char32_t c = decode_front(q);
    bool letter = c == '\t' || c == '\n' || c == '\r' || c == '\\' || c == '\'' || c == '"';
    std::size_t n = letter ? char_::detail::backslash_escape(c, buf) : char_::detail::unicode_escape(c, buf);
    const auto* next = reinterpret_cast<const std::uint8_t*>(q);
    KELP_FMT_TRY(out.replace(p, buf, n, next));
    p = next;
  }
  KELP_FMT_TRY(out.flush(end));
  return pieces.flush();
}

fmt::Result write_escaped_unicode(fmt::Write& sink, Str text) {
  const char* p = text.data();
  char buf[char_::detail::EscapeBuffer::CAPACITY];
  fmt::detail::PieceWriter out(sink);
  while (p < text.end()) {
    char32_t c = decode_front(p);
    KELP_FMT_TRY(out.write(buf, char_::detail::unicode_escape(c, buf)));
  }
  return out.flush();
}

fmt::Result display_escape_debug(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const EscapeDebug*>(value);
  KELP_FMT_TRY(f.write_str(e.front().as_str()));
  return write_escaped_debug(f.sink(), e.rest(),
                             {.escape_grapheme_extended = false, .escape_single_quote = true, .escape_double_quote = true});
}

fmt::Result display_escape_default(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const EscapeDefault*>(value);
  KELP_FMT_TRY(f.write_str(e.front().as_str()));
  return write_escaped_default(f.sink(), e.rest());
}

fmt::Result display_escape_unicode(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const EscapeUnicode*>(value);
  KELP_FMT_TRY(f.write_str(e.front().as_str()));
  return write_escaped_unicode(f.sink(), e.rest());
}

}  // namespace kelp::str::detail
