#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

#include <kelp/str/converts.hpp>
#include <kelp/str/pattern.hpp>
#include <kelp/str/str.hpp>

namespace kelp::str::pattern {

namespace detail {
struct StrSearcherAccess {
  static Option<Match> two_way_match(StrSearcher& s) noexcept {
    const SearchStep step = s.two_way_forward<true>();
    if (step.kind == SearchStep::Kind::Hit) return Match{step.start, step.end};
    return None;
  }
};
}  // namespace detail

namespace {

constexpr std::size_t NOT_FOUND = str::detail::NOT_FOUND;

inline bool is_continuation(std::uint8_t b) noexcept { return (b & 0xC0) == 0x80; }

// The maximal suffix of a[0..n) under the byte order (or, with Reversed,
// under the reversed order): its start and its period. One left-to-right
// scan with a candidate start `left`, the compared position `right +
// offset` and the current period. With FromEnd the needle is read from its
// end (the maximal suffix of the reversed needle), and the scan stops once
// the candidate period reaches `stop_period` (0: never).
struct Suffix {
  std::size_t pos;
  std::size_t period;
};

template <bool Reversed, bool FromEnd>
Suffix maximal_suffix_scan(const std::uint8_t* a, std::size_t n, std::size_t stop_period) noexcept {
  const auto at = [a, n](std::size_t i) noexcept { return FromEnd ? a[n - 1 - i] : a[i]; };
  std::size_t left = 0, right = 1, offset = 0, period = 1;
  while (right + offset < n) {
    const std::uint8_t x = at(right + offset);
    const std::uint8_t y = at(left + offset);
    if (Reversed ? x > y : x < y) {
      // The suffix at `right` is smaller: the period grows to cover it.
      right += offset + 1;
      offset = 0;
      period = right - left;
    } else if (x == y) {
      if (offset + 1 == period) {
        right += offset + 1;
        offset = 0;
      } else {
        ++offset;
      }
    } else {
      // A larger suffix starts at `right`.
      left = right;
      ++right;
      offset = 0;
      period = 1;
    }
    if (period == stop_period) break;
  }
  return {left, period};
}

template <bool Reversed>
Suffix maximal_suffix(const std::uint8_t* a, std::size_t n) noexcept {
  return maximal_suffix_scan<Reversed, false>(a, n, 0);
}

// The start of the maximal suffix of the reversed needle, the scan stopping
// at `known_period`.
template <bool Reversed>
std::size_t reverse_maximal_suffix(const std::uint8_t* a, std::size_t n, std::size_t known_period) noexcept {
  return maximal_suffix_scan<Reversed, true>(a, n, known_period).pos;
}

inline std::uint64_t byte_mask_of(const std::uint8_t* a, std::size_t n) noexcept {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{1} << (a[i] & 63);
  return m;
}

// The offset compared along with the first byte by the vector filter: the
// last index whose byte differs from the first, among the last four; 0 when
// the first byte equals all four (or the needle is shorter than 2 bytes).
inline std::size_t probe_offset(const std::uint8_t* nd, std::size_t n) noexcept {
  if (n < 2) return 0;
  for (std::size_t k = 1; k <= 4 && k < n; ++k)
    if (nd[n - k] != nd[0]) return n - k;
  return 0;
}

inline std::uint32_t load32(const std::uint8_t* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline __m128i load128(const std::uint8_t* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Compares needle bytes k..n-1 with the window at h (the bytes before k are
// known to match): n when all match, else an index at or before the first
// mismatch (how far the compare got, for the work budget). Four bytes at a
// time, the last word aligned to the needle's end.
inline std::size_t verify_from(const std::uint8_t* h, const std::uint8_t* nd, std::size_t n, std::size_t k) noexcept {
  if (n < k + 4) {
    while (k < n && h[k] == nd[k]) ++k;
    return k;
  }
  for (; k + 4 <= n; k += 4)
    if (load32(h + k) != load32(nd + k)) return k;
  if (k < n && load32(h + n - 4) != load32(nd + n - 4)) return k;
  return n;
}

// The result of a filtered scan: a match at `at`, no match (NOT_FOUND), or,
// when `gave_up`, a position at or before the first match from which the
// Two-Way search takes over.
struct Scan {
  std::size_t at;
  bool gave_up;
};

// The vector filter gives up once verifying has cost more than this for the
// bytes scanned, so a long needle whose candidates keep failing late still
// costs linear time (Two-Way takes over). Only the bytes compared past a
// candidate's first 16 count: up to there each candidate costs the same.
inline bool over_budget(std::size_t work, std::size_t scanned, std::size_t n) noexcept {
  return work > 2 * scanned + 2 * n + 64;
}

// Compares a candidate window with the needle (the window's first byte is
// known to match), one class per needle length, so that the scan's
// candidate loop has no branch on it. The needle's first and last bytes are
// held in registers: two overlapping words or 16-byte vectors, so up to 32
// bytes each candidate costs the same. A longer needle continues word by
// word past its first 16 bytes, and those bytes are added to `work`, the
// budget that keeps the filter linear.
struct VerifyBytes {  // 2 or 3 bytes (the probe of 3 may be byte 1 or 2)
  const std::uint8_t* nd;
  std::size_t n;
  VerifyBytes(const std::uint8_t* needle, std::size_t len) noexcept : nd(needle), n(len) {}
  bool matches(const std::uint8_t* w, std::size_t&) const noexcept {
    return n == 2 || (w[1] == nd[1] && w[2] == nd[2]);
  }
};
template <class Word>
struct VerifyWords {  // sizeof(Word) to 2 * sizeof(Word) - 1 bytes
  Word first, last;
  std::size_t tail;  // the offset of the last word
  VerifyWords(const std::uint8_t* nd, std::size_t n) noexcept : tail(n - sizeof(Word)) {
    std::memcpy(&first, nd, sizeof(Word));
    std::memcpy(&last, nd + tail, sizeof(Word));
  }
  bool matches(const std::uint8_t* w, std::size_t&) const noexcept {
    Word a, b;
    std::memcpy(&a, w, sizeof(Word));
    std::memcpy(&b, w + tail, sizeof(Word));
    return ((a ^ first) | (b ^ last)) == 0;
  }
};
struct VerifyVectors {  // 16 bytes or more
  const std::uint8_t* nd;
  std::size_t n;
  __m128i head, last;
  VerifyVectors(const std::uint8_t* needle, std::size_t len) noexcept
      : nd(needle), n(len), head(load128(needle)), last(load128(needle + len - 16)) {}
  bool matches(const std::uint8_t* w, std::size_t& work) const noexcept {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(load128(w), head)) != 0xFFFF) return false;
    if (n <= 32) return _mm_movemask_epi8(_mm_cmpeq_epi8(load128(w + n - 16), last)) == 0xFFFF;
    const std::size_t reached = verify_from(w, nd, n, 16);
    work += reached - 16;
    return reached == n;
  }
};

// Candidates are the positions i in [from, len - n] where h[i] == nd[0] and
// h[i + d] == nd[d]. Requires len - n >= 15 (the last block is placed at
// len - n - 15).
template <class Verifier>
Scan scan_sse2(const std::uint8_t* h, std::size_t len, const std::uint8_t* nd, std::size_t n, std::size_t d,
               std::size_t from) noexcept {
  const std::size_t last = len - n;
  const __m128i first = _mm_set1_epi8(static_cast<char>(nd[0]));
  const __m128i probe = _mm_set1_epi8(static_cast<char>(nd[d]));
  const Verifier verifier(nd, n);
  std::size_t work = 0;
  const auto hits = [&](std::size_t b) noexcept -> __m128i {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + b));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + b + d));
    return _mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, probe));
  };
  const auto mask = [](__m128i v) noexcept -> std::uint64_t {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
  };
  const auto block = [&](std::size_t b) noexcept -> std::uint32_t { return static_cast<std::uint32_t>(mask(hits(b))); };
  // Verifies the candidates of `mask` (bit k: position base + k, 64
  // positions at most) lowest first: true with a match, or with a give-up
  // when the work is over budget after them; false otherwise.
  const auto candidates = [&](std::size_t base, std::uint64_t mask, Scan& out) noexcept -> bool {
    const std::size_t first_pos = base + static_cast<unsigned>(__builtin_ctzll(mask));
    do {
      const std::size_t pos = base + static_cast<unsigned>(__builtin_ctzll(mask));
      if (verifier.matches(h + pos, work)) {
        out = {pos, false};
        return true;
      }
      mask &= mask - 1;
    } while (mask != 0);
    // Over budget: Two-Way takes over at this mask's first candidate, a
    // character boundary at or before the first match.
    if (over_budget(work, base + 64 - from, n)) {
      out = {first_pos, true};
      return true;
    }
    return false;
  };
  std::size_t i = from;
  Scan out{NOT_FOUND, false};
  for (; i + 63 <= last; i += 64) {
    // One test for the 64 positions; the masks only when there is a candidate.
    const __m128i a = hits(i), b = hits(i + 16), c = hits(i + 32), e = hits(i + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e))) == 0) continue;
    const std::uint64_t m = mask(a) | mask(b) << 16 | mask(c) << 32 | mask(e) << 48;
    if (candidates(i, m, out)) return out;
  }
  for (; i + 15 <= last; i += 16)
    if (const std::uint32_t m = block(i); m != 0 && candidates(i, m, out)) return out;
  if (i <= last) {
    // The last block ends exactly at the last candidate; positions below i
    // are already done.
    const std::size_t b = last - 15;
    const std::uint32_t m = block(b) >> (i - b);
    if (m != 0 && candidates(i, m, out)) return out;
  }
  return {NOT_FOUND, false};
}

