// The character, byte and string escapes.
#include <gtest/gtest.h>

#include <kelp/char_/case_mapping.hpp>
#include <kelp/char_/escape.hpp>
#include <kelp/char_/properties.hpp>
#include <kelp/char_/whitespace.hpp>
#include <kelp/fmt.hpp>
#include <kelp/str/escape.hpp>
#include <kelp/ascii/escape.hpp>
#include <kelp/slice/escape_ascii.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>
#include <kelp/unicode/printable.hpp>
#include <kelp/unicode/unicode_data.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kelp::Str;
using kelp::char_::EscapeDebugExtArgs;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

// Takes the escape by const reference, so showing it does not advance it. The tests rely on this
// to show an iterator halfway and then go on using it.
template <class E>
std::string shown(const E& e) {
  return S(kelp::format("{}", e));
}

// encode_utf8 fills the buffer and gives the number of bytes written, which becomes the length of
// the string. Four bytes are enough for any scalar value.
std::string utf8(char32_t c) {
  char buf[4];
  return std::string(buf, kelp::fmt::encode_utf8(c, buf));
}

// Every class of the escaping rules, under each option that matters. The
// columns: escape_debug_ext with every option on; with every option off;
// escape_default; ascii::escape_default of the same value when it is a byte
// (nullptr where the character is not one).
TEST(Escape, EveryClass) {
  struct Case {
    char32_t c;
    const char* debug_all;
    const char* debug_none;
    const char* default_;
    const char* ascii;
  };
  // Reading one row: for the double quote, the first column has a backslash because the quote
  // option is on, the second has none, and escape_default adds it without being asked.
  const Case cases[] = {
      {U'\0', "\\0", "\\0", "\\u{0}", "\\x00"},
      {U'\t', "\\t", "\\t", "\\t", "\\t"},
      {U'\n', "\\n", "\\n", "\\n", "\\n"},
      {U'\r', "\\r", "\\r", "\\r", "\\r"},
      {U'"', "\\\"", "\"", "\\\"", "\\\""},
      {U'\'', "\\'", "'", "\\'", "\\'"},
      {U'\\', "\\\\", "\\\\", "\\\\", "\\\\"},
      {U' ', " ", " ", " ", " "},
      {U'a', "a", "a", "a", "a"},
      {U'~', "~", "~", "~", "~"},
      // Controls other than the named ones and DEL.
      {0x01, "\\u{1}", "\\u{1}", "\\u{1}", "\\x01"},
      {0x1B, "\\u{1b}", "\\u{1b}", "\\u{1b}", "\\x1b"},
      {0x1F, "\\u{1f}", "\\u{1f}", "\\u{1f}", "\\x1f"},
      {0x7F, "\\u{7f}", "\\u{7f}", "\\u{7f}", "\\x7f"},
      // Above ASCII: printable ones stay in Debug only.
      {0x80, "\\u{80}", "\\u{80}", "\\u{80}", "\\x80"},
      {0xA0, "\\u{a0}", "\\u{a0}", "\\u{a0}", "\\xa0"},   // Zs
      {0xAD, "\\u{ad}", "\\u{ad}", "\\u{ad}", "\\xad"},   // Cf
      {0xE9, "é", "é", "\\u{e9}", "\\xe9"},
      {0xFF, "ÿ", "ÿ", "\\u{ff}", "\\xff"},
      // Grapheme extenders: escaped only under the option.
      {0x300, "\\u{300}", "\u0300", "\\u{300}", nullptr},
      {0x301, "\\u{301}", "\u0301", "\\u{301}", nullptr},
      {0x200D, "\\u{200d}", "\\u{200d}", "\\u{200d}", nullptr},  // Cf
      {0xFE0F, "\\u{fe0f}", "\uFE0F", "\\u{fe0f}", nullptr},        // variation selector
      {0xE0100, "\\u{e0100}", "\U000E0100", "\\u{e0100}", nullptr},
      // Not printable.
      {0x2028, "\\u{2028}", "\\u{2028}", "\\u{2028}", nullptr},  // Zl
      {0x2029, "\\u{2029}", "\\u{2029}", "\\u{2029}", nullptr},  // Zp
      {0x3000, "\\u{3000}", "\\u{3000}", "\\u{3000}", nullptr},  // Zs
      {0xFEFF, "\\u{feff}", "\\u{feff}", "\\u{feff}", nullptr},  // Cf
      {0xE000, "\\u{e000}", "\\u{e000}", "\\u{e000}", nullptr},  // Co
      {0x378, "\\u{378}", "\\u{378}", "\\u{378}", nullptr},      // Cn
      {0x10FFFF, "\\u{10ffff}", "\\u{10ffff}", "\\u{10ffff}", nullptr},
      // Printable beyond the BMP.
      {0x1F980, "🦀", "🦀", "\\u{1f980}", nullptr},
      {0x20000, "\U00020000", "\U00020000", "\\u{20000}", nullptr},
      {0x2A6E0, "\\u{2a6e0}", "\\u{2a6e0}", "\\u{2a6e0}", nullptr},
  };
  // The members stand for grapheme extension, single quote and double quote, in that order.
  const EscapeDebugExtArgs none{false, false, false};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(shown(kelp::char_::escape_debug_ext(c.c, kelp::char_::ESCAPE_ALL)), c.debug_all);
    EXPECT_EQ(shown(kelp::char_::escape_debug(c.c)), c.debug_all);
    EXPECT_EQ(shown(kelp::char_::escape_debug_ext(c.c, none)), c.debug_none);
    EXPECT_EQ(shown(kelp::char_::escape_default(c.c)), c.default_);
    // The cast to a byte would cut U+0300 down to 0x00 and test the wrong character, so rows above
    // 0xFF carry nullptr and skip this check.
    if (c.ascii != nullptr) {
      EXPECT_EQ(shown(kelp::ascii::escape_default(static_cast<std::uint8_t>(c.c))), c.ascii);
    }
    char unicode[16];
    std::snprintf(unicode, sizeof unicode, "\\u{%x}", static_cast<unsigned>(c.c));
    EXPECT_EQ(shown(kelp::char_::escape_unicode(c.c)), unicode);
  }
}

