// Hand-picked answers of the properties, the mappings and the iterators.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <kelp/char_/case_mapping.hpp>
#include <kelp/char_/properties.hpp>
#include <kelp/char_/whitespace.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/unicode/conversions.hpp>
#include <kelp/unicode/printable.hpp>
#include <kelp/unicode/unicode_data.hpp>

namespace {

namespace ud = kelp::unicode::unicode_data;
namespace conv = kelp::unicode::conversions;
using Mapping = std::array<char32_t, 3>;

// One code point with the answer expected from each of seven property searches. The rows below
// fill it by position and the seven flags share one type, so reordering or inserting a field would
// still compile but would shift the meaning of every row.
struct PropertyCase {
  char32_t c;
  bool alphabetic, lowercase, uppercase, numeric, titlecase, grapheme_extend, case_ignorable;
};

// The table searches themselves; ASCII is never a member.
constexpr PropertyCase PROPERTIES[] = {
    // c        alpha  lower  upper  num    Lt     ext    ignorable
    {U'A', false, false, false, false, false, false, false},
    {U'0', false, false, false, false, false, false, false},
    {U'.', false, false, false, false, false, false, false},
    {0x00AA, true, true, false, false, false, false, false},
    {0x00A8, false, false, false, false, false, false, true},
    {0x00C0, true, false, true, false, false, false, false},
    {0x00B5, true, true, false, false, false, false, false},
    {0x2170, true, true, false, true, false, false, false},
    {0x2160, true, false, true, true, false, false, false},
    {0x1F130, true, false, true, false, false, false, false},
    {0x01C4, true, false, true, false, false, false, false},
    {0x01C5, true, false, false, false, true, false, false},
    {0x01C6, true, true, false, false, false, false, false},
    {0x1F88, true, false, false, false, true, false, false},
    {0x1FFC, true, false, false, false, true, false, false},
    {0x0300, false, false, false, false, false, true, true},
    {0x036F, true, false, false, false, false, true, true},
    {0x0301, false, false, false, false, false, true, true},
    {0x0370, true, false, true, false, false, false, false},
    {0x200D, false, false, false, false, false, false, true},
    {0x00BD, false, false, false, true, false, false, false},
    {0x0660, false, false, false, true, false, false, false},
    {0x4E00, true, false, false, false, false, false, false},
    {0x20C1, false, false, false, false, false, false, false},
    {0xE0100, false, false, false, false, false, true, true},
    {0x10FFFF, false, false, false, false, false, false, false},
};

TEST(UnicodeEdgeCases, Properties) {
  for (const PropertyCase& p : PROPERTIES) {
    // The cast makes the trace print a number, in decimal: a failure at U+00AA is reported under
    // 170.
    SCOPED_TRACE(static_cast<unsigned>(p.c));
    // The searches are called directly, without the ASCII handling of the character methods, which
    // is why the row for 'A' expects false even here.
    EXPECT_EQ(ud::alphabetic::lookup_slow(p.c), p.alphabetic);
    EXPECT_EQ(ud::lowercase::lookup(p.c), p.lowercase);
    EXPECT_EQ(ud::uppercase::lookup(p.c), p.uppercase);
    EXPECT_EQ(ud::n::lookup_slow(p.c), p.numeric);
    EXPECT_EQ(ud::lt::lookup_slow(p.c), p.titlecase);
    EXPECT_EQ(ud::grapheme_extend::lookup_slow(p.c), p.grapheme_extend);
    EXPECT_EQ(ud::case_ignorable::lookup_slow(p.c), p.case_ignorable);
  }
}

// The character methods must answer ASCII themselves, because the table searches report false for
// it: 'A' is alphabetic here but not in PROPERTIES.
TEST(UnicodeEdgeCases, CharacterMethodsAnswerAscii) {
  EXPECT_TRUE(kelp::char_::is_alphabetic(U'A'));
  EXPECT_TRUE(kelp::char_::is_alphabetic(U'z'));
  // '@' (0x40) and '[' (0x5B) sit directly before 'A' and after 'Z', so a range check that is off
  // by one fails here.
  EXPECT_FALSE(kelp::char_::is_alphabetic(U'@'));
  EXPECT_FALSE(kelp::char_::is_alphabetic(U'['));
  EXPECT_TRUE(kelp::char_::is_lowercase(U'a'));
  EXPECT_FALSE(kelp::char_::is_lowercase(U'A'));
  EXPECT_TRUE(kelp::char_::is_uppercase(U'Z'));
  EXPECT_FALSE(kelp::char_::is_uppercase(U'z'));
  EXPECT_TRUE(kelp::char_::is_numeric(U'9'));
  EXPECT_FALSE(kelp::char_::is_numeric(U'a'));
  EXPECT_TRUE(kelp::char_::is_alphanumeric(U'7'));
  // U+00BD is numeric but not alphabetic in PROPERTIES, so this passes only if the numeric side is
  // consulted beyond ASCII as well.
  EXPECT_TRUE(kelp::char_::is_alphanumeric(U'\u00BD'));
  EXPECT_FALSE(kelp::char_::is_alphanumeric(U'_'));
  EXPECT_TRUE(kelp::char_::is_case_ignorable(U'\''));
  // U+01C5 is neither lowercase nor uppercase; it counts as cased through titlecase alone.
  EXPECT_TRUE(kelp::char_::is_cased(U'\u01C5'));
}

// Some rejected values share their low bits with real white space, which catches a lookup that
// drops high bits: 0x20A0 and 0x100A0 end in A0 like U+00A0, and 0x3085 ends in 85 like U+0085.
TEST(UnicodeEdgeCases, WhiteSpace) {
  // Both ends of the runs 0x09..0x0D and 0x2000..0x200A are listed, since that is where a wrong
  // bound shows.
  for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000})
    EXPECT_TRUE(kelp::char_::is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
  // Neighbours in the same blocks and the former white space U+180E.
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x84, 0x86, 0xA1, 0x180E, 0x200B, 0x2027, 0x202A, 0x2030, 0x205E,
                     0x2060, 0x3001, 0x1600, 0x20A0, 0x3085, 0x100A0})
    EXPECT_FALSE(kelp::char_::is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
}

