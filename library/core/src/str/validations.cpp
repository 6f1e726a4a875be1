// UTF-8 validation. The scalar routine is the reference; the SIMD routines
// only prove long stretches valid and hand every error back to it, so all
// paths give the same answer by construction.
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include <kelp/str/converts.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::str {

namespace {

constexpr std::size_t WORD = sizeof(std::uint64_t);
constexpr std::uint64_t NONASCII = 0x8080808080808080ull;

inline std::uint64_t load_word(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, WORD);
  return w;
}

using detail::utf8_is_continuation;

Result<void, Utf8Error> invalid(std::size_t at, std::uint8_t n) noexcept {
  return Err(Utf8Error(at, Option<std::uint8_t>(n)));
}
Result<void, Utf8Error> incomplete(std::size_t at) noexcept { return Err(Utf8Error(at, None)); }

// Checks the sequence starting with the non-ASCII byte at `i`; returns its
// width, or 0 after storing the error.
inline std::size_t check_sequence(const std::uint8_t* p, std::size_t len, std::size_t i,
                                  Result<void, Utf8Error>& error) noexcept {
  const detail::Utf8Step step = detail::utf8_check_sequence(p, len, i);
  if (step.width != 0) return step.width;
  error = step.error_len != 0 ? invalid(i, step.error_len) : incomplete(i);
  return 0;
}

// The reference walk from `i`, which must be a character boundary of a valid
// prefix. ASCII is skipped 16 bytes per step from 8-byte-aligned positions.
Result<void, Utf8Error> validate_scalar_from(const std::uint8_t* p, std::size_t len, std::size_t i) noexcept {
  const std::size_t align = (WORD - reinterpret_cast<std::uintptr_t>(p) % WORD) % WORD;
  while (i < len) {
    if (p[i] < 0x80) {
      if ((i - align) % WORD == 0 && i >= align) {
        while (len - i >= 2 * WORD && ((load_word(p + i) | load_word(p + i + WORD)) & NONASCII) == 0) i += 2 * WORD;
        while (i < len && p[i] < 0x80) ++i;
      } else {
        ++i;
      }
      continue;
    }
    Result<void, Utf8Error> error;
    std::size_t w = check_sequence(p, len, i, error);
    if (w == 0) return error;
    i += w;
  }
  return {};
}

// A character boundary at most four bytes before `pos`, in a prefix already
// known to be valid up to `pos` except for a sequence that `pos` may cut.
std::size_t boundary_before(const std::uint8_t* p, std::size_t pos) noexcept {
  std::size_t r = pos;
  while (r > 0 && pos - r < 4) {
    --r;
    if (!utf8_is_continuation(p[r])) break;
  }
  return r;
}

}  // namespace

namespace detail {

Result<void, Utf8Error> run_utf8_validation_scalar(const std::uint8_t* bytes, std::size_t len) noexcept {
  return validate_scalar_from(bytes, len, 0);
}

}  // namespace detail