// The quote options act one at a time.
TEST(Escape, QuoteOptionsAreIndependent) {
  for (bool sq : {false, true}) {
    for (bool dq : {false, true}) {
      // Grapheme extension stays on in all four combinations. With sq true and dq false, the
      // single quote gains a backslash and the double quote stays bare.
      EscapeDebugExtArgs args{true, sq, dq};
      EXPECT_EQ(shown(kelp::char_::escape_debug_ext(U'\'', args)), sq ? "\\'" : "'");
      EXPECT_EQ(shown(kelp::char_::escape_debug_ext(U'"', args)), dq ? "\\\"" : "\"");
    }
  }
}

// Every byte against a reference written from the rules.
TEST(Escape, AsciiEveryByte) {
  // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) {
    std::string want;
    switch (b) {
      case '\t': want = "\\t"; break;
      case '\n': want = "\\n"; break;
      case '\r': want = "\\r"; break;
      case '\\': want = "\\\\"; break;
      case '\'': want = "\\'"; break;
      case '"': want = "\\\""; break;
      default:
        // The quotes and the backslash also lie in this range, so they need their own cases above.
        // DEL, 0x7F, is outside it and becomes \x7f.
        if (b >= 0x20 && b < 0x7F) {
          want = std::string(1, static_cast<char>(b));
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", b);
          want = buf;
        }
    }
    auto e = kelp::ascii::escape_default(static_cast<std::uint8_t>(b));
    // The text and the length are checked before the loop below, because iterating uses the escape
    // up.
    EXPECT_EQ(std::string(e.as_str()), want) << b;
    EXPECT_EQ(e.len(), want.size());
    std::string iterated;
    for (std::uint8_t x : e) iterated += static_cast<char>(x);
    EXPECT_EQ(iterated, want) << b;
    // The range-for drew from e itself and not from a copy, so nothing is left.
    EXPECT_TRUE(e.is_empty());
  }
}

