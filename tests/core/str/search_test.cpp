// Substring search: the Two-Way StrSearcher step by step in both directions,
// CharSearcher, the vector containment test, and every Str operation built
// on them (find, rfind, split and its family, matches, match_indices),
// against a naive reference and glibc memmem on generated text.
#include <gtest/gtest.h>

#include <kelp/char_/whitespace.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/pattern.hpp>
#include <kelp/str/str.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "support/soak.hpp"

namespace {

using kelp::Str;
using kelp::str::pattern::CharSearcher;
using kelp::str::pattern::Match;
using kelp::str::pattern::SearchStep;
using kelp::str::pattern::StrSearcher;
using Kind = SearchStep::Kind;

// Stands for "no match" on both sides of a comparison: an empty Option and a null memmem result
// are both mapped to it, so positions compare as plain numbers.
constexpr std::size_t NONE = std::string_view::npos;

Str view(const std::string& s) {
  // The unwrap relies on s holding whole UTF-8 characters, so generated needles must not be cut
  // inside one. The result points into s, which has to outlive it; a temporary argument lasts only
  // to the end of its full expression.
  return kelp::str::from_utf8({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}).unwrap();
}
std::string str(Str s) { return std::string(s.as_string_view()); }
std::size_t offset(kelp::Option<std::size_t> o) { return o.is_some() ? *o : NONE; }

// The end of the text counts as a boundary and is tested first, and an index past the end is none.
// Continuation bytes have the form 10xxxxxx, so the mask 0xC0 leaves 0x80: in "é" (C3 A9) offsets
// 0 and 2 are boundaries and 1 is not.
bool boundary(const std::string& h, std::size_t i) { return i == h.size() || (i < h.size() && (h[i] & 0xC0) != 0x80); }

// The reference: non-overlapping matches found front to back (leftmost
// first), and back to front (rightmost first, listed in that order). An
// empty needle matches at every character boundary.
std::vector<std::size_t> naive_forward(const std::string& h, const std::string& nd) {
  std::vector<std::size_t> out;
  const std::size_t n = nd.size();
  std::size_t i = 0;
  // The bound is inclusive, so an empty needle is also tried at h.size(): "ab" gives 0, 1 and 2.
  // For "abab" in "ababab" the hit at 0 moves i to 4, where 4 + 4 > 6 ends the loop.
  while (i + n <= h.size()) {
    if (boundary(h, i) && h.compare(i, n, nd) == 0) {
      out.push_back(i);
      // A hit of an empty needle has to fall through to ++i, since adding n = 0 would keep the
      // loop on the same spot for good.
      if (n != 0) {
        i += n;
        continue;
      }
    }
    ++i;
  }
  return out;
}
std::vector<std::size_t> naive_backward(const std::string& h, const std::string& nd) {
  std::vector<std::size_t> out;
  const std::size_t n = nd.size();
  // Without this return e - n would wrap around below, as both are unsigned.
  if (n > h.size()) return out;
  std::size_t e = h.size();
  // Here e is the exclusive end of the candidate, which starts at e - n. The loop keeps e >= n, so
  // that subtraction cannot wrap.
  for (;;) {
    if (boundary(h, e - n) && h.compare(e - n, n, nd) == 0) {
      out.push_back(e - n);
      if (n != 0) {
        // Fewer than n bytes are left in front of this hit, so no further match fits, and stepping
        // on would break e >= n. For "abab" in "ababab" the first hit is at 2, and 2 < 4 stops the
        // search.
        if (e - n < n) break;
        e -= n;
        continue;
      }
    }
    // Tested before the decrement: at e == n the candidate at offset 0 has just been tried. For an
    // empty needle this is e == 0, so offset 0 is still reported.
    if (e == n) break;
    --e;
  }
  return out;
}

// Generated text over a small alphabet so that matches and near matches
// are frequent; some rounds mix in multi-byte characters.
struct Gen {
  std::mt19937_64 rng;
  explicit Gen(std::uint64_t seed) : rng(seed) {}
  // A number from 0 to n - 1. n must not be zero, because it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng() % n); }
  std::string text(std::size_t chars, std::size_t letters) {
    // Ordered by encoded length: three letters of one byte, then one each of two, three and four
    // bytes. The letters argument selects a prefix of the table, so up to 3 gives plain ASCII, 4
    // adds "é", and 6 is the largest valid value.
    static const char* const alphabet[] = {"a", "b", "c", "é", "\u20AC", "🦀"};
    std::string s;
    for (std::size_t i = 0; i < chars; ++i) s += alphabet[below(letters)];
    return s;
  }
  // A needle: random, a piece of the haystack, or periodic.
  std::string needle(const std::string& hay, std::size_t letters) {
    switch (below(4)) {
      // Zero to five characters, so empty needles turn up here too.
      case 0: return text(below(6), letters);
      case 1: {
        if (hay.empty()) return "";
        std::size_t b = below(hay.size() + 1), e = below(hay.size() + 1);
        if (b > e) std::swap(b, e);
        while (!boundary(hay, b)) --b;
        // The cap keeps needles short; e is then moved up to a boundary, so a piece has at most 43
        // bytes. b has only moved down and e only moves up from at least b, so e - b cannot wrap.
        // The end of hay is a boundary, which stops the loop.
        e = std::min(e, b + 40);
        while (!boundary(hay, e)) ++e;
        return hay.substr(b, e - b);
      }
      case 2: {
        const std::string unit = text(1 + below(3), letters);
        std::string s;
        // One to eight copies of a unit of one to three characters. The optional extra character
        // on the return line either continues the period or breaks it at the very end.
        for (std::size_t k = 1 + below(8); k > 0; --k) s += unit;
        return s + text(below(2), letters);
      }
      default: return std::string(1 + below(12), 'a') + (below(2) ? "b" : "");
    }
  }
};

// Every step of a searcher in one direction: the steps tile the haystack,
// misses end on boundaries, and the hits are the reference's matches.
void check_steps(const std::string& hay, const std::string& nd, bool forward) {
  StrSearcher s = StrSearcher::new_(view(hay), view(nd));
  std::vector<std::size_t> hits;
  std::size_t cursor = forward ? 0 : hay.size();
  bool last_was_empty_hit = false;
  // The guard stops a searcher that never reports End. An empty needle needs the most steps, a hit
  // at each boundary and a miss over each character, at most 2 * size + 1, so the limit leaves
  // room. If it does run out, the End check after the loop fails.
  for (std::size_t guard = 0; guard < 4 * hay.size() + 8; ++guard) {
    const SearchStep st = forward ? s.next() : s.next_back();
    if (st.kind == Kind::End) break;
    ASSERT_LE(st.start, st.end);
    if (forward) {
      ASSERT_EQ(st.start, cursor) << "gap or overlap";
      cursor = st.end;
    } else {
      ASSERT_EQ(st.end, cursor) << "gap or overlap";
      cursor = st.start;
    }
    ASSERT_TRUE(boundary(hay, st.start) && boundary(hay, st.end));
    if (st.kind == Kind::Hit) {
      ASSERT_EQ(hay.compare(st.start, st.end - st.start, nd), 0);
      ASSERT_EQ(st.end - st.start, nd.size());
      hits.push_back(st.start);
      last_was_empty_hit = nd.empty();
    } else {
      // A miss of no bytes would make no progress and could repeat forever; only an empty needle's
      // hit may have zero length.
      ASSERT_GT(st.end, st.start) << "an empty miss";
      last_was_empty_hit = false;
    }
  }
  (void)last_was_empty_hit;
  // Together with the per-step cursor checks this proves full coverage: without it, a searcher
  // that reported End too early would leave the rest of the haystack unvisited unnoticed.
  EXPECT_EQ(cursor, forward ? hay.size() : std::size_t{0});
  EXPECT_EQ(hits, forward ? naive_forward(hay, nd) : naive_backward(hay, nd));
  // End has to be lasting: a further call after it must report End again and not start over.
  EXPECT_EQ((forward ? s.next() : s.next_back()).kind, Kind::End);
}

// Uses next_match and next_match_back, where check_steps uses next and next_back, so both ways of
// driving the searcher are held to the same reference. Backward results come rightmost first, the
// order naive_backward lists them in.
std::vector<std::size_t> all_matches(StrSearcher s, bool forward) {
  std::vector<std::size_t> out;
  while (auto m = forward ? s.next_match() : s.next_match_back()) out.push_back(m->start);
  return out;
}

TEST(StrSearcher, EmptyNeedleStepsOverEveryCharacter) {
  StrSearcher s = StrSearcher::new_("ab", "");
  // Hits and misses alternate, with one more hit than misses: the last one, at 2, sits at the end
  // of the text after the final character.
  const SearchStep want[] = {SearchStep::hit(0, 0), SearchStep::miss(0, 1), SearchStep::hit(1, 1),
                             SearchStep::miss(1, 2), SearchStep::hit(2, 2), SearchStep::done()};
  for (const SearchStep& w : want) EXPECT_EQ(s.next(), w);
  EXPECT_EQ(s.next(), SearchStep::done());

  StrSearcher b = StrSearcher::new_("é", "");
  EXPECT_EQ(b.next_back(), SearchStep::hit(2, 2));
  EXPECT_EQ(b.next_back(), SearchStep::miss(0, 2));  // one character, two bytes
  EXPECT_EQ(b.next_back(), SearchStep::hit(0, 0));
  EXPECT_EQ(b.next_back(), SearchStep::done());
}

TEST(StrSearcher, StepCases) {
  // A match consumes its bytes: "abab" in "ababab" once, at 0.
  StrSearcher s = StrSearcher::new_("ababab", "abab");
  EXPECT_EQ(s.next(), SearchStep::hit(0, 4));
  // After the hit on bytes 0 to 4 only "ab" is left, too short for another match, so it must come
  // out as a miss before the search ends.
  EXPECT_EQ(s.next().kind, Kind::Miss);
  EXPECT_EQ(s.next(), SearchStep::done());
  // The try at 0 compares "aaa" with "aab" and fails on the third byte; the match at 1 overlaps
  // it, so a searcher that skipped the whole needle length after a failure would lose it.
  EXPECT_EQ(all_matches(StrSearcher::new_("aaab", "aab"), true), std::vector<std::size_t>{1});
  // The same strings as in the forward case above, but the match found from the back is at 2, not
  // 0. With overlapping candidates the two directions give different results.
  EXPECT_EQ(all_matches(StrSearcher::new_("ababab", "abab"), false), std::vector<std::size_t>{2});
  // A miss never ends inside a character.
  StrSearcher x = StrSearcher::new_("éx", "x");
  EXPECT_EQ(x.next(), SearchStep::miss(0, 2));
  EXPECT_EQ(x.next(), SearchStep::hit(2, 3));
  EXPECT_EQ(x.next(), SearchStep::done());
  StrSearcher xb = StrSearcher::new_("xé", "x");
  EXPECT_EQ(xb.next_back(), SearchStep::miss(1, 3));
  EXPECT_EQ(xb.next_back(), SearchStep::hit(0, 1));
  // A needle longer than the haystack: one miss over it all.
  StrSearcher l = StrSearcher::new_("ab", "abc");
  EXPECT_EQ(l.next(), SearchStep::miss(0, 2));
  EXPECT_EQ(l.next(), SearchStep::done());
  // There is nothing to miss in an empty haystack, so End comes at once, without an empty miss.
  EXPECT_EQ(StrSearcher::new_("", "a").next(), SearchStep::done());
}

TEST(StrSearcher, Factorisation) {
  struct Case {
    Str needle;
    // Compared only in rows where long_period is false. "abcabcab" repeats every 3 bytes and
    // reports 3; for "aab", "abc" and "banana" the number is not checked, just the flag.
    std::size_t period;
    bool long_period;
  };
  const Case cases[] = {
      {"a", 1, false},       {"aaaa", 1, false}, {"abcabcab", 3, false}, {"abab", 2, false},
      {"aab", 3, true},      {"abc", 3, true},   {"banana", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.needle));
    // The haystack is empty because these properties belong to the needle alone.
    const StrSearcher s = StrSearcher::new_("", c.needle);
    EXPECT_EQ(s.long_period(), c.long_period);
    if (!c.long_period) {
      EXPECT_EQ(s.period(), c.period);
    }
    EXPECT_LE(s.critical_index(), c.needle.len());
    // The mask has 64 bits, indexed by the low six bits of a byte: 'a' is 0x61, so bit 33. Bytes
    // 64 apart share a bit, so a set bit proves little, while a clear one says the byte is absent.
    // That is why each needle byte must have its bit set.
    for (char ch : c.needle.as_string_view()) EXPECT_TRUE((s.byte_mask() >> (static_cast<unsigned char>(ch) & 63)) & 1);
  }
  EXPECT_EQ(StrSearcher::new_("", "a").critical_index(), 0u);
}