// The two lists meet at range edges: 0x7E and 0x7F, 0x2A6DF and 0x2A6E0, 0xE00FF and 0xE0100.
// Moving a bound by one breaks one side or the other.
TEST(UnicodeEdgeCases, Printable) {
  using kelp::unicode::printable::is_printable;
  for (char32_t c : {0x20, 0x7E, 0xE9, 0x20C1, 0x1F600, 0x20000, 0x2A6DF, 0x2F800, 0xE0100, 0x323AF})
    EXPECT_TRUE(is_printable(c)) << std::hex << static_cast<unsigned>(c);
  // White space other than the plain space is expected to be unprintable (0xA0, 0x2028), and a
  // surrogate such as 0xD800 gets the answer false like an ordinary value.
  for (char32_t c : {0x00, 0x1F, 0x7F, 0x9F, 0xA0, 0xAD, 0x2028, 0xD800, 0xE000, 0xFFFF, 0x2A6E0, 0x2FFFF,
                     0x3347A, 0xE00FF, 0xE01F0, 0x10FFFF})
    EXPECT_FALSE(is_printable(c)) << std::hex << static_cast<unsigned>(c);
}

struct MappingCase {
  const char* name;
  // Since C++17 noexcept belongs to the pointer type, so a conversion that lost it could no longer
  // be listed here.
  Mapping (*fn)(char32_t) noexcept;
  char32_t c;
  // Unused slots must be zero, because all three are compared: U+00DF in uppercase is 'S', 'S', 0.
  Mapping want;
};