// The iterators yield what Display shows; Display shows what is left.
TEST(Escape, IteratorsAndDisplayAgree) {
  auto e = kelp::char_::escape_unicode(U'🦀');
  // Nine characters: the backslash, u, the opening brace, five hex digits and the closing brace.
  // Two calls of next leave seven.
  EXPECT_EQ(e.len(), 9u);
  ASSERT_EQ(e.next(), kelp::Option<char32_t>(U'\\'));
  ASSERT_EQ(e.next(), kelp::Option<char32_t>(U'u'));
  EXPECT_EQ(shown(e), "{1f980}");
  EXPECT_EQ(e.len(), 7u);

  auto d = kelp::char_::escape_debug(U'é');
  EXPECT_EQ(d.len(), 1u);
  ASSERT_EQ(d.next(), kelp::Option<char32_t>(U'é'));
  EXPECT_TRUE(d.next().is_none());
  EXPECT_EQ(shown(d), "");

  // The string iterators against their Display, whole and after a few steps.
  const Str texts[] = {"", "plain", "a\tb\"c'd\\", "e\u0301\u0301x", "\u0301first", "ünï\u2028côdé\U0001F980\x7F"};
  for (Str t : texts) {
    SCOPED_TRACE(std::string(t));
    // The check takes a factory and not an iterator, since each comparison needs a fresh one:
    // walking an iterator uses it up.
    auto check = [&](auto make) {
      auto whole = make(t);
      std::string iterated;
      for (char32_t c : whole) iterated += utf8(c);
      EXPECT_EQ(iterated, shown(make(t)));
      for (std::size_t skip = 1; skip < 6; ++skip) {
        auto partial = make(t);
        std::string taken;
        for (std::size_t k = 0; k < skip; ++k)
          if (auto c = partial.next(); c.is_some()) taken += utf8(*c);
        EXPECT_EQ(taken + shown(partial), iterated);
      }
    };
    check([](Str s) { return kelp::str::escape_debug(s); });
    check([](Str s) { return kelp::str::escape_default(s); });
    check([](Str s) { return kelp::str::escape_unicode(s); });
  }
  EXPECT_EQ(shown(kelp::str::escape_unicode("ab")), "\\u{61}\\u{62}");
  EXPECT_EQ(shown(kelp::str::escape_default("é\n'")), "\\u{e9}\\n\\'");
}

// Only the first character of str::escape_debug is tested for grapheme
// extension; Debug of a string tests every one.
TEST(Escape, StrEscapeDebugGraphemeRule) {
  EXPECT_EQ(shown(kelp::str::escape_debug("e\u0301")), "e\u0301");
  EXPECT_EQ(shown(kelp::str::escape_debug("\u0301e")), "\\u{301}e");
  EXPECT_EQ(S(kelp::format("{:?}", Str("e\u0301"))), "\"e\\u{301}\"");
  // Both quotes escaped by the iterator, the single one not by Debug.
  EXPECT_EQ(shown(kelp::str::escape_debug("'\"")), "\\'\\\"");
  EXPECT_EQ(S(kelp::format("{:?}", Str("'\""))), "\"'\\\"\"");
}

TEST(Escape, EscapeAscii) {
  const std::uint8_t bytes[] = {0x61, 0x0A};
  EXPECT_EQ(shown(kelp::slice::escape_ascii(bytes)), "a\\n");
  const std::uint8_t mixed[] = {'a', 'b', 0x00, '"', 0xFF, 'c', 'd', 0x7F};
  // The bytes 0x00, 0xFF and 0x7F take the \x form, while the quote gets a backslash. Letters pass
  // through unchanged.
  auto e = kelp::slice::escape_ascii(mixed);
  EXPECT_EQ(shown(e), "ab\\x00\\\"\\xffcd\\x7f");
  std::string iterated;
  for (std::uint8_t b : e) iterated += static_cast<char>(b);
  EXPECT_EQ(iterated, "ab\\x00\\\"\\xffcd\\x7f");
  // The loop above has emptied e, so Display has nothing left to show.
  EXPECT_EQ(shown(e), "");
  auto partial = kelp::slice::escape_ascii(mixed);
  // Four steps take a, b, the backslash and x, so the iterator stops in the middle of \x00 and the
  // two zeros are still to come.
  for (int i = 0; i < 4; ++i) (void)partial.next();
  EXPECT_EQ(shown(partial), "00\\\"\\xffcd\\x7f");
}

// The reference: each character escaped from the rules and the Unicode
// properties, one at a time.
std::string reference_escape(const std::u32string& text, bool first_grapheme, bool rest_grapheme, bool sq, bool dq) {
  std::string out;
  bool first = true;
  for (char32_t c : text) {
    // The flag is picked before first is cleared, so an empty text never uses either one and a
    // single character uses only first_grapheme.
    bool grapheme = first ? first_grapheme : rest_grapheme;
    first = false;
    char buf[16];
    if (c == 0) out += "\\0";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else if (c == '"' && dq) out += "\\\"";
    else if (c == '\'' && sq) out += "\\'";
    else if (c >= 0x20 && c <= 0x7E) out += static_cast<char>(c);
    else if ((grapheme && c >= 0x300 && kelp::unicode::unicode_data::grapheme_extend::lookup_slow(c)) ||
             !kelp::unicode::printable::is_printable(c)) {
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      // What remains is printable and, under the current flag, no grapheme extender, so it is
      // copied as UTF-8.
      out += utf8(c);
    }
  }
  return out;
}