TEST(StrSearcher, StepsAgreeWithNaiveSearchBothWays) {
  // The seed is fixed, so a failing round comes back on the next run with the same haystack and
  // needle.
  Gen g(0x5EA4C1);
  const std::uint64_t rounds = kelp_test::iterations(3000, 300000);
  for (std::uint64_t r = 0; r < rounds; ++r) {
    const std::size_t letters = 2 + g.below(5);
    const std::string hay = g.text(g.below(80), letters);
    const std::string nd = g.needle(hay, letters);
    SCOPED_TRACE("hay " + hay + " needle " + nd);
    check_steps(hay, nd, true);
    check_steps(hay, nd, false);
    // An ASSERT inside check_steps returns only from that helper, so the loop has to notice the
    // failure itself and stop, or later rounds would bury the first report.
    if (testing::Test::HasFailure()) return;
  }
}

TEST(StrSearcher, MatchesAgreeWithNaiveSearchAndMemmem) {
  // Longer haystacks, so the vector filter of next_match runs.
  Gen g(0xC0FFEE);
  const std::uint64_t rounds = kelp_test::iterations(1500, 100000);
  for (std::uint64_t r = 0; r < rounds; ++r) {
    const std::size_t letters = 2 + g.below(3);
    const std::string hay = g.text(g.below(600), letters);
    const std::string nd = g.needle(hay, letters);
    SCOPED_TRACE("hay " + hay + " needle " + nd);
    const std::vector<std::size_t> fw = naive_forward(hay, nd);
    ASSERT_EQ(all_matches(StrSearcher::new_(view(hay), view(nd)), true), fw);
    ASSERT_EQ(all_matches(StrSearcher::new_(view(hay), view(nd)), false), naive_backward(hay, nd));
    // memmem knows nothing of characters, yet it is a fair reference: a needle of whole characters
    // starts with a byte that is no continuation byte, so its byte matches fall on boundaries. For
    // an empty needle memmem returns the start of the haystack, which agrees with find giving 0.
    const void* m = memmem(hay.data(), hay.size(), nd.data(), nd.size());
    ASSERT_EQ(offset(view(hay).find(view(nd))), m ? static_cast<std::size_t>(static_cast<const char*>(m) - hay.data()) : NONE);
    ASSERT_EQ(view(hay).contains(view(nd)), m != nullptr);
    // The two vector versions are called by name, so both are tested whichever one contains picks.
    // Their arguments run needle first, haystack second.
    ASSERT_EQ(kelp::str::pattern::detail::is_contained_in_sse2(view(nd), view(hay)), m != nullptr);
    ASSERT_EQ(kelp::str::pattern::detail::is_contained_in_avx2(view(nd), view(hay)), m != nullptr);
  }
}