#define KELP_AVX2 __attribute__((target("avx2")))

// The same with 32 positions per block, 128 per round; requires len - n >= 31.
template <class Verifier>
KELP_AVX2 Scan scan_avx2(const std::uint8_t* h, std::size_t len, const std::uint8_t* nd, std::size_t n, std::size_t d,
                         std::size_t from) noexcept {
  const std::size_t last = len - n;
  const __m256i first = _mm256_set1_epi8(static_cast<char>(nd[0]));
  const __m256i probe = _mm256_set1_epi8(static_cast<char>(nd[d]));
  const Verifier verifier(nd, n);
  std::size_t work = 0;
  std::size_t i = from;
  // (Lambdas would not inherit the target attribute: local macros.)
#define KELP_HITS(b)                                                                                                   \
  _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + (b))), first),           \
                   _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + (b) + d)), probe))
#define KELP_MASK(v) static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)))
#define KELP_BLOCK(b) KELP_MASK(KELP_HITS(b))
#define KELP_CANDIDATES(base, mask_in)                                                                                 \
  do {                                                                                                                 \
    std::uint64_t mask = (mask_in);                                                                                    \
    const std::size_t first_pos = (base) + static_cast<unsigned>(__builtin_ctzll(mask));                               \
    do {                                                                                                               \
      const std::size_t pos = (base) + static_cast<unsigned>(__builtin_ctzll(mask));                                   \
      if (verifier.matches(h + pos, work)) return {pos, false};                                                       \
      mask &= mask - 1;                                                                                                \
    } while (mask != 0);                                                                                               \
    if (over_budget(work, (base) + 64 - from, n)) return {first_pos, true};                                            \
  } while (0)
  for (; i + 127 <= last; i += 128) {
    // One test for the 128 positions; the masks only when there is a candidate.
    const __m256i a = KELP_HITS(i), b = KELP_HITS(i + 32), c = KELP_HITS(i + 64), e = KELP_HITS(i + 96);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, e));
    if (_mm256_testz_si256(any, any)) continue;
    const std::uint64_t lo = KELP_MASK(a) | KELP_MASK(b) << 32;
    const std::uint64_t hi = KELP_MASK(c) | KELP_MASK(e) << 32;
    if (lo != 0) KELP_CANDIDATES(i, lo);
    if (hi != 0) KELP_CANDIDATES(i + 64, hi);
  }
  for (; i + 31 <= last; i += 32) {
    const std::uint32_t m = KELP_BLOCK(i);
    if (m != 0) KELP_CANDIDATES(i, m);
  }
  if (i <= last) {
    const std::size_t b = last - 31;
    const std::uint32_t m = KELP_BLOCK(b) >> (i - b);
    if (m != 0) KELP_CANDIDATES(i, m);
  }
