#include <kelp/str/case_conversion.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include <kelp/char_/properties.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/unicode/conversions.hpp>

namespace kelp::str {

namespace {

constexpr char32_t CAPITAL_SIGMA = 0x3A3;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr std::uint64_t ONES = 0x0101010101010101ull;

using str::detail::decode_back;
using str::detail::decode_front;

// Output is gathered in a small stack buffer and appended to the String a
// block at a time, always at character boundaries.
class Out {
 public:
  explicit Out(String& s) noexcept : s_(s) {}
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Room for at least n more bytes (n <= SIZE).
  std::uint8_t* room(std::size_t n) {
    if (len_ + n > SIZE) flush();
    return buf_ + len_;
  }
  void commit(std::size_t n) noexcept { len_ += n; }
  void push_ascii(std::uint8_t b) {
    *room(1) = b;
    commit(1);
  }
  void push(char32_t c) {
    std::uint8_t* p = room(4);
    commit(encode(c, p));
  }
  void push_mapping(const std::array<char32_t, 3>& m) {
    std::uint8_t* p = room(12);
    std::size_t n = encode(m[0], p);
    if (m[1] != 0) {
      n += encode(m[1], p + n);
      if (m[2] != 0) n += encode(m[2], p + n);
    }
    commit(n);
  }
  // Appends n bytes as they are.
  void append(const std::uint8_t* p, std::size_t n) {
    if (n > SIZE - len_) {
      flush();
      if (n > SIZE) {
        s_.push_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(p), n));
        return;
      }
    }
    std::memcpy(buf_ + len_, p, n);
    len_ += n;
  }
  void flush() {
    if (len_ == 0) return;
    s_.push_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(buf_), len_));
    len_ = 0;
  }

  static constexpr std::size_t SIZE = 128;

 private:
  static std::size_t encode(char32_t c, std::uint8_t* p) noexcept {
    return fmt::encode_utf8(c, reinterpret_cast<char*>(p));
  }

  String& s_;
  std::uint8_t buf_[SIZE];
  std::size_t len_ = 0;
};

// One ASCII byte: 'A'-'Z' to lower case (lower) or 'a'-'z' to upper case.
inline std::uint8_t convert_ascii_byte(unsigned c, bool lower) noexcept {
  if (lower) return static_cast<std::uint8_t>(c - 'A' < 26u ? c | 0x20u : c);
  return static_cast<std::uint8_t>(c - 'a' < 26u ? c & ~0x20u : c);
}

// Converts the letters of eight ASCII bytes: 'A'-'Z' to lower case (lower)
// or 'a'-'z' to upper case. Adding 0x80 - first sets a byte's top bit when
// it is at or above `first`; no byte carries into the next since all are
// below 0x80.
inline std::uint64_t convert_ascii_word(std::uint64_t w, bool lower) noexcept {
  const std::uint64_t first = lower ? 'A' : 'a';
  const std::uint64_t ge_first = w + (0x80 - first) * ONES;
  const std::uint64_t gt_last = w + (0x80 - first - 26) * ONES;
  const std::uint64_t letters = (ge_first & ~gt_last) & HIGH_BITS;
  return w ^ (letters >> 2);  // flips 0x20 of the letters
}

// A run of ASCII bytes from p (p[0] may be any byte): eight at a time while
// eight remain, byte by byte in the last seven. A word with a non-ASCII
// byte is converted and stored whole, and only the bytes before that one
// are kept: the conversion's carries run towards later bytes, so the bytes
// kept are right. Returns where the first non-ASCII byte is (or the end).
const std::uint8_t* convert_ascii_run(const std::uint8_t* p, const std::uint8_t* end, Out& out, bool lower) {
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t high = w & HIGH_BITS;
    const std::uint64_t converted = convert_ascii_word(w, lower);
    std::memcpy(out.room(8), &converted, 8);
    if (high != 0) {
      const auto k = static_cast<std::size_t>(__builtin_ctzll(high) / 8);
      out.commit(k);
      return p + k;
    }
    out.commit(8);
    p += 8;
  }
  while (p < end && *p < 0x80) out.push_ascii(convert_ascii_byte(*p++, lower));
  return p;
}

// The ASCII prefix: 16-byte blocks while they are all ASCII, then as
// convert_ascii_run. Returns where the first non-ASCII byte is (or the end).
const std::uint8_t* convert_ascii_prefix(const std::uint8_t* p, const std::uint8_t* end, Out& out,
                                         bool lower) {
  while (end - p >= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    if (((a | b) & HIGH_BITS) != 0) break;
    a = convert_ascii_word(a, lower);
    b = convert_ascii_word(b, lower);
    std::uint8_t* o = out.room(16);
    std::memcpy(o, &a, 8);
    std::memcpy(o + 8, &b, 8);
    out.commit(16);
    p += 16;
  }
  return convert_ascii_run(p, end, out, lower);
}

// Lead bytes E3-E9 start the characters U+3000-U+9FFF (CJK symbols and
// punctuation, kana, Bopomofo, Hangul compatibility jamo, the CJK
// ideographs), EB and EC those of U+B000-U+CFFF (Hangul syllables). None of
// them has a lower, upper or title mapping (the case tables hold no entry
// there; a test checks every one), so runs of them are copied as they are.
inline bool caseless_lead(std::uint8_t b) noexcept {
  return static_cast<std::uint8_t>(b - 0xE3) < 7 || static_cast<std::uint8_t>(b - 0xEB) < 2;
}