TEST(StrSearcher, AdversarialNeedles) {
  // aaa...ab in aaa...a: no match, and no quadratic work (a slow search
  // would take minutes here).
  const std::string hay(200000, 'a');
  for (std::size_t n : {2u, 17u, 100u, 1000u, 5000u}) {
    const std::string nd = std::string(n - 1, 'a') + "b";
    EXPECT_FALSE(view(hay).contains(view(nd)));
    EXPECT_TRUE(view(hay).find(view(nd)).is_none());
    EXPECT_TRUE(view(hay).rfind(view(nd)).is_none());
    // The mirror image for the backward search: reading from the right, the 'a's agree and the 'b'
    // that spoils the match comes last.
    const std::string rev = "b" + std::string(n - 1, 'a');
    EXPECT_TRUE(view(hay).rfind(view(rev)).is_none());
    // The added 'b' makes exactly one match, flush with the end: for n = 5000 it starts at 200001
    // - 5000 = 195001. The next line mirrors this with the only match at 0.
    EXPECT_TRUE(view(hay + "b").find(view(nd)) == kelp::Some(hay.size() + 1 - n));
    EXPECT_TRUE(view("b" + hay).rfind(view(rev)) == kelp::Some(std::size_t{0}));
  }
  // Needles whose first byte equals each of the last four take Two-Way in
  // the containment test.
  EXPECT_TRUE(Str("xxaaaaaxx").contains("aaaaa"));
  // Two runs of four 'a's with an 'x' between them: there are enough 'a's in total, but no five in
  // a row.
  EXPECT_FALSE(Str("xxaaaaxaaaax").contains("aaaaa"));
  EXPECT_TRUE(view(std::string(100, 'b') + "abababa").contains("abababa"));
  // Candidates that fail late, many times over: the filter hands over to
  // Two-Way and the answer stays right.
  std::string tricky;
  // Each copy has 33 bytes and agrees with the needle on the first 32, failing only at 'd' against
  // 'e'. The needle appended below therefore has its only match at 4000 * 33 = 132000.
  for (int i = 0; i < 4000; ++i) tricky += "ab" + std::string(30, 'c') + "d";
  const std::string nd = "ab" + std::string(30, 'c') + "e";
  EXPECT_FALSE(view(tricky).contains(view(nd)));
  EXPECT_TRUE(view(tricky + nd).find(view(nd)) == kelp::Some(tricky.size()));
}