#undef KELP_CANDIDATES
#undef KELP_BLOCK
#undef KELP_MASK
#undef KELP_HITS
  return {NOT_FOUND, false};
}

#undef KELP_AVX2

enum class Variant { Auto, Sse2, Avx2 };

using ScanFn = Scan (*)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, std::size_t,
                        std::size_t) noexcept;

// The scans by needle length class (below 4, 4 to 7, 8 to 15, 16 and more
// bytes), called through these tables so that the choice costs one indexed
// call and stays out of the callers' frames.
constexpr ScanFn SSE2_SCANS[] = {&scan_sse2<VerifyBytes>, &scan_sse2<VerifyWords<std::uint32_t>>,
                                 &scan_sse2<VerifyWords<std::uint64_t>>, &scan_sse2<VerifyVectors>};
constexpr ScanFn AVX2_SCANS[] = {&scan_avx2<VerifyBytes>, &scan_avx2<VerifyWords<std::uint32_t>>,
                                 &scan_avx2<VerifyWords<std::uint64_t>>, &scan_avx2<VerifyVectors>};

// A filtered scan of candidates [from, len - n]; the caller ensures
// len - n - from >= 15, n >= 2 and d != 0.
inline Scan scan(const std::uint8_t* h, std::size_t len, const std::uint8_t* nd, std::size_t n, std::size_t d,
                 std::size_t from, Variant v) noexcept {
  const std::size_t c = n >= 16 ? 3 : n >= 8 ? 2 : n >= 4 ? 1 : 0;
  if (v != Variant::Sse2 && len - n >= 31 && str::detail::has_avx2_validation())
    return AVX2_SCANS[c](h, len, nd, n, d, from);
  return SSE2_SCANS[c](h, len, nd, n, d, from);
}