// Copies the run of caseless three-byte characters starting at p, whose
// lead byte is caseless; returns where the run ends. The text is valid
// UTF-8, so each such lead byte has its two continuation bytes.
const std::uint8_t* copy_caseless_run(const std::uint8_t* p, const std::uint8_t* end, Out& out) {
  const std::uint8_t* q = p + 3;
  while (q < end && caseless_lead(*q)) q += 3;
  out.append(p, static_cast<std::size_t>(q - p));
  return q;
}

std::size_t offset_in(Str s, const std::uint8_t* p) noexcept {
  return static_cast<std::size_t>(p - reinterpret_cast<const std::uint8_t*>(s.data()));
}

// The last spans a case search reported (see conversions::detail::CaseSpan),
// most recent first: most characters of a text fall in one of them, and then
// need no table search.
class SpanCache {
 public:
  using Span = unicode::conversions::detail::CaseSpan;
  using Search = std::array<char32_t, 3> (*)(char32_t, Span&) noexcept;
  explicit SpanCache(Search search) noexcept : search_(search) {
    for (Span& s : spans_) s = Span::empty();
  }

  void append(char32_t c, Out& out) {
    for (std::size_t i = 0; i < WAYS; ++i) {
      if (spans_[i].covers(c)) {
        out.push(spans_[i].map(c));
        if (i != 0) std::swap(spans_[i], spans_[0]);
        return;
      }
    }
    for (std::size_t i = WAYS - 1; i > 0; --i) spans_[i] = spans_[i - 1];
    out.push_mapping(search_(c, spans_[0]));
  }

 private:
  static constexpr std::size_t WAYS = 4;
  Search search_;
  Span spans_[WAYS];
};

// Lowercases [p, end) of s character by character, the sigma by its rule.
void lowercase_rest(Str s, const std::uint8_t* p, const std::uint8_t* end, Out& out) {
  SpanCache cache(unicode::conversions::detail::to_lower_span);
  while (p < end) {
    if (*p < 0x80) {
      p = convert_ascii_run(p, end, out, true);
      continue;
    }
    if (caseless_lead(*p)) {
      p = copy_caseless_run(p, end, out);
      continue;
    }
    const std::uint8_t* at = p;
    const char32_t c = decode_front(p);
    if (c == CAPITAL_SIGMA)
      out.push(map_uppercase_sigma(s, offset_in(s, at)));
    else
      cache.append(c, out);
  }
}

}  // namespace

char32_t map_uppercase_sigma(Str s, std::size_t i) noexcept {
  constexpr char32_t SMALL = 0x3C3, FINAL = 0x3C2;
  if (i == 0) return SMALL;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::uint8_t* end = begin + s.len();
  // Backwards from the sigma: the first character that is not case-ignorable
  // must be cased.
  const std::uint8_t* back = begin + i;
  bool cased_before = false;
  while (back > begin) {
    const char32_t c = decode_back(back);
    if (char_::is_case_ignorable(c)) continue;
    cased_before = char_::is_cased(c);
    break;
  }
  if (!cased_before) return SMALL;
  // Forwards from after the sigma (two bytes): a cased character there means
  // the sigma is inside a word.
  const std::uint8_t* fwd = begin + i + 2;
  while (fwd < end) {
    const char32_t c = decode_front(fwd);
    if (char_::is_case_ignorable(c)) continue;
    return char_::is_cased(c) ? SMALL : FINAL;
  }
  return FINAL;
}

String to_lowercase(Str s) {
  String result = String::with_capacity(s.len());
  {
    Out out(result);
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::uint8_t* end = p + s.len();
    p = convert_ascii_prefix(p, end, out, true);
    lowercase_rest(s, p, end, out);
    out.flush();
  }
  return result;
}

String to_uppercase(Str s) {
  String result = String::with_capacity(s.len());
  {
    Out out(result);
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::uint8_t* end = p + s.len();
    p = convert_ascii_prefix(p, end, out, false);
    SpanCache cache(unicode::conversions::detail::to_upper_span);
    while (p < end) {
      if (*p < 0x80) {
        p = convert_ascii_run(p, end, out, false);
        continue;
      }
      if (caseless_lead(*p)) {
        p = copy_caseless_run(p, end, out);
        continue;
      }
      cache.append(decode_front(p), out);
    }
    out.flush();
  }
  return result;
}

String word_to_titlecase(Str s) {
  String result = String::with_capacity(s.len());
  {
    Out out(result);
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::uint8_t* end = p + s.len();
    while (p < end) {
      const std::uint8_t* at = p;
      const char32_t c = decode_front(p);
      if (char_::is_cased(c)) {
        out.push_mapping(unicode::conversions::to_title(c));
        lowercase_rest(s, p, end, out);
        break;
      }
      const std::size_t n = static_cast<std::size_t>(p - at);
      std::memcpy(out.room(n), at, n);
      out.commit(n);
    }
    out.flush();
  }
  return result;
}

}  // namespace kelp::str