TEST(StrSearcher, LongNeedlesThatFailLate) {
  // Needles of 16 bytes and more whose candidates agree on the first byte,
  // the probe byte and often the first 16 bytes, and differ later: near
  // misses (one byte of the needle changed) laid end to end with a few real
  // copies, and periodic text where every other position is a candidate and
  // the filter hands over to Two-Way.
  Gen g(0x1A7E);
  const auto expect_like_memmem = [](const std::string& hay, const std::string& nd) {
    const void* m = memmem(hay.data(), hay.size(), nd.data(), nd.size());
    const std::size_t want = m ? static_cast<std::size_t>(static_cast<const char*>(m) - hay.data()) : NONE;
    ASSERT_EQ(offset(view(hay).find(view(nd))), want);
    ASSERT_EQ(kelp::str::pattern::detail::is_contained_in_sse2(view(nd), view(hay)), m != nullptr);
    ASSERT_EQ(kelp::str::pattern::detail::is_contained_in_avx2(view(nd), view(hay)), m != nullptr);
    ASSERT_EQ(all_matches(StrSearcher::new_(view(hay), view(nd)), true), naive_forward(hay, nd));
  };
  // The lengths lie on and around 16, 32 and 64, where code that compares in fixed-size blocks
  // changes from one block to the next or has a tail to handle.
  for (std::size_t n : {16u, 17u, 24u, 31u, 32u, 33u, 40u, 64u, 100u}) {
    for (int round = 0; round < 20; ++round) {
      std::string nd = g.text(n, 2);
      nd[n - 1] = 'c';  // the probe byte differs from the first
      std::string hay;
      while (hay.size() < 2000) {
        std::string piece = nd;
        // Seven pieces in eight are damaged at an index from 1 to n - 2, so the first byte and the
        // final 'c' stay as they were and the piece still looks like a candidate. The needle holds
        // no 'd', so a damaged piece can't equal it.
        if (g.below(8) != 0) piece[1 + g.below(n - 2)] = 'd';
        hay += piece;
        // Now and then zero to two extra letters shift the following pieces, so candidates don't
        // stay at multiples of n.
        if (g.below(4) == 0) hay += g.text(g.below(3), 3);
      }
      SCOPED_TRACE("needle " + nd);
      expect_like_memmem(hay, nd);
    }
    std::string periodic, hay;
    for (std::size_t k = 0; k < n / 2; ++k) periodic += "ab";
    // The result has n bytes for odd n as well: n = 17 gives 16 bytes of "ab", of which 15 are
    // kept before "cb". The haystack below holds no 'c', so the first search must find nothing.
    const std::string nd = periodic.substr(0, n - 2) + "cb";
    for (int k = 0; k < 1000; ++k) hay += "ab";
    SCOPED_TRACE("periodic needle " + nd);
    expect_like_memmem(hay, nd);
    // Overwriting keeps the haystack at 2000 bytes and gives it its single 'c', so the only match
    // is at this offset. The offsets are both even and odd, and 1999 - n leaves one byte after the
    // match.
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{63}, std::size_t{500}, 1999 - n}) {
      std::string with = hay;
      with.replace(at, n, nd);
      expect_like_memmem(with, nd);
    }
  }
}

