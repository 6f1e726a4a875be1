// OS strings: the boundary rule (against a plain reference on generated
// bytes), conversions to text, ASCII case, the owned buffer and rendering.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/count.hpp>

#include "support/panic_capture.hpp"
#include "../../core/fmt/counting_sink.hpp"

namespace {

using kelp::ffi::OsStr;
using kelp::ffi::OsString;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }
// Gives the raw bytes, invalid ones included, so comparisons are not blurred by replacement
// characters.
std::string S(OsStr s) { return std::string(s.as_string_view()); }

// The view borrows s. A temporary argument lives only to the end of the full expression, so a
// result kept longer must own its bytes, as lossy does in TextConversions.
OsStr bytes(const std::string& s) { return OsStr(std::string_view(s)); }

// One well-formed character exactly.
bool one_char(const std::string& s, std::size_t at, std::size_t n) {
  // Keeps substr within the string; a sequence cut off by the end is no character.
  if (at + n > s.size()) return false;
  auto r = kelp::str::from_utf8(std::string_view(s).substr(at, n));
  // Validity is not enough: "ab" with n = 2 is valid but holds two characters.
  return r.is_ok() && kelp::str::count::count_chars(r.value()) == 1;
}

// The boundary rule written out plainly.
bool reference_boundary(const std::string& s, std::size_t i) {
  // These two checks leave 0 < i < size, which the reads of s[i - 1] and s[i] below depend on.
  if (i == 0 || i == s.size()) return true;
  if (i > s.size()) return false;
  auto ascii = [&](std::size_t k) { return static_cast<unsigned char>(s[k]) < 0x80; };
  if (ascii(i - 1) || ascii(i)) return true;
  // A whole character starting at i is enough, whatever precedes it.
  for (std::size_t n = 1; n <= 4; ++n)
    if (one_char(s, i, n)) return true;
  // Or a whole character ending at i: in E2 82 AC 80, index 3 follows the three bytes of € and is
  // a boundary, while index 2 is not. One-byte characters are ASCII and were handled above, and n
  // <= i keeps i - n from wrapping.
  for (std::size_t n = 2; n <= 4 && n <= i; ++n)
    if (one_char(s, i - n, n)) return true;
  return false;
}

TEST(OsStr, BoundaryRuleOnGeneratedBytes) {
  // Bytes drawn to make valid and broken sequences of every length likely.
  static const unsigned char pool[] = {'a', '/', 0x00, 0x80, 0xBF, 0xC2, 0xC3, 0xA9, 0xE0, 0xE2, 0x82,
                                       0xAC, 0xED, 0xA0, 0xF0, 0x9F, 0x98, 0x80, 0xF4, 0x90, 0xFF};
  // A fixed seed makes every run test the same strings, so a failure can be repeated.
  std::mt19937_64 rng(0x6f737374);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (std::size_t n = rng() % 10; n > 0; --n) s += static_cast<char>(pool[rng() % std::size(pool)]);
    // Strings have 0 to 9 bytes; going to size + 1 also covers an index past the end.
    for (std::size_t i = 0; i <= s.size() + 1; ++i) {
      const bool want = reference_boundary(s, i);
      ASSERT_EQ(kelp::sys::os_str::bytes::is_boundary(bytes(s).as_bytes(), i), want) << i;
      auto split = bytes(s).split_at_checked(i);
      ASSERT_EQ(split.is_some(), want);
      if (want) {
        // The halves must join to the original and the first must have i bytes, so nothing is lost
        // or moved at the cut.
        ASSERT_EQ(S(split->first) + S(split->second), s);
        ASSERT_EQ(split->first.len(), i);
      }
    }
  }
}

TEST(OsStr, BoundaryExamples) {
  struct Case {
    std::string bytes;
    std::size_t index;
    bool boundary;
  };
  // Literals such as "\xFF" "a" are split because a hex escape takes in every hex digit that
  // follows, and a is one.
  const Case cases[] = {
      {"\xC3\xA9", 1, false},              // inside é
      {"\xC3\xA9", 2, true},
      {"\xFF\xFF", 1, false},              // between two invalid bytes
      {"a\xFF", 1, true},                  // after ASCII
      {"\xFF" "a", 1, true},               // before ASCII
      {"\xFF\xC3\xA9", 1, true},           // a complete sequence starts here
      {"\xC3\xA9\xFF", 2, true},           // a complete sequence ends here
      {"\xE2\x82\xAC\x80", 3, true},       // after € then a stray continuation byte
      {"\xE2\x82\xAC\x80", 2, false},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 4, true},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, false},
      {"\xED\xA0\x80\xFF", 3, false},      // an encoded surrogate is not a sequence
      {"\xC0\x80\xFF", 2, false},          // nor is an overlong form
      {"ab", 3, false},                    // past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(bytes(c.bytes).split_at_checked(c.index).is_some(), c.boundary);
  }
}