namespace {

// SSE2 (the x86-64 baseline) has no byte shuffle, so this is not the lookup
// table validator of the AVX2 path but a direct one. For a block v of 16
// bytes and the same 16 bytes shifted by one, two and three (prev1, prev2,
// prev3: the bytes before each byte):
//   - a byte is a continuation byte exactly where the byte before leads a
//     sequence (C0 and up), or the one two before leads one of three or
//     four bytes (E0 and up), or the one three before one of four (F0 and
//     up);
//   - C0, C1 and F5 to FF lead nothing;
//   - after E0 the second byte is A0 or more, after ED at most 9F, after F0
//     90 or more, after F4 at most 8F.
// Continuation bytes are the signed bytes below -0x40; the compares below
// are signed, so each bound is the byte's value minus 0x100.
inline __m128i set_byte(int b) noexcept { return _mm_set1_epi8(static_cast<char>(b)); }

// Nonzero bytes where v breaks one of the rules.
inline __m128i block_errors(__m128i v, __m128i prev1, __m128i prev2, __m128i prev3) noexcept {
  using namespace detail;
  const auto signed_byte = [](int b) noexcept { return set_byte(b - 0x100); };
  const __m128i cont = _mm_cmplt_epi8(v, signed_byte(UTF8_CONT_MAX + 1));
  // Leads are unsigned bounds: a saturating subtraction leaves a byte
  // nonzero exactly when it is above the bound.
  const __m128i needed = _mm_or_si128(_mm_or_si128(_mm_subs_epu8(prev1, set_byte(UTF8_LEAD2_FIRST - 1)),
                                                   _mm_subs_epu8(prev2, set_byte(UTF8_LEAD3_FIRST - 1))),
                                      _mm_subs_epu8(prev3, set_byte(UTF8_LEAD4_FIRST - 1)));
  // An error where "is a continuation byte" equals "no continuation byte
  // is needed": one without a lead, or a lead without its bytes.
  __m128i error = _mm_cmpeq_epi8(cont, _mm_cmpeq_epi8(needed, _mm_setzero_si128()));
  // C0 and C1 (the low bit cleared), and F5 to FF (above F4, saturating).
  error = _mm_or_si128(error, _mm_cmpeq_epi8(_mm_and_si128(v, set_byte(0xFE)), set_byte(UTF8_LEAD2_FIRST)));
  error = _mm_or_si128(error, _mm_subs_epu8(v, set_byte(UTF8_LEAD4_MAX)));
  // The narrowed second bytes. Where the byte before is one of these leads,
  // v must be a continuation byte anyway (checked above), so one bound
  // each suffices.
  const auto after = [prev1](int lead) noexcept { return _mm_cmpeq_epi8(prev1, set_byte(lead)); };
  error = _mm_or_si128(error, _mm_and_si128(after(UTF8_LEAD_E0),
                                            _mm_cmplt_epi8(v, signed_byte(UTF8_SECOND_AFTER_E0.lo))));
  error = _mm_or_si128(error, _mm_and_si128(after(UTF8_LEAD_ED),
                                            _mm_cmpgt_epi8(v, signed_byte(UTF8_SECOND_AFTER_ED.hi))));
  error = _mm_or_si128(error, _mm_and_si128(after(UTF8_LEAD_F0),
                                            _mm_cmplt_epi8(v, signed_byte(UTF8_SECOND_AFTER_F0.lo))));
  error = _mm_or_si128(error, _mm_and_si128(after(UTF8_LEAD_F4),
                                            _mm_cmpgt_epi8(v, signed_byte(UTF8_SECOND_AFTER_F4.hi))));
  return error;
}

inline __m128i load16(const std::uint8_t* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The errors of the 16 bytes at p + i, i >= 3: the shifted blocks are
// loaded from the bytes before.
inline __m128i errors_at(const std::uint8_t* p, std::size_t i) noexcept {
  return block_errors(load16(p + i), load16(p + i - 1), load16(p + i - 2), load16(p + i - 3));
}

inline bool all_ascii_128(const std::uint8_t* p) noexcept {
  const __m128i x = _mm_or_si128(_mm_or_si128(_mm_or_si128(load16(p), load16(p + 16)),
                                              _mm_or_si128(load16(p + 32), load16(p + 48))),
                                 _mm_or_si128(_mm_or_si128(load16(p + 64), load16(p + 80)),
                                              _mm_or_si128(load16(p + 96), load16(p + 112))));
  return _mm_movemask_epi8(x) == 0;
}

inline bool any_byte(__m128i v) noexcept {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}


}  // namespace

namespace detail {

// Blocks of 16 bytes by the rules above, 64 bytes at a time (pure ASCII,
// from the three bytes before, skipped by one reduction); the first block with
// zeros shifted in before it. The bytes after the last whole block, and a
// step that shows an error, go to the reference walk from the character
// boundary before them, which gives the exact error.
Result<void, Utf8Error> run_utf8_validation_sse2(const std::uint8_t* p, std::size_t len) noexcept {
  std::size_t i = 0;
  if (len >= 16) {
    const __m128i first = load16(p);
    if (!any_byte(block_errors(first, _mm_slli_si128(first, 1), _mm_slli_si128(first, 2), _mm_slli_si128(first, 3)))) {
      i = 16;
      while (len - i >= 64) {
        // ASCII from three bytes before: no sequence is pending either.
        const __m128i a = load16(p + i), b = load16(p + i + 16), c = load16(p + i + 32), d = load16(p + i + 48);
        const __m128i before = load16(p + i - 3);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), before)) == 0) {
          // Inside ASCII text: 128 bytes per reduction while it lasts.
          i += 64;
          while (len - i >= 128 && all_ascii_128(p + i)) i += 128;
          continue;
        }
        const __m128i error = _mm_or_si128(_mm_or_si128(errors_at(p, i), errors_at(p, i + 16)),
                                           _mm_or_si128(errors_at(p, i + 32), errors_at(p, i + 48)));
        if (any_byte(error)) break;
        i += 64;
      }
      while (len - i >= 16 && !any_byte(errors_at(p, i))) i += 16;
    }
  }
  return validate_scalar_from(p, len, boundary_before(p, i));
}

}  // namespace detail