TEST(StrSearcher, NeedleAtTheEndOfAnExactHeapBuffer) {
  // Each haystack lives in a buffer of exactly its size, so a read past it
  // is an AddressSanitizer error.
  Gen g(77);
  // Steps by 1 for lengths below 16 and by growing amounts above, so short buffers are covered
  // densely and long ones sparsely.
  for (std::size_t len = 1; len < 300; len += 1 + len / 16) {
    for (std::size_t n : {1u, 2u, 3u, 5u, 8u, 16u, 33u}) {
      if (n > len) continue;
      std::string text = g.text(len, 2);
      text.resize(len, 'a');
      // The text contains only 'a' and 'b', so a needle of 'x' and 'y' written over its last n
      // bytes has exactly one match, at len - n, from either direction.
      std::string nd = "x" + std::string(n - 1, 'y');
      text.replace(len - n, n, nd);
      // A std::string keeps a terminating NUL after its text, which would hide a read one byte too
      // far; a bare array has no such spare byte.
      std::unique_ptr<char[]> buf(new char[len]);
      std::memcpy(buf.get(), text.data(), len);
      const Str hay = Str::from_utf8_unchecked(buf.get(), len);
      const Str needle = view(nd);
      SCOPED_TRACE(std::to_string(len) + "/" + std::to_string(n));
      EXPECT_TRUE(hay.find(needle) == kelp::Some(len - n));
      EXPECT_TRUE(hay.rfind(needle) == kelp::Some(len - n));
      EXPECT_TRUE(hay.contains(needle));
      EXPECT_TRUE(kelp::str::pattern::detail::is_contained_in_sse2(needle, hay));
      EXPECT_TRUE(kelp::str::pattern::detail::is_contained_in_avx2(needle, hay));
      // One byte longer than what the buffer ends with. When n == len the needle is longer than
      // the whole haystack and must be refused without reading on.
      EXPECT_FALSE(hay.contains(view(nd + "z")));
      EXPECT_TRUE(hay.ends_with(needle));
      EXPECT_TRUE(hay.find(U'x') == kelp::Some(len - n));
      EXPECT_EQ(std::ranges::distance(hay.matches(needle)), 1);
    }
  }
}