TEST(OsStr, SplitAndTruncateOutsideABoundaryPanic) {
  const std::string e = "\xC3\xA9";
  KELP_EXPECT_PANIC((void)bytes(e).split_at(1), "byte index 1 is not an OsStr boundary");
  // An index past the end gives the same message as one inside a character.
  KELP_EXPECT_PANIC((void)bytes("ab").split_at(3), "byte index 3 is not an OsStr boundary");
  KELP_EXPECT_PANIC((void)bytes("\xFF\xFF").slice(1, 2), "byte index 1 is not an OsStr boundary");
  // Both indexes are boundaries of "abc", so only their order is at fault.
  KELP_EXPECT_PANIC((void)bytes("abc").slice(2, 1), "byte range starts at 2 but ends at 1");
  EXPECT_EQ(S(bytes("a\xC3\xA9z").slice(1, 3)), "\xC3\xA9");
  OsString s = OsString::from(bytes("x\xC3\xA9"));
  KELP_EXPECT_PANIC(s.truncate(2), "byte index 2 is not an OsStr boundary");
  // The check comes before any change: the buffer still has all its bytes after the panic.
  EXPECT_EQ(S(s.as_os_str()), "x\xC3\xA9");
}

TEST(OsStr, TextConversions) {
  EXPECT_EQ(OsStr("héllo").to_str().unwrap(), kelp::Str("héllo"));
  EXPECT_TRUE(bytes("a\xFF").to_str().is_none());
  // FF gives one replacement, and the cut-off sequence E2 82 gives one for both its bytes.
  auto lossy = bytes("a\xFF\xE2\x82z").to_string_lossy();
  EXPECT_TRUE(lossy.is_owned());
  EXPECT_EQ(lossy.as_string_view(), "a\uFFFD\uFFFDz");
  EXPECT_TRUE(OsStr("ok").to_string_lossy().is_borrowed());
  // NUL is an ordinary byte here.
  const std::string nul("a\0b", 3);
  EXPECT_EQ(bytes(nul).len(), 3u);
  EXPECT_EQ(bytes(nul).to_str().unwrap().len(), 3u);

  OsString good = OsString::from("abc");
  // Taken before the move, to show that the String takes over the same buffer.
  const char* where = good.data();
  auto text = std::move(good).into_string();
  ASSERT_TRUE(text.is_ok());
  EXPECT_EQ(text.value().data(), where);  // no copy
  // A failed conversion hands the bytes back in the error, so the caller does not lose them.
  auto bad = OsString::from(bytes("a\xFF")).into_string();
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(S(bad.error().as_os_str()), "a\xFF");
}

TEST(OsStr, AsciiCaseTouchesOnlyAsciiLetters) {
  const std::string in = "Ab-Z\xC3\x89\xFFz";
  EXPECT_EQ(S(bytes(in).to_ascii_lowercase()), "ab-z\xC3\x89\xFFz");
  EXPECT_EQ(S(bytes(in).to_ascii_uppercase()), "AB-Z\xC3\x89\xFFZ");
  EXPECT_TRUE(OsStr("MiXeD").eq_ignore_ascii_case("mixed"));
  EXPECT_FALSE(OsStr("a").eq_ignore_ascii_case("ab"));
  // É and é differ only outside ASCII, so they stay unequal.
  EXPECT_FALSE(bytes("\xC3\x89").eq_ignore_ascii_case(bytes("\xC3\xA9")));
}

