// Every code point against the expected answers generated from the Unicode
// 17.0.0 character database.
#include <gtest/gtest.h>

#include <vector>

#include <kelp/char_/case_mapping.hpp>
#include <kelp/char_/properties.hpp>
#include <kelp/char_/whitespace.hpp>
#include <kelp/unicode/conversions.hpp>
#include <kelp/unicode/printable.hpp>
#include <kelp/unicode/unicode_data.hpp>

#include "../../../library/core/src/unicode/run_search.hpp"
#include "../../../library/core/src/unicode/unicode_data_tables.hpp"
#include "unicode_expected.hpp"

namespace {

using namespace kelp_test::unicode;
namespace ud = kelp::unicode::unicode_data;

// Stops a loop over the code space after this many reported mismatches.
constexpr int MAX_REPORTS = 10;

struct TableCase {
  const char* property;
  bool (*lookup)(char32_t);  // the table search (false for ASCII); none for white space
  bool (*method)(char32_t);  // the character method (ASCII inline)
};

const TableCase TABLES[] = {
    {"alphabetic", ud::alphabetic::lookup_slow, kelp::char_::is_alphabetic},
    {"case_ignorable", ud::case_ignorable::lookup_slow, kelp::char_::is_case_ignorable},
    {"grapheme_extend", ud::grapheme_extend::lookup_slow, kelp::char_::is_grapheme_extended},
    {"n", ud::n::lookup_slow, kelp::char_::is_numeric},
    {"lt", ud::lt::lookup_slow, kelp::char_::is_titlecase},
    {"lowercase", ud::lowercase::lookup, kelp::char_::is_lowercase},
    {"uppercase", ud::uppercase::lookup, kelp::char_::is_uppercase},
    {"white_space", nullptr, kelp::char_::is_whitespace},
};

TEST(UnicodeTables, EveryCodePointOfEveryProperty) {
  for (const TableCase& t : TABLES) {
    SCOPED_TRACE(t.property);
    const std::vector<bool>& want = properties().at(t.property);
    int reports = 0;
    for (char32_t c = 0; c < CODE_SPACE && reports < MAX_REPORTS; ++c) {
      if (t.lookup && t.lookup(c) != (c >= 0x80 && want[c])) {
        ADD_FAILURE() << "table search at " << hex_of(c);
        ++reports;
      }
      if (t.method(c) != want[c]) {
        ADD_FAILURE() << "character method at " << hex_of(c);
        ++reports;
      }
    }
  }
}

TEST(UnicodeTables, CasedIsLowercaseUppercaseOrTitlecase) {
  const auto& p = properties();
  int reports = 0;
  for (char32_t c = 0; c < CODE_SPACE && reports < MAX_REPORTS; ++c) {
    const bool want = p.at("lowercase")[c] || p.at("uppercase")[c] || p.at("lt")[c];
    if (kelp::char_::is_cased(c) != want) {
      ADD_FAILURE() << hex_of(c);
      ++reports;
    }
  }
}

// The exported run-table searches answer through a block filter; the plain
// run search of the same tables is the reference they must agree with,
// beyond the code space too (the filter's gap and end arithmetic).
// The exported run-table searches answer through a block filter; the plain
// run search of the same tables is the reference they must agree with,
// beyond the code space too (the filter's gap and end arithmetic).
template <const auto& HEADERS, const auto& LENGTHS> bool plain(char32_t c) {
  return kelp::unicode::detail::run_search(HEADERS, LENGTHS, c);
}

TEST(UnicodeTables, BlockFilterAgreesWithThePlainRunSearch) {
  const struct {
    const char* property;
    bool (*filtered)(char32_t);
    bool (*plain)(char32_t);
  } cases[] = {
      {"alphabetic", ud::alphabetic::lookup_slow,
       plain<ud::alphabetic::RUN_HEADERS, ud::alphabetic::RUN_LENGTHS>},
      {"case_ignorable", ud::case_ignorable::lookup_slow,
       plain<ud::case_ignorable::RUN_HEADERS, ud::case_ignorable::RUN_LENGTHS>},
      {"grapheme_extend", ud::grapheme_extend::lookup_slow,
       plain<ud::grapheme_extend::RUN_HEADERS, ud::grapheme_extend::RUN_LENGTHS>},
      {"n", ud::n::lookup_slow, plain<ud::n::RUN_HEADERS, ud::n::RUN_LENGTHS>},
      {"lt", ud::lt::lookup_slow, plain<ud::lt::RUN_HEADERS, ud::lt::RUN_LENGTHS>},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.property);
    int reports = 0;
    for (char32_t c = 0; c < CODE_SPACE + 0x1000 && reports < MAX_REPORTS; ++c) {
      if (t.filtered(c) != t.plain(c)) {
        ADD_FAILURE() << hex_of(c);
        ++reports;
      }
    }
    for (char32_t c : {char32_t{0x1FFFFF}, char32_t{0x200000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
      EXPECT_EQ(t.filtered(c), t.plain(c)) << hex_of(c);
    }
  }
}

TEST(UnicodeTables, ValuesBeyondTheCodeSpace) {
  for (char32_t c : {char32_t{0x110000}, char32_t{0x1FFFFF}, char32_t{0x200000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(hex_of(c));
    for (const TableCase& t : TABLES) {
      if (t.lookup) {
        EXPECT_FALSE(t.lookup(c)) << t.property;
      }
    }
    EXPECT_FALSE(kelp::unicode::printable::is_printable(c));
    EXPECT_FALSE(kelp::char_::is_whitespace(c));
    const auto same = std::array<char32_t, 3>{c, 0, 0};
    EXPECT_EQ(kelp::unicode::conversions::to_lower(c), same);
    EXPECT_EQ(kelp::unicode::conversions::to_upper(c), same);
    EXPECT_EQ(kelp::unicode::conversions::to_title(c), same);
  }
}

TEST(UnicodeTables, EveryCodePointPrintable) {
  const std::vector<bool>& want = printable();
  int reports = 0;
  for (char32_t c = 0; c < CODE_SPACE && reports < MAX_REPORTS; ++c) {
    if (kelp::unicode::printable::is_printable(c) != want[c]) {
      ADD_FAILURE() << hex_of(c);
      ++reports;
    }
  }
}

TEST(UnicodeTables, EveryCodePointCaseMapping) {
  using Fn = std::array<char32_t, 3> (*)(char32_t) noexcept;
  const struct {
    const char* table;
    Fn fn;
  } cases[] = {
      {"lower", kelp::unicode::conversions::to_lower},
      {"upper", kelp::unicode::conversions::to_upper},
      {"title", kelp::unicode::conversions::to_title},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.table);
    int reports = 0;
    for (char32_t c = 0; c < CODE_SPACE && reports < MAX_REPORTS; ++c) {
      const Mapping want = expected_mapping(t.table, c);
      if (t.fn(c) != want) {
        ADD_FAILURE() << hex_of(c) << " maps to " << hex_of(t.fn(c)[0]) << ", want " << hex_of(want[0]);
        ++reports;
      }
    }
  }
}

// The iterators give exactly the mapping's characters, from either end.
TEST(UnicodeTables, EveryCodePointThroughTheIterators) {
  int reports = 0;
  for (char32_t c = 0; c < CODE_SPACE && reports < MAX_REPORTS; ++c) {
    const Mapping want = expected_mapping("upper", c);
    std::vector<char32_t> forward, backward;
    for (char32_t x : kelp::char_::to_uppercase(c)) forward.push_back(x);
    auto it = kelp::char_::to_uppercase(c);
    while (auto x = it.next_back()) backward.insert(backward.begin(), *x);
    // The first slot always counts (U+0000 maps to itself).
    std::vector<char32_t> expected{want[0]};
    for (std::size_t k = 1; k < 3 && want[k] != 0; ++k) expected.push_back(want[k]);
    if (forward != expected || backward != expected) {
      ADD_FAILURE() << hex_of(c);
      ++reports;
    }
  }
}

}  // namespace

namespace {

// The spans the string conversions cache must tell the truth: the search
// with a span gives the plain mapping, its span covers the code point (unless
// the mapping is longer than one), and every code point a span covers maps
// as the span says.
TEST(UnicodeTables, CaseSpansAgreeWithTheMappings) {
  namespace d = kelp::unicode::conversions::detail;
  using SpanFn = std::array<char32_t, 3> (*)(char32_t, d::CaseSpan&) noexcept;
  using Fn = std::array<char32_t, 3> (*)(char32_t) noexcept;
  const struct {
    const char* table;
    SpanFn with_span;
    Fn plain;
  } cases[] = {
      {"lower", d::to_lower_span, kelp::unicode::conversions::to_lower},
      {"upper", d::to_upper_span, kelp::unicode::conversions::to_upper},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.table);
    int reports = 0;
    std::vector<d::CaseSpan> spans;
    for (char32_t c = 0; c < CODE_SPACE && reports < MAX_REPORTS; ++c) {
      d::CaseSpan span = d::CaseSpan::empty();
      const Mapping got = t.with_span(c, span);
      const bool single = got[1] == 0;
      if (got != t.plain(c) || span.covers(c) != single || (single && span.map(c) != got[0])) {
        ADD_FAILURE() << hex_of(c);
        ++reports;
      }
      if (single && (spans.empty() || spans.back().first != span.first || spans.back().last != span.last))
        spans.push_back(span);
    }
    for (const d::CaseSpan& s : spans) {
      for (char32_t x = s.first; x <= s.last && reports < MAX_REPORTS; ++x) {
        if (s.covers(x) && t.plain(x) != Mapping{s.map(x), 0, 0}) {
          ADD_FAILURE() << "span " << hex_of(s.first) << ".." << hex_of(s.last) << " at " << hex_of(x);
          ++reports;
        }
      }
    }
  }
}

}  // namespace