TEST(CharSearcher, Cases) {
  // 'é' is C3 A9; '©' is C2 A9: the same last byte, no match.
  CharSearcher s(Str("aé"), U'é');
  // Offsets are in bytes: 'a' takes byte 0 and 'é' bytes 1 and 2, hence the match 1 to 3.
  EXPECT_TRUE(s.next_match() == kelp::Some(Match{1, 3}));
  EXPECT_TRUE(s.next_match().is_none());
  CharSearcher c(Str("©"), U'é');
  EXPECT_TRUE(c.next_match().is_none());
  CharSearcher cb(Str("©"), U'é');
  EXPECT_TRUE(cb.next_match_back().is_none());
  // No scalar value, and bytes of 0x80 or more as char: nothing matches.
  EXPECT_TRUE(Str("\uFFFD\xed\x9f\xbf").find(static_cast<char32_t>(0xD800)).is_none());
  // 0xA9 is the second byte of 'é', so a plain byte search would report offset 1, inside the
  // character.
  EXPECT_TRUE(Str("é").find(static_cast<char>(0xA9)).is_none());
  EXPECT_TRUE(Str("é").rfind(static_cast<char>(0xA9)).is_none());
  EXPECT_EQ(std::ranges::distance(Str("a\uFFFDb").split(static_cast<char32_t>(0x110000))), 1);
  EXPECT_EQ(std::ranges::distance(Str("é").split(static_cast<char>(0xC3))), 1);
}

TEST(CharSearcher, AgreesWithNaiveSearchBothWays) {
  Gen g(4242);
  // '©' is not in the generator's alphabet, so it has no match, but it shares its last byte with
  // 'é', which gives the searcher false candidates.
  const char32_t chars[] = {U'a', U'b', U'é', U'\u20AC', U'🦀', U'©'};
  const std::uint64_t rounds = kelp_test::iterations(2000, 200000);
  for (std::uint64_t r = 0; r < rounds; ++r) {
    const std::string hay = g.text(g.below(100), 2 + g.below(5));
    const char32_t c = chars[g.below(6)];
    char buf[4];
    // Four bytes hold the longest UTF-8 form. encode_utf8 supplies the length, and the string
    // copies buf only after that call has filled it.
    const std::string nd(buf, kelp::fmt::encode_utf8(c, buf));
    std::vector<std::size_t> fw, bw;
    CharSearcher s(view(hay), c);
    while (auto m = s.next_match()) fw.push_back(m->start);
    CharSearcher b(view(hay), c);
    while (auto m = b.next_match_back()) bw.push_back(m->start);
    ASSERT_EQ(fw, naive_forward(hay, nd)) << hay;
    ASSERT_EQ(bw, naive_backward(hay, nd)) << hay;
  }
}

// The reference pieces for the split family, from a list of matches in
// the order they were found.
std::vector<std::string> pieces(const std::string& h, std::vector<std::size_t> at, std::size_t n, bool backward) {
  if (backward) std::reverse(at.begin(), at.end());
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t a : at) {
    out.push_back(h.substr(start, a - start));
    start = a + n;
  }
  out.push_back(h.substr(start));
  return out;
}

template <class R>
std::vector<std::string> collect(R&& r) {
  std::vector<std::string> out;
  for (Str s : r) out.push_back(str(s));
  return out;
}

