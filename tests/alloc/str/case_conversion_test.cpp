#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <kelp/str/case_conversion.hpp>

#include "../../core/unicode/unicode_expected.hpp"

namespace {

using namespace kelp_test::unicode;

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

kelp::Str as_str(const std::string& s) { return kelp::Str::from_utf8_unchecked(s.data(), s.size()); }
std::string_view view(const kelp::String& s) { return s.as_string_view(); }

struct Case {
  const char* in;
  const char* want;
};

TEST(StrToLowercase, FinalSigmaAndSpecialMappings) {
  const Case cases[] = {
      {"", ""},
      {"HELLO, World", "hello, world"},
      {"ΌΣΟΣ", "όσος"},
      {"Σ", "σ"},            // a lone sigma is not at the end of a word
      {"AΣ.", "aς."},         // '.' is not cased: the word ends
      {"AΣb", "aσb"},
      {"AΣ'b", "aσ'b"},       // an apostrophe is skipped: 'b' follows
      {"A'Σ", "a'ς"},         // skipped before the sigma too
      {"A\u0301Σ", "a\u0301ς"},
      {"\u01C5Σ", "\u01c6ς"},  // a titlecase letter counts as cased
      {"1Σ", "1σ"},
      {"ΣΑΣ ΣΑΣ", "σας σας"},
      {"AΣ\u0301", "aς\u0301"},  // only case-ignorables after it
      {"İ", "i\u0307"},
      {"ẞ", "ß"},
      {"ǅǄ", "ǆǆ"},
      {"𐐀𞤀", "𐐨𞤢"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ÀÉ", "abcdefghijklmnopqrstuvwxyz0123456789_àé"},
      {"@[`{ AZaz", "@[`{ azaz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(view(kelp::str::to_lowercase(as_str(c.in))), c.want);
  }
}

TEST(StrToUppercase, SpecialMappings) {
  const Case cases[] = {
      {"", ""},
      {"straße", "STRASSE"},
      {"ß", "SS"},
      {"ŉ", "ʼN"},
      {"ΐ", "\u0399\u0308\u0301"},
      {"ﬃ", "FFI"},
      {"ǆ", "Ǆ"},
      {"µ", "Μ"},
      {"ÿ", "Ÿ"},
      {"ᾀ", "ἈΙ"},
      {"ς", "Σ"},
      {"hello, world 123 @[`{", "HELLO, WORLD 123 @[`{"},
      {"中文 text", "中文 TEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(view(kelp::str::to_uppercase(as_str(c.in))), c.want);
  }
}

TEST(StrWordToTitlecase, FirstCasedCharacter) {
  const Case cases[] = {
      {"", ""},
      {"hello", "Hello"},
      {"HELLO", "Hello"},
      {"'hello", "'Hello"},
      {"123", "123"},
      {"123abc", "123Abc"},
      {"ßa", "Ssa"},
      {"ǆungla", "ǅungla"},
      {"ﬁx", "Fix"},
      {"ΣΑΣ", "Σας"},
      {"ΣΑΣa", "Σασa"},
      {"ᾀΑ", "ᾈα"},
      {"ა", "ა"},  // Georgian titlecases to itself
      {"  xY", "  Xy"},
      {"中文", "中文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(view(kelp::str::word_to_titlecase(as_str(c.in))), c.want);
  }
}

TEST(StrCaseConversion, CapacityStartsAtTheInputLength) {
  const std::string ascii(37, 'Q');
  kelp::String lower = kelp::str::to_lowercase(as_str(ascii));
  EXPECT_EQ(lower.capacity(), 37u);
  EXPECT_EQ(view(lower), std::string(37, 'q'));
  // ΐ is two bytes and its uppercase six: the result grows.
  std::string grows;
  for (int i = 0; i < 50; ++i) grows += "ΐ";
  kelp::String upper = kelp::str::to_uppercase(as_str(grows));
  std::string want;
  for (int i = 0; i < 50; ++i) want += "\u0399\u0308\u0301";
  EXPECT_EQ(view(upper), want);
  EXPECT_GE(upper.capacity(), upper.len());
}

TEST(StrCaseConversion, MapUppercaseSigmaPositions) {
  const std::string s = "AΣ ΣB";  // sigmas at bytes 1 and 4
  EXPECT_EQ(kelp::str::map_uppercase_sigma(as_str(s), 1), char32_t{0x3C2});
  EXPECT_EQ(kelp::str::map_uppercase_sigma(as_str(s), 4), char32_t{0x3C3});
  EXPECT_EQ(kelp::str::map_uppercase_sigma(as_str(std::string("Σ")), 0), char32_t{0x3C3});
}

// Every code point alone against the expected mappings.
TEST(StrCaseConversion, EveryCodePointAlone) {
  int reports = 0;
  for (char32_t c = 0; c < CODE_SPACE && reports < 10; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string in = utf8(std::u32string(1, c));
    for (const char* table : {"lower", "upper", "title"}) {
      Mapping m = expected_mapping(table, c);
      if (c == 0x3A3 && std::string_view(table) == "lower") m = {0x3C3, 0, 0};
      std::u32string w(1, m[0]);
      for (int k = 1; k < 3 && m[k] != 0; ++k) w += m[k];
      // A character that is not cased is copied by word_to_titlecase.
      if (std::string_view(table) == "title" && !properties().at("lowercase")[c] &&
          !properties().at("uppercase")[c] && !properties().at("lt")[c])
        w = std::u32string(1, c);
      kelp::String got = std::string_view(table) == "lower"   ? kelp::str::to_lowercase(as_str(in))
                         : std::string_view(table) == "upper" ? kelp::str::to_uppercase(as_str(in))
                                                              : kelp::str::word_to_titlecase(as_str(in));
      if (view(got) != utf8(w)) {
        ADD_FAILURE() << table << " " << hex_of(c);
        ++reports;
      }
    }
  }
}

// The conversions copy runs of U+3000-U+9FFF and U+B000-U+CFFF as they are:
// no character there may have a mapping of any kind, by the character
// database's own answers.
TEST(StrCaseConversion, CaselessBlocksHaveNoMappings) {
  for (char32_t c = 0x3000; c <= 0xCFFF; ++c) {
    if (c >= 0xA000 && c < 0xB000) continue;
    for (const char* table : {"lower", "upper", "title"}) {
      const Mapping m = expected_mapping(table, c);
      ASSERT_TRUE(m[0] == c && m[1] == 0 && m[2] == 0) << table << " " << hex_of(c);
    }
  }
}

// A model of the conversions over code points, from the expected answers.
struct Model {
  const std::vector<bool>& lower = properties().at("lowercase");
  const std::vector<bool>& upper = properties().at("uppercase");
  const std::vector<bool>& lt = properties().at("lt");
  const std::vector<bool>& ignorable = properties().at("case_ignorable");

  bool cased(char32_t c) const { return lower[c] || upper[c] || lt[c]; }

  char32_t sigma(const std::u32string& s, std::size_t i) const {
    std::size_t k = i;
    while (k > 0 && ignorable[s[k - 1]]) --k;
    if (k == 0 || !cased(s[k - 1])) return 0x3C3;
    k = i + 1;
    while (k < s.size() && ignorable[s[k]]) ++k;
    return k < s.size() && cased(s[k]) ? 0x3C3 : 0x3C2;
  }
  static void append(std::u32string& out, const Mapping& m) {
    out += m[0];
    for (int k = 1; k < 3 && m[k] != 0; ++k) out += m[k];
  }
  std::u32string lowercase(const std::u32string& s, std::size_t from = 0) const {
    std::u32string out;
    for (std::size_t i = from; i < s.size(); ++i) {
      if (s[i] == 0x3A3)
        out += sigma(s, i);
      else
        append(out, expected_mapping("lower", s[i]));
    }
    return out;
  }
  std::u32string uppercase(const std::u32string& s) const {
    std::u32string out;
    for (char32_t c : s) append(out, expected_mapping("upper", c));
    return out;
  }
  std::u32string titlecase(const std::u32string& s) const {
    std::size_t i = 0;
    while (i < s.size() && !cased(s[i])) ++i;
    std::u32string out = s.substr(0, i);
    if (i == s.size()) return out;
    append(out, expected_mapping("title", s[i]));
    return out + lowercase(s, i + 1);
  }
};

// Random strings from a pool of characters that exercise the ASCII blocks,
// the sigma rule, multi-character mappings and every UTF-8 length.
TEST(StrCaseConversion, RandomStringsAgainstModel) {
  const std::u32string pool =
      U"AZaz09 .:'^`_@[{ΣσςΑαΌόΟοİßŉΐǅǆǄﬁﬃᾀᾈẞµÿ\u0301\u00AD\u0345中文😀𐐀𐐨𞤀ა\u10FD"
      U"\u2FFF\u3000。かカ\u9FFF\uA000\uA640\uAFFF\uB000한\uCFFF\uD000\u2C00\u2D00";
  const Model model;
  std::mt19937 rng(20240917);
  for (int round = 0; round < 20000; ++round) {
    std::u32string s;
    // Sometimes a long ASCII prefix, so that whole 16-byte blocks and the
    // byte-by-byte tail both run before the first non-ASCII character.
    if (round % 3 == 0) {
      const std::size_t n = rng() % 70;
      for (std::size_t k = 0; k < n; ++k) s += static_cast<char32_t>(0x20 + rng() % 0x5F);
    }
    const std::size_t n = rng() % 24;
    for (std::size_t k = 0; k < n; ++k) s += pool[rng() % pool.size()];
    const std::string in = utf8(s);
    SCOPED_TRACE(in);
    ASSERT_EQ(view(kelp::str::to_lowercase(as_str(in))), utf8(model.lowercase(s)));
    ASSERT_EQ(view(kelp::str::to_uppercase(as_str(in))), utf8(model.uppercase(s)));
    ASSERT_EQ(view(kelp::str::word_to_titlecase(as_str(in))), utf8(model.titlecase(s)));
  }
}

// Every scalar value, in order and then shuffled, in strings of a few
// hundred characters: the conversions reuse what earlier characters taught
// them about the tables, and must never carry it to a character it does not
// cover.
TEST(StrCaseConversion, AllCodePointsInLongStrings) {
  std::u32string all;
  for (char32_t c = 1; c < CODE_SPACE; ++c)
    if (c < 0xD800 || c >= 0xE000) all += c;
  std::u32string shuffled = all;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  const Model model;
  for (const std::u32string* text : {&all, &shuffled}) {
    for (std::size_t at = 0; at < text->size(); at += 300) {
      const std::u32string s = text->substr(at, 300);
      const std::string in = utf8(s);
      ASSERT_EQ(view(kelp::str::to_lowercase(as_str(in))), utf8(model.lowercase(s))) << "from " << at;
      ASSERT_EQ(view(kelp::str::to_uppercase(as_str(in))), utf8(model.uppercase(s))) << "from " << at;
    }
  }
}

}  // namespace