namespace {

// The lookup-table validator of Keiser and Lemire ("Validating UTF-8 in less
// than one instruction per byte"): three nibble lookups classify each pair of
// adjacent bytes, and a check of the two bytes before settles the third and
// fourth bytes of long sequences. Any nonzero error byte means the block
// holds an error somewhere.
namespace avx2 {

constexpr std::uint8_t TOO_SHORT = 1 << 0;
constexpr std::uint8_t TOO_LONG = 1 << 1;
constexpr std::uint8_t OVERLONG_3 = 1 << 2;
constexpr std::uint8_t TOO_LARGE = 1 << 3;
constexpr std::uint8_t SURROGATE = 1 << 4;
constexpr std::uint8_t OVERLONG_2 = 1 << 5;
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;
constexpr std::uint8_t OVERLONG_4 = 1 << 6;
constexpr std::uint8_t TWO_CONTS = 1 << 7;
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

#define KELP_AVX2 __attribute__((target("avx2")))

KELP_AVX2 inline __m256i table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2, std::uint8_t t3, std::uint8_t t4,
                               std::uint8_t t5, std::uint8_t t6, std::uint8_t t7, std::uint8_t t8, std::uint8_t t9,
                               std::uint8_t t10, std::uint8_t t11, std::uint8_t t12, std::uint8_t t13,
                               std::uint8_t t14, std::uint8_t t15) {
  return _mm256_setr_epi8(static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2),
                          static_cast<char>(t3), static_cast<char>(t4), static_cast<char>(t5),
                          static_cast<char>(t6), static_cast<char>(t7), static_cast<char>(t8),
                          static_cast<char>(t9), static_cast<char>(t10), static_cast<char>(t11),
                          static_cast<char>(t12), static_cast<char>(t13), static_cast<char>(t14),
                          static_cast<char>(t15), static_cast<char>(t0), static_cast<char>(t1),
                          static_cast<char>(t2), static_cast<char>(t3), static_cast<char>(t4),
                          static_cast<char>(t5), static_cast<char>(t6), static_cast<char>(t7),
                          static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(t10),
                          static_cast<char>(t11), static_cast<char>(t12), static_cast<char>(t13),
                          static_cast<char>(t14), static_cast<char>(t15));
}

struct Tables {
  __m256i byte_1_high, byte_1_low, byte_2_high, nibble;
};