// Runs one pattern through the whole family. nd must be the exact bytes that pat matches, because
// the expected values are computed from nd alone; that lets a Str, a char32_t and a predicate
// share one reference.
template <class P>
void check_family(const std::string& h, const P& pat, const std::string& nd) {
  const Str hay = view(h);
  const std::size_t n = nd.size();
  const std::vector<std::size_t> fw = naive_forward(h, nd), bw = naive_backward(h, nd);

  const std::vector<std::string> split = pieces(h, fw, n, false);
  EXPECT_EQ(collect(hay.split(pat)), split);
  // Built from the backward matches, as reversing split would be wrong where matches overlap:
  // "aaa" split by "aa" matches at 0 and gives "", "a", while from the back it matches at 1 and
  // also gives "", "a".
  std::vector<std::string> rsplit = pieces(h, bw, n, true);
  std::reverse(rsplit.begin(), rsplit.end());
  EXPECT_EQ(collect(hay.rsplit(pat)), rsplit);

  std::vector<std::string> term = split;
  if (term.back().empty()) term.pop_back();
  EXPECT_EQ(collect(hay.split_terminator(pat)), term);
  std::vector<std::string> rterm = pieces(h, bw, n, true);
  // The piece after the last terminator is dropped while the list is still in text order; after
  // the reversal it would be at the front.
  if (rterm.back().empty()) rterm.pop_back();
  std::reverse(rterm.begin(), rterm.end());
  EXPECT_EQ(collect(hay.rsplit_terminator(pat)), rterm);

  // k limits the number of pieces, so at most k - 1 matches are used: 0 gives no pieces at all, 1
  // the whole text, and 100 is more than the short haystacks can reach. The test for 0 also keeps
  // k - 1 from wrapping.
  for (std::size_t k : {0u, 1u, 2u, 3u, 100u}) {
    std::vector<std::string> want;
    if (k != 0) {
      std::vector<std::size_t> used(fw.begin(), fw.begin() + std::min(k - 1, fw.size()));
      want = pieces(h, used, n, false);
    }
    EXPECT_EQ(collect(hay.splitn(k, pat)), want) << k;
    std::vector<std::string> rwant;
    if (k != 0) {
      // bw lists the rightmost match first, so its first k - 1 entries are the ones rsplitn uses:
      // "k=v=w" with k = 2 is cut at 3 into "w" and "k=v".
      std::vector<std::size_t> used(bw.begin(), bw.begin() + std::min(k - 1, bw.size()));
      rwant = pieces(h, used, n, true);
      std::reverse(rwant.begin(), rwant.end());
    }
    EXPECT_EQ(collect(hay.rsplitn(k, pat)), rwant) << k;
  }

  std::vector<std::string> incl;
  std::size_t start = 0;
  for (std::size_t a : fw) {
    incl.push_back(h.substr(start, a + n - start));
    start = a + n;
  }
  // Unlike split, split_inclusive gives no empty last piece: after "a\nb\n" start is 4, the size,
  // and nothing is added.
  if (start < h.size()) incl.push_back(h.substr(start));
  EXPECT_EQ(collect(hay.split_inclusive(pat)), incl);

  auto once = hay.split_once(pat);
  ASSERT_EQ(once.is_some(), !fw.empty());
  if (!fw.empty()) {
    EXPECT_EQ(str(once->first), h.substr(0, fw[0]));
    EXPECT_EQ(str(once->second), h.substr(fw[0] + n));
  }
  auto ronce = hay.rsplit_once(pat);
  ASSERT_EQ(ronce.is_some(), !bw.empty());
  if (!bw.empty()) {
    EXPECT_EQ(str(ronce->first), h.substr(0, bw[0]));
    EXPECT_EQ(str(ronce->second), h.substr(bw[0] + n));
  }

  std::vector<std::size_t> idx;
  for (auto [i, m] : hay.match_indices(pat)) {
    EXPECT_EQ(str(m), nd);
    idx.push_back(i);
  }
  EXPECT_EQ(idx, fw);
  std::vector<std::size_t> ridx;
  for (auto [i, m] : hay.rmatch_indices(pat)) ridx.push_back(i);
  EXPECT_EQ(ridx, bw);
  EXPECT_EQ(static_cast<std::size_t>(std::ranges::distance(hay.matches(pat))), fw.size());
  EXPECT_EQ(static_cast<std::size_t>(std::ranges::distance(hay.rmatches(pat))), bw.size());
  EXPECT_EQ(offset(hay.find(pat)), fw.empty() ? NONE : fw.front());
  EXPECT_EQ(offset(hay.rfind(pat)), bw.empty() ? NONE : bw.front());
  EXPECT_EQ(hay.contains(pat), !fw.empty());
  EXPECT_EQ(hay.starts_with(pat), h.compare(0, n, nd) == 0 && n <= h.size());
  // The length is tested first because h.size() - n would wrap for a longer needle, and compare
  // throws when its start is past the end.
  EXPECT_EQ(hay.ends_with(pat), n <= h.size() && h.compare(h.size() - n, n, nd) == 0);
}