// Every scalar value, under the option sets the library uses, against the
// reference; escape_default against its own rule.
TEST(Escape, EveryScalarValueMatchesTheReference) {
  const EscapeDebugExtArgs none{false, false, false};
  std::size_t mismatches = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    // Surrogates are not scalar values, so they are left out of the sweep.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::u32string one(1, c);
    // With a one-character text only the first-character flag has an effect; both are given the
    // same value here.
    std::string all = reference_escape(one, true, true, true, true);
    std::string plain = reference_escape(one, false, false, false, false);
    std::string def;
    if (c == '\t') def = "\\t";
    else if (c == '\n') def = "\\n";
    else if (c == '\r') def = "\\r";
    else if (c == '\\' || c == '\'' || c == '"') def = std::string("\\") + static_cast<char>(c);
    else if (c >= 0x20 && c <= 0x7E) def = std::string(1, static_cast<char>(c));
    else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      def = buf;
    }
    // The views point into temporary escapes, which live until the end of this whole expression,
    // so each comparison has to be finished within it.
    bool ok = std::string_view(kelp::char_::escape_debug(c).as_str()) == all &&
              std::string_view(kelp::char_::escape_debug_ext(c, none).as_str()) == plain &&
              std::string_view(kelp::char_::escape_default(c).as_str()) == def;
    // Every mismatch is counted but only the first ten are printed, so a broken table does not
    // flood the log with a million lines.
    if (!ok && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(mismatches, 0u);
}

// Generated strings: Debug of a string and str::escape_debug against the
// reference, with long plain runs to exercise the eight-byte skipping.
TEST(Escape, GeneratedStringsMatchTheReference) {
  // The fixed seed gives the same strings on each run, so a failure can be repeated.
  std::mt19937 rng(424242);
  const char32_t specials[] = {0,      '\t',   '\n',   '\r',    '"',     '\'',   '\\',    0x01,    0x1F,   0x7F,
                               0x80,   0x9F,   0xA0,   0xAD,    0xE9,    0x300,  0x301,   0x36F,   0x483,  0x200B,
                               0x200D, 0x2028, 0x3000, 0xFE0F,  0xFEFF,  0xFFFD, 0xE000,  0x378,   0x1F980, 0x1F3FB,
                               0xE0001, 0xE0100, 0x10FFFF, 0x20000, 0x2A6E0, 0x4E00, 0x0915, 0x094D, 0x0A00, 0x1D165};
  for (int round = 0; round < 2000; ++round) {
    std::u32string text;
    std::size_t n = rng() % 48;
    for (std::size_t i = 0; i < n; ++i) {
      // One draw in four adds a special character and one in four a random scalar value. The other
      // two add a run of plain ASCII.
      switch (rng() % 4) {
        case 0: text += specials[rng() % std::size(specials)]; break;
        case 1: {
          // Draws again while the value is a surrogate, since utf8 must be given a scalar value
          // for the bytes to be valid.
          char32_t c;
          do c = static_cast<char32_t>(rng() % 0x110000);
          while (c >= 0xD800 && c <= 0xDFFF);
          text += c;
          break;
        }
        default: {
          // A run has 0 to 19 characters from 0x20 to 0x7E. Quotes and backslashes are in that
          // range, so a run may also be broken by an escape at any offset.
          std::size_t run = rng() % 20;
          for (std::size_t k = 0; k < run; ++k) text += static_cast<char32_t>(0x20 + rng() % 0x5F);
        }
      }
    }
    std::string bytes;
    for (char32_t c : text) bytes += utf8(c);
    // The unchecked constructor needs valid UTF-8. That holds here, because text contains scalar
    // values only and each was encoded by utf8.
    Str s = Str::from_utf8_unchecked(bytes.data(), bytes.size());
    // Debug of a string tests each character for grapheme extension and escapes the double quote
    // but not the single one.
    ASSERT_EQ(S(kelp::format("{:?}", s)), "\"" + reference_escape(text, true, true, false, true) + "\"") << bytes;
    // Here only the first character gets the grapheme test, and both quotes are escaped.
    ASSERT_EQ(shown(kelp::str::escape_debug(s)), reference_escape(text, true, false, true, true)) << bytes;
    if (!text.empty()) {
      // Debug of a character mirrors that of a string: inside single quotes it is the single quote
      // that needs the backslash, and the double quote stays bare. Only a non-empty text has a
      // first character.
      ASSERT_EQ(S(kelp::format("{:?}", text[0])), "'" + reference_escape(text.substr(0, 1), true, true, true, false) + "'");
    }
  }
}

}  // namespace