TEST(OsString, BufferAndSink) {
  OsString s = OsString::with_capacity(4);
  EXPECT_EQ(s.capacity(), 4u);
  s.push("ab");
  s.push(bytes("\xFF"));
  // Three bytes are held in a capacity of 4 and 6 are needed, so the buffer must grow while the
  // argument still points into the old one.
  s.push(s.as_os_str());  // views itself while growing
  EXPECT_EQ(S(s.as_os_str()), "ab\xFF" "ab\xFF");
  (void)kelp::format_to(s, "-{}-{:>3}", 7, "x");
  EXPECT_EQ(S(s.as_os_str()), "ab\xFF" "ab\xFF-7-  x");

  OsString boxed = std::move(s).into_boxed_os_str();
  // The text is 12 bytes long by now, and boxing drops the spare capacity.
  EXPECT_EQ(boxed.capacity(), boxed.len());
  OsString empty = OsString::with_capacity(32);
  EXPECT_EQ(std::move(empty).into_boxed_os_str().capacity(), 0u);

  // copy is moved from below while boxed is still read, so the two must not share a buffer.
  OsString copy = boxed;
  EXPECT_EQ(copy, boxed);
  EXPECT_EQ(copy, bytes("ab\xFF" "ab\xFF-7-  x"));
  EXPECT_LT(OsStr("a"), OsStr("b"));
  EXPECT_LT(OsString::from("a"), OsStr("ab"));
  auto v = std::move(copy).into_vec();
  EXPECT_EQ(v.len(), boxed.len());
}

TEST(OsStr, Renderings) {
  const std::string raw = "a\xFF\"\n\xC3\xA9";
  EXPECT_EQ(S(kelp::format("{}", bytes(raw))), "a\uFFFD\"\n\u00E9");
  // Debug escapes the bad byte, quote and newline but keeps é, whereas Display above only replaces
  // the bad byte.
  EXPECT_EQ(S(kelp::format("{:?}", bytes(raw))), R"("a\xFF\"\né")");
  EXPECT_EQ(S(kelp::format("{:?}", OsString::from(bytes(raw)))), R"("a\xFF\"\né")");
  // Width counts characters after replacement: 7 - 2 leaves 5 fills, 2 on the left and the odd one
  // on the right.
  EXPECT_EQ(S(kelp::format("[{:*^7}]", bytes("a\xFF"))), "[**a\uFFFD***]");
  EXPECT_EQ(S(kelp::format("{}", bytes("xyz").display())), "xyz");
  EXPECT_EQ(S(kelp::format("{:?}", std::string_view("\0", 1))), R"("\0")");
  EXPECT_EQ(S(kelp::format("{:?}", OsStr(std::string_view("\0", 1)))), R"("\0")");
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The fill of the lossy Display and the escapes of Debug go out in runs:
// the same text in a few calls instead of one per character.
TEST(OsStr, PaddingAndEscapesInFewWrites) {
  const std::string raw = "a\xFF" "b";
  const OsStr lossy = bytes(raw);
  {
    CountingSink k;
    ASSERT_TRUE(kelp::format_to(k, "{:>1000}", lossy).is_ok());
    // Three characters are shown, so 997 fills remain.
    EXPECT_EQ(k.out, std::string(997, ' ') + "a\uFFFDb");
    EXPECT_LE(k.calls, 10);
  }
  {
    CountingSink k;
    ASSERT_TRUE(kelp::format_to(k, "{:é^1001}", lossy).is_ok());
    // 1001 - 3 = 998 fills, 499 a side; é takes two bytes, so the fill cannot be handled as a
    // single repeated byte.
    EXPECT_EQ(k.out, repeat("é", 499) + "a\uFFFDb" + repeat("é", 499));
    EXPECT_LE(k.calls, 20);
  }
  {
    // Invalid bytes one after another: a replacement each, gathered.
    CountingSink k;
    const std::string invalid(500, '\xFF');
    ASSERT_TRUE(kelp::format_to(k, "{}", bytes(invalid)).is_ok());
    EXPECT_EQ(k.out, repeat("\uFFFD", 500));
    EXPECT_LE(k.calls, 10);
  }
  {
    CountingSink k;
    const std::string controls = std::string(1000, '\x01') + std::string(500, '\xFF');
    ASSERT_TRUE(kelp::format_to(k, "{:?}", bytes(controls)).is_ok());
    // 1000 escapes of 5 characters and 500 of 4, with the quotes, make 7002 characters in at most
    // 40 calls.
    EXPECT_EQ(k.out, "\"" + repeat("\\u{1}", 1000) + repeat("\\xFF", 500) + "\"");
    EXPECT_LE(k.calls, 40);
  }
}

}  // namespace