TEST(StrSplit, Cases) {
  EXPECT_EQ(collect(Str("a,b,,c").split(',')), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(collect(Str("ab").split("")), (std::vector<std::string>{"", "a", "b", ""}));
  EXPECT_EQ(collect(Str("").split(',')), (std::vector<std::string>{""}));
  EXPECT_EQ(collect(Str("").split_terminator(',')), (std::vector<std::string>{}));
  EXPECT_EQ(collect(Str("a,b,").split_terminator(',')), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(collect(Str("a,b,").rsplit_terminator(',')), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(collect(Str("a\nb\n").split_inclusive('\n')), (std::vector<std::string>{"a\n", "b\n"}));
  EXPECT_EQ(collect(Str("k=v=w").splitn(2, "=")), (std::vector<std::string>{"k", "v=w"}));
  EXPECT_EQ(collect(Str("k=v=w").rsplitn(2, "=")), (std::vector<std::string>{"w", "k=v"}));
  EXPECT_EQ(collect(Str("a b\u3000c").split(kelp::char_::is_whitespace)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(collect(Str("aXbYc").rsplit([](char32_t c) { return c == U'X' || c == U'Y'; })),
            (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(Str("a1b").find([](char32_t c) { return c >= U'0' && c <= U'9'; }) == kelp::Some(std::size_t{1}));
  EXPECT_TRUE(Str("  x").starts_with(kelp::char_::is_whitespace));
  EXPECT_FALSE(Str("").ends_with(kelp::char_::is_whitespace));
  const auto kv = Str("key: value").split_once(": ");
  ASSERT_TRUE(kv.is_some());
  EXPECT_EQ(kv->first, Str("key"));
  EXPECT_EQ(kv->second, Str("value"));
  EXPECT_TRUE(Str("a.b.c").rsplit_once('.').map([](auto p) { return p.second; }) == kelp::Some(Str("c")));
  auto sp = Str("a b c").split(' ');
  EXPECT_TRUE(sp.next() == kelp::Some(Str("a")));
  // The rest is returned unsplit and without the separator already consumed.
  EXPECT_TRUE(sp.remainder() == kelp::Some(Str("b c")));
}

TEST(StrSplit, IteratorsWorkWithTheStandardAlgorithms) {
  using R = decltype(Str("").split(','));
  static_assert(std::forward_iterator<R::iterator>);
  static_assert(std::ranges::forward_range<R>);
  static_assert(std::ranges::forward_range<decltype(Str("").match_indices(std::declval<Str>()))>);
  const Str text = "one two three two";
  auto words = text.split(' ');
  // words is walked several times from begin() in this test, so each pass has to start again at
  // the first piece.
  const std::vector<Str> v(words.begin(), words.end());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(std::count(words.begin(), words.end(), Str("two")), 2);
  EXPECT_TRUE(std::ranges::equal(text.split(' '), std::vector<Str>{"one", "two", "three", "two"}));
  auto it = std::ranges::find(words, Str("three"));
  ASSERT_NE(it, words.end());
  auto copy = it;
  EXPECT_EQ(*++copy, Str("two"));
  EXPECT_EQ(*it, Str("three"));  // a copy advances alone
  // A capturing predicate.
  char32_t sep = U'o';  // not const: a real capture
  EXPECT_EQ(std::ranges::distance(text.split([sep](char32_t c) { return c == sep; })), 4);
}

TEST(StrSplit, EveryOperationAgreesWithTheReference) {
  Gen g(0x5711);
  const char32_t chars[] = {U'a', U'b', U'é', U'🦀'};
  const std::uint64_t rounds = kelp_test::iterations(600, 60000);
  for (std::uint64_t r = 0; r < rounds; ++r) {
    const std::size_t letters = 2 + g.below(5);
    const std::string h = g.text(g.below(40), letters);
    std::string nd = g.needle(h, letters);
    // Emptied, not cut to 12 bytes: a cut could fall inside a character, and view would then fail
    // on invalid UTF-8. It also adds rounds with an empty needle.
    if (nd.size() > 12) nd.resize(0);
    SCOPED_TRACE("hay " + h + " needle " + nd);
    check_family(h, view(nd), nd);
    const char32_t c = chars[g.below(4)];
    char buf[4];
    const std::string cs(buf, kelp::fmt::encode_utf8(c, buf));
    check_family(h, c, cs);
    check_family(h, [c](char32_t x) { return x == c; }, cs);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