// The rows cover mappings that change length or differ between tables. U+1F80 becomes two
// characters in uppercase but only U+1F88 in titlecase, and U+10D0 becomes U+1C90 in uppercase but
// stays itself in titlecase. Code points without a mapping, such as U+20000, come back unchanged
// in the first slot.
const MappingCase MAPPINGS[] = {
    {"lower", conv::to_lower, U'A', {U'a', 0, 0}},
    {"lower", conv::to_lower, U'a', {U'a', 0, 0}},
    {"lower", conv::to_lower, 0x0130, {0x0069, 0x0307, 0}},
    {"lower", conv::to_lower, 0x1E9E, {0x00DF, 0, 0}},
    {"lower", conv::to_lower, 0x03A3, {0x03C3, 0, 0}},
    {"lower", conv::to_lower, 0x01C5, {0x01C6, 0, 0}},
    {"lower", conv::to_lower, 0x10400, {0x10428, 0, 0}},
    {"upper", conv::to_upper, U'z', {U'Z', 0, 0}},
    {"upper", conv::to_upper, 0x00B5, {0x039C, 0, 0}},
    {"upper", conv::to_upper, 0x00DF, {U'S', U'S', 0}},
    {"upper", conv::to_upper, 0x00FF, {0x0178, 0, 0}},
    {"upper", conv::to_upper, 0x0149, {0x02BC, U'N', 0}},
    {"upper", conv::to_upper, 0x0390, {0x0399, 0x0308, 0x0301}},
    {"upper", conv::to_upper, 0x01C6, {0x01C4, 0, 0}},
    {"upper", conv::to_upper, 0x10D0, {0x1C90, 0, 0}},
    {"upper", conv::to_upper, 0x1F80, {0x1F08, 0x0399, 0}},
    {"upper", conv::to_upper, 0x10428, {0x10400, 0, 0}},
    {"upper", conv::to_upper, 0x1E922, {0x1E900, 0, 0}},
    {"upper", conv::to_upper, 0x20000, {0x20000, 0, 0}},
    {"upper", conv::to_upper, 0xE0061, {0xE0061, 0, 0}},
    {"title", conv::to_title, U'q', {U'Q', 0, 0}},
    {"title", conv::to_title, 0x00DF, {U'S', U's', 0}},
    {"title", conv::to_title, 0xFB00, {U'F', U'f', 0}},
    {"title", conv::to_title, 0x01C4, {0x01C5, 0, 0}},
    {"title", conv::to_title, 0x01C5, {0x01C5, 0, 0}},
    {"title", conv::to_title, 0x01C6, {0x01C5, 0, 0}},
    {"title", conv::to_title, 0x10D0, {0x10D0, 0, 0}},
    {"title", conv::to_title, 0x10FF, {0x10FF, 0, 0}},
    {"title", conv::to_title, 0x1F80, {0x1F88, 0, 0}},
    {"title", conv::to_title, 0x1F88, {0x1F88, 0, 0}},
    {"title", conv::to_title, 0x00E9, {0x00C9, 0, 0}},
    {"title", conv::to_title, 0x10428, {0x10400, 0, 0}},
};

TEST(UnicodeEdgeCases, Mappings) {
  for (const MappingCase& m : MAPPINGS) {
    SCOPED_TRACE(std::string(m.name) + " " + std::to_string(static_cast<unsigned>(m.c)));
    EXPECT_EQ(m.fn(m.c), m.want);
  }
}

// Drains its own copy from the front, so the caller's iterator keeps its position. The loop tests
// whether a character was returned, not its value, so U+0000 would be collected too.
std::vector<char32_t> collect(kelp::char_::CaseMappingIter it) {
  std::vector<char32_t> out;
  while (auto c = it.next()) out.push_back(*c);
  return out;
}