inline std::size_t slide(const std::uint8_t* h, std::size_t len, const std::uint8_t* nd, std::size_t n,
                         std::size_t from) noexcept {
  for (std::size_t i = from; i + n <= len; ++i)
    if (h[i] == nd[0] && std::memcmp(h + i + 1, nd + 1, n - 1) == 0) return i;
  return NOT_FOUND;
}

bool contained(Str needle, Str haystack, Variant v) noexcept {
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle.data());
  const auto* h = reinterpret_cast<const std::uint8_t*>(haystack.data());
  const std::size_t n = needle.len(), len = haystack.len();
  if (n == 0) return true;
  if (n > len) return false;
  if (n == len) return std::memcmp(nd, h, n) == 0;
  if (n == 1) return detail::byte_find(h, len, nd[0]) != NOT_FOUND;
  const std::size_t d = probe_offset(nd, n);
  if (d == 0) return StrSearcher::new_(haystack, needle).next_match().is_some();
  if (len < n + 15) return slide(h, len, nd, n, 0) != NOT_FOUND;
  const Scan r = scan(h, len, nd, n, d, 0, v);
  if (!r.gave_up) return r.at != NOT_FOUND;
  StrSearcher rest = StrSearcher::new_(Str::from_utf8_unchecked(haystack.data() + r.at, len - r.at), needle);
  return detail::StrSearcherAccess::two_way_match(rest).is_some();
}

}  // namespace

StrSearcher StrSearcher::new_(Str haystack, Str needle) noexcept {
  StrSearcher s;
  s.hay_ = haystack.data();
  s.hay_len_ = haystack.len();
  s.needle_ = needle.data();
  s.needle_len_ = needle.len();
  s.position_ = 0;
  s.end_ = haystack.len();
  if (needle.is_empty()) {
    s.empty_ = true;
    return s;
  }
  s.empty_ = false;
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle.data());
  const std::size_t n = needle.len();

  const Suffix lt = maximal_suffix<false>(nd, n);
  const Suffix gt = maximal_suffix<true>(nd, n);
  const Suffix crit = lt.pos > gt.pos ? lt : gt;
  s.crit_ = crit.pos;
  s.period_ = crit.period;

  if (s.crit_ + s.period_ <= n && std::memcmp(nd, nd + s.period_, s.crit_) == 0) {
    // Short period: the needle is periodic with period_.
    const std::size_t back = reverse_maximal_suffix<false>(nd, n, s.period_);
    const std::size_t back_gt = reverse_maximal_suffix<true>(nd, n, s.period_);
    s.crit_back_ = n - (back > back_gt ? back : back_gt);
    s.byte_mask_ = byte_mask_of(nd, s.period_);
    s.long_period_ = false;
    s.known_prefix_ = 0;
    s.known_suffix_ = n;
  } else {
    // Long period: no memory; shift by more than either half.
    s.crit_back_ = s.crit_;
    s.period_ = (s.crit_ > n - s.crit_ ? s.crit_ : n - s.crit_) + 1;
    s.byte_mask_ = byte_mask_of(nd, n);
    s.long_period_ = true;
    s.known_prefix_ = static_cast<std::size_t>(-1);
    s.known_suffix_ = static_cast<std::size_t>(-1);
  }
  s.probe_ = probe_offset(nd, n);
  return s;
}