KELP_AVX2 inline Tables make_tables() {
  return {
      table(TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,  // 0_______
            TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,                                      // 10______
            TOO_SHORT | OVERLONG_2,                                                          // 1100____
            TOO_SHORT,                                                                       // 1101____
            TOO_SHORT | OVERLONG_3 | SURROGATE,                                              // 1110____
            TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4),                            // 1111____
      table(CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,  // ____0000
            CARRY | OVERLONG_2,                            // ____0001
            CARRY, CARRY,                                  // ____001_
            CARRY | TOO_LARGE,                             // ____0100
            CARRY | TOO_LARGE | TOO_LARGE_1000,            // ____0101
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,  // ____1101
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000),
      table(TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
            TOO_SHORT,                                                                           // 0_______
            TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,       // 1000____
            TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,                          // 1001____
            TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                           // 101_____
            TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
            TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT),                                         // 11______
      _mm256_set1_epi8(0x0F),
  };
}

// `input` shifted right by n bytes, the first n from the end of `prev`.
template <int N>
KELP_AVX2 inline __m256i prev(__m256i input, __m256i prev_input) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev_input, input, 0x21), 16 - N);
}

KELP_AVX2 inline __m256i check_block(const Tables& t, __m256i input, __m256i prev_input) {
  __m256i prev1 = prev<1>(input, prev_input);
  __m256i b1h = _mm256_shuffle_epi8(t.byte_1_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), t.nibble));
  __m256i b1l = _mm256_shuffle_epi8(t.byte_1_low, _mm256_and_si256(prev1, t.nibble));
  __m256i b2h = _mm256_shuffle_epi8(t.byte_2_high, _mm256_and_si256(_mm256_srli_epi16(input, 4), t.nibble));
  __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
  __m256i prev2 = prev<2>(input, prev_input);
  __m256i prev3 = prev<3>(input, prev_input);
  using detail::UTF8_CONT_MIN, detail::UTF8_LEAD3_FIRST, detail::UTF8_LEAD4_FIRST;
  __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(UTF8_LEAD3_FIRST - UTF8_CONT_MIN)));
  __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(UTF8_LEAD4_FIRST - UTF8_CONT_MIN)));
  __m256i must23 =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(UTF8_CONT_MIN)));
  return _mm256_xor_si256(must23, special);
}

// Nonzero where a block's last bytes start a sequence that the next block
// must finish.
KELP_AVX2 inline __m256i incomplete_tail(__m256i input) {
  const __m256i max = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       static_cast<char>(detail::UTF8_LEAD4_FIRST - 1),
                                       static_cast<char>(detail::UTF8_LEAD3_FIRST - 1),
                                       static_cast<char>(detail::UTF8_LEAD2_FIRST - 1));
  return _mm256_subs_epu8(input, max);
}