TEST(CaseMappingIter, BothEndsCountAdvanceAndLast) {
  kelp::char_::CaseMappingIter it({U'S', U's', 0});
  EXPECT_EQ(it.count(), 2u);
  EXPECT_EQ(it.last(), kelp::Some(U's'));
  // Both characters are still there, which shows that count() and last() above consumed nothing.
  EXPECT_EQ(collect(it), (std::vector<char32_t>{U'S', U's'}));

  kelp::char_::CaseMappingIter back({U'S', U's', 0});
  EXPECT_EQ(back.next_back(), kelp::Some(U's'));
  EXPECT_EQ(back.next_back(), kelp::Some(U'S'));
  EXPECT_EQ(back.next_back(), kelp::None);
  // Both directions share one remaining range: after the back has taken both characters, the front
  // finds none.
  EXPECT_EQ(back.next(), kelp::None);
  EXPECT_EQ(back.last(), kelp::None);

  kelp::char_::CaseMappingIter skip({U'S', U's', 0});
  // The result is the number of steps that could not be made: 5 asked, 2 available, 3 left over.
  // The iterator ends up empty.
  EXPECT_EQ(skip.advance_by(5), 3u);
  EXPECT_EQ(skip.count(), 0u);
  EXPECT_EQ(skip.next(), kelp::None);

  // Front and back meet in the middle of a three-character mapping.
  kelp::char_::CaseMappingIter mixed({0x0399, 0x0308, 0x0301});
  EXPECT_EQ(mixed.advance_by(1), 0u);
  // After one step from the front, U+0308 and U+0301 remain; taking U+0301 from the back leaves a
  // single character for both ends.
  EXPECT_EQ(mixed.next_back(), kelp::Some(char32_t{0x0301}));
  EXPECT_EQ(mixed.last(), kelp::Some(char32_t{0x0308}));
  // last() only looked at U+0308, so next() can still take it, and the back then finds nothing.
  EXPECT_EQ(mixed.next(), kelp::Some(char32_t{0x0308}));
  EXPECT_EQ(mixed.next_back(), kelp::None);
  // Zero steps succeed even on an exhausted iterator, so nothing is left over.
  EXPECT_EQ(mixed.advance_by(0), 0u);
}

// The array carries no length: a zero in the second or third slot ends the mapping, a full array
// has no terminator, and the first slot counts whatever it holds.
TEST(CaseMappingIter, LengthFromTheFirstZero) {
  EXPECT_EQ(kelp::char_::CaseMappingIter({U'x', 0, 0}).count(), 1u);
  EXPECT_EQ(kelp::char_::CaseMappingIter({0, 0, 0}).count(), 1u);  // U+0000 itself
  EXPECT_EQ(kelp::char_::CaseMappingIter({U'a', U'b', 0}).count(), 2u);
  EXPECT_EQ(kelp::char_::CaseMappingIter({U'a', U'b', U'c'}).count(), 3u);
}

TEST(CaseMappingIter, IteratorsAreRangesAndDisplay) {
  std::u32string up;
  for (char32_t c : kelp::char_::to_uppercase(0x00DF)) up += c;
  EXPECT_EQ(up, U"SS");
  // The view refers to the temporary formatted string, which lives until the comparison is
  // complete; storing the view for later use would leave it dangling.
  EXPECT_EQ(kelp::format("{}", kelp::char_::to_uppercase(0x00DF)).as_string_view(), "SS");
  EXPECT_EQ(kelp::format("{}", kelp::char_::to_lowercase(0x0130)).as_string_view(), "i\u0307");
  EXPECT_EQ(kelp::format("{}", kelp::char_::to_titlecase(0x01C6)).as_string_view(), "\u01C5");
  EXPECT_EQ(kelp::format("[{}]", kelp::char_::to_lowercase(U'Q')).as_string_view(), "[q]");
  // Display shows what is left.
  auto it = kelp::char_::to_uppercase(0xFB03);  // ffi
  (void)it.next();
  // U+FB03 has the uppercase form F, F, I; one character was taken above, so two remain to be
  // shown.
  EXPECT_EQ(kelp::format("{}", it).as_string_view(), "FI");
}

}  // namespace

namespace {

// The character iterators map ASCII inline: the same answers as the tables.
TEST(CaseMappingIter, AsciiInlineMatchesTheConversions) {
  for (char32_t c = 0; c < 0x80; ++c) {
    // Reading begin() is valid even for U+0000, because a fresh iterator holds at least its first
    // slot.
    EXPECT_EQ(*kelp::char_::to_lowercase(c).begin(), kelp::unicode::conversions::to_lower(c)[0]);
    EXPECT_EQ(*kelp::char_::to_uppercase(c).begin(), kelp::unicode::conversions::to_upper(c)[0]);
    EXPECT_EQ(*kelp::char_::to_titlecase(c).begin(), kelp::unicode::conversions::to_title(c)[0]);
    // The lines above compare first characters only; this one also rules out extra characters in
    // the uppercase result.
    EXPECT_EQ(kelp::char_::to_uppercase(c).count(), 1u);
  }
}

}  // namespace