template <bool MatchOnly>
SearchStep StrSearcher::two_way_forward() noexcept {
  const auto* h = reinterpret_cast<const std::uint8_t*>(hay_);
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle_);
  const std::size_t n = needle_len_;
  const std::size_t s = position_;
  if (s == end_) return SearchStep::done();
  std::size_t p = s;
  while (p + n <= end_) {
    if (!((byte_mask_ >> (h[p + n - 1] & 63)) & 1)) {
      p += n;
      if (!long_period_) known_prefix_ = 0;
      if (MatchOnly) continue;
      break;
    }
    // The right half, from the critical position (or past what is known).
    std::size_t i = crit_;
    if (!long_period_ && known_prefix_ > i) i = known_prefix_;
    while (i < n && nd[i] == h[p + i]) ++i;
    if (i < n) {
      p += i - crit_ + 1;
      if (!long_period_) known_prefix_ = 0;
      if (MatchOnly) continue;
      break;
    }
    // The left half, backwards down to what is known.
    const std::size_t low = long_period_ ? 0 : known_prefix_;
    std::size_t j = crit_;
    while (j > low && nd[j - 1] == h[p + j - 1]) --j;
    if (j > low) {
      p += period_;
      if (!long_period_) known_prefix_ = n - period_;
      if (MatchOnly) continue;
      break;
    }
    position_ = p + n;
    if (!long_period_) known_prefix_ = 0;
    return SearchStep::hit(p, p + n);
  }
  if (MatchOnly) {
    position_ = end_;
    return SearchStep::done();
  }
  if (p + n > end_) {
    p = end_;
  } else if (p < end_ && is_continuation(h[p])) {
    // A miss never ends inside a character (no match begins there).
    while (p < end_ && is_continuation(h[p])) ++p;
    if (!long_period_) known_prefix_ = 0;
  }
  position_ = p;
  return SearchStep::miss(s, p);
}

template <bool MatchOnly>
SearchStep StrSearcher::two_way_backward() noexcept {
  const auto* h = reinterpret_cast<const std::uint8_t*>(hay_);
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle_);
  const std::size_t n = needle_len_;
  const std::size_t s = end_;
  if (s == position_) return SearchStep::done();
  std::size_t e = s;
  while (e >= position_ + n) {
    const std::size_t f = e - n;  // the window is f..e
    if (!((byte_mask_ >> (h[f] & 63)) & 1)) {
      e -= n;
      if (!long_period_) known_suffix_ = n;
      if (MatchOnly) continue;
      break;
    }
    // The left half first, backwards from the critical position (or from
    // below what is known).
    std::size_t top = crit_back_;
    if (!long_period_ && known_suffix_ < top) top = known_suffix_;
    std::size_t i = top;
    while (i > 0 && nd[i - 1] == h[f + i - 1]) --i;
    if (i > 0) {
      e -= crit_back_ - (i - 1);
      if (!long_period_) known_suffix_ = n;
      if (MatchOnly) continue;
      break;
    }
    // Then the right half, up to what is known.
    const std::size_t lim = long_period_ ? n : known_suffix_;
    std::size_t j = crit_back_;
    while (j < lim && nd[j] == h[f + j]) ++j;
    if (j < lim) {
      e -= period_;
      if (!long_period_) known_suffix_ = period_;
      if (MatchOnly) continue;
      break;
    }
    end_ = f;
    if (!long_period_) known_suffix_ = n;
    return SearchStep::hit(f, f + n);
  }
  if (MatchOnly) {
    end_ = position_;
    return SearchStep::done();
  }
  if (e < position_ + n) {
    e = position_;
  } else if (e < hay_len_ && is_continuation(h[e])) {
    while (e > position_ && is_continuation(h[e])) --e;
    if (!long_period_) known_suffix_ = n;
  }
  end_ = e;
  return SearchStep::miss(e, s);
}