// The length of a prefix proven valid (ending at a 64-byte step; a sequence
// may be cut at its end), stopping at the first group of steps that may
// hold an error. Groups of 256 bytes: pure ASCII takes one reduction of
// the eight loads and one test per group; other groups check every block
// and accumulate the errors, tested once per group; a failing group gives
// its first failing step, which the caller re-scans for the exact
// position.
KELP_AVX2 inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KELP_AVX2 std::size_t valid_blocks(const std::uint8_t* p, std::size_t len) {
  constexpr std::size_t GROUP = 256;
  const Tables t = make_tables();
  __m256i prev_input = _mm256_setzero_si256();
  __m256i prev_incomplete = _mm256_setzero_si256();
  std::size_t i = 0;
  while (len - i >= GROUP) {
    const __m256i v0 = load32(p + i), v1 = load32(p + i + 32);
    const __m256i v2 = load32(p + i + 64), v3 = load32(p + i + 96);
    const __m256i v4 = load32(p + i + 128), v5 = load32(p + i + 160);
    const __m256i v6 = load32(p + i + 192), v7 = load32(p + i + 224);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(v0, v1), _mm256_or_si256(v2, v3)),
                                        _mm256_or_si256(_mm256_or_si256(v4, v5), _mm256_or_si256(v6, v7)));
    if (_mm256_movemask_epi8(any) == 0) {
      // All ASCII: only a sequence cut at the end of the group before can
      // be wrong.
      if (!_mm256_testz_si256(prev_incomplete, prev_incomplete)) return i;
      prev_incomplete = _mm256_setzero_si256();
    } else {
      // The blocks' checks see the bytes before them, so a sequence cut at
      // the group's start is judged there. The errors of each 64-byte step
      // are kept apart, so that a failing group names its failing step and
      // the exact walk re-scans at most 64 bytes.
      const __m256i e0 = _mm256_or_si256(check_block(t, v0, prev_input), check_block(t, v1, v0));
      const __m256i e1 = _mm256_or_si256(check_block(t, v2, v1), check_block(t, v3, v2));
      const __m256i e2 = _mm256_or_si256(check_block(t, v4, v3), check_block(t, v5, v4));
      const __m256i e3 = _mm256_or_si256(check_block(t, v6, v5), check_block(t, v7, v6));
      const __m256i error = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
      if (!_mm256_testz_si256(error, error)) [[unlikely]] {
        if (!_mm256_testz_si256(e0, e0)) return i;
        if (!_mm256_testz_si256(e1, e1)) return i + 64;
        if (!_mm256_testz_si256(e2, e2)) return i + 128;
        return i + 192;
      }
      prev_incomplete = incomplete_tail(v7);
    }
    prev_input = v7;
    i += GROUP;
  }
  // What is left below a group, 64 bytes per step.
  while (len - i >= 64) {
    __m256i a = load32(p + i);
    __m256i b = load32(p + i + 32);
    __m256i error;
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      error = prev_incomplete;
      prev_incomplete = _mm256_setzero_si256();
    } else {
      error = _mm256_or_si256(check_block(t, a, prev_input), check_block(t, b, a));
      prev_incomplete = incomplete_tail(b);
    }
    if (!_mm256_testz_si256(error, error)) return i;
    prev_input = b;
    i += 64;
  }
  return i;
}

#undef KELP_AVX2

}  // namespace avx2

bool cpu_has_avx2() noexcept {
  unsigned a, b, c, d;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0), "c"(0));
  if (a < 7) return false;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
  bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
  if (!osxsave || !avx) return false;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0x6) != 0x6) return false;  // the OS saves XMM and YMM state
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
  return (b >> 5) & 1;
}

// 0 unknown, 1 without AVX2, 2 with. Relaxed: every thread computes the
// same answer.
constinit int avx2_state = 0;

bool avx2_available() noexcept {
  int s = __atomic_load_n(&avx2_state, __ATOMIC_RELAXED);
  if (s == 0) {
    s = cpu_has_avx2() ? 2 : 1;
    __atomic_store_n(&avx2_state, s, __ATOMIC_RELAXED);
  }
  return s == 2;
}

}  // namespace

namespace detail {

bool has_avx2_validation() noexcept { return avx2_available(); }

Result<void, Utf8Error> run_utf8_validation_avx2(const std::uint8_t* p, std::size_t len) noexcept {
  if (!avx2_available()) return run_utf8_validation_sse2(p, len);
  std::size_t proven = avx2::valid_blocks(p, len);
  return validate_scalar_from(p, len, boundary_before(p, proven));
}

Result<void, Utf8Error> run_utf8_validation(const std::uint8_t* p, std::size_t len) noexcept {
  if (len < 64) return validate_scalar_from(p, len, 0);
  if (avx2_available()) return run_utf8_validation_avx2(p, len);
  return run_utf8_validation_sse2(p, len);
}

}  // namespace detail

namespace converts {

Result<Str, Utf8Error> from_utf8(std::span<const std::uint8_t> bytes) noexcept {
  auto r = detail::run_utf8_validation(bytes.data(), bytes.size());
  if (r.is_err()) return Err(r.error());
  return Str::from_utf8_unchecked(bytes);
}

Result<Str, Utf8Error> from_utf8_mut(std::span<std::uint8_t> bytes) noexcept {
  return from_utf8(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

}  // namespace converts

}  // namespace kelp::str