SearchStep StrSearcher::empty_forward() noexcept {
  if (finished_) return SearchStep::done();
  const bool hit = hit_next_fw_;
  hit_next_fw_ = !hit_next_fw_;
  if (hit) return SearchStep::hit(position_, position_);
  if (position_ >= end_) {
    finished_ = true;
    return SearchStep::done();
  }
  const Str text = haystack();
  if (!text.is_char_boundary(position_)) str::slice_error_fail(text, position_, hay_len_, panic::Location::caller());
  const std::size_t at = position_;
  position_ += str::detail::utf8_width(static_cast<std::uint8_t>(hay_[at]));
  return SearchStep::miss(at, position_);
}

SearchStep StrSearcher::empty_backward() noexcept {
  if (finished_) return SearchStep::done();
  const bool hit = hit_next_bw_;
  hit_next_bw_ = !hit_next_bw_;
  if (hit) return SearchStep::hit(end_, end_);
  if (end_ <= position_) {
    finished_ = true;
    return SearchStep::done();
  }
  const Str text = haystack();
  if (!text.is_char_boundary(end_)) str::slice_error_fail(text, 0, end_, panic::Location::caller());
  const std::size_t at = end_;
  do --end_;
  while (end_ > 0 && is_continuation(static_cast<std::uint8_t>(hay_[end_])));
  return SearchStep::miss(end_, at);
}

SearchStep StrSearcher::next() noexcept { return empty_ ? empty_forward() : two_way_forward<false>(); }

SearchStep StrSearcher::next_back() noexcept { return empty_ ? empty_backward() : two_way_backward<false>(); }

Option<Match> StrSearcher::next_match() noexcept {
  if (empty_) {
    for (;;) {
      const SearchStep step = empty_forward();
      if (step.kind == SearchStep::Kind::Hit) return Match{step.start, step.end};
      if (step.kind == SearchStep::Kind::End) return None;
    }
  }
  const std::size_t n = needle_len_;
  if (probe_ != 0 && position_ + n + 15 <= end_) {
    // The known prefix is 0 here or only describes a window at position_,
    // which the filter checks again.
    const Scan r = scan(reinterpret_cast<const std::uint8_t*>(hay_), end_, reinterpret_cast<const std::uint8_t*>(needle_),
                        n, probe_, position_, Variant::Auto);
    if (!r.gave_up) {
      if (!long_period_) known_prefix_ = 0;
      if (r.at == NOT_FOUND) {
        position_ = end_;
        return None;
      }
      position_ = r.at + n;
      return Match{r.at, r.at + n};
    }
    position_ = r.at;
    if (!long_period_) known_prefix_ = 0;
  }
  const SearchStep step = two_way_forward<true>();
  if (step.kind == SearchStep::Kind::Hit) return Match{step.start, step.end};
  return None;
}

Option<Match> StrSearcher::next_match_back() noexcept {
  if (empty_) {
    for (;;) {
      const SearchStep step = empty_backward();
      if (step.kind == SearchStep::Kind::Hit) return Match{step.start, step.end};
      if (step.kind == SearchStep::Kind::End) return None;
    }
  }
  const SearchStep step = two_way_backward<true>();
  if (step.kind == SearchStep::Kind::Hit) return Match{step.start, step.end};
  return None;
}

bool is_contained_in(Str needle, Str haystack) noexcept { return contained(needle, haystack, Variant::Auto); }

namespace detail {
bool is_contained_in_sse2(Str needle, Str haystack) noexcept { return contained(needle, haystack, Variant::Sse2); }
bool is_contained_in_avx2(Str needle, Str haystack) noexcept { return contained(needle, haystack, Variant::Avx2); }
}  // namespace detail

}  // namespace kelp::str::pattern
