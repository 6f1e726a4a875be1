// String's try_reserve forms and its conversions from bytes and UTF-16;
// UTF-16 is checked against glibc's iconv on generated inputs.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/string/errors.hpp>
#include <kelp/string/string.hpp>
#include <kelp/fmt.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

namespace {

using kelp::String;
using kelp::Vec;
using kelp::raw_vec::TryReserveError;
using kelp::string::FromUtf16Error;

// Makes an owning copy, for the conversions that take over a Vec.
Vec<std::uint8_t> bytes_of(std::string_view s) {
  Vec<std::uint8_t> v;
  v.extend_from_slice(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  return v;
}

// Borrows the bytes without copying, so the viewed text must outlive the span.
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// All steps work on one String of length 3, so each expected capacity depends on the calls before
// it.
TEST(StringTryReserve, ErrorsLeaveTheStringAlone) {
  String s = String::from("abc");
  ASSERT_TRUE(s.try_reserve(5).is_ok());
  EXPECT_EQ(s.capacity(), 8u);  // 2 * 3 < 8: the minimum
  ASSERT_TRUE(s.try_reserve(5).is_ok());
  EXPECT_EQ(s.capacity(), 8u);  // already room
  // The exact form asks for 3 + 10 = 13 and no more, where doubling the present 8 would have given
  // 16.
  ASSERT_TRUE(s.try_reserve_exact(10).is_ok());
  EXPECT_EQ(s.capacity(), 13u);

  // Adding the length 3 to SIZE_MAX - 1 wraps round to 1, which would seem to fit in the present
  // 13 bytes, so the addition itself has to be checked.
  auto overflow = s.try_reserve(~std::size_t{0} - 1);
  ASSERT_TRUE(overflow.is_err());
  EXPECT_EQ(overflow.error().kind, TryReserveError::Kind::CapacityOverflow);
  // This sum does not wrap, so a wrap check alone would let it through. Only the failure is
  // asserted, not its kind.
  EXPECT_TRUE(s.try_reserve_exact(~std::size_t{0} >> 1).is_err());  // one past the rule

  // This size passes the capacity check and is refused by the allocator. The error's layout
  // carries the whole block asked for, the 3 bytes in use included.
  auto refused = s.try_reserve_exact(std::size_t{1} << 62);
  ASSERT_TRUE(refused.is_err());
  EXPECT_EQ(refused.error().kind, TryReserveError::Kind::AllocError);
  EXPECT_EQ(refused.error().layout, (kelp::alloc::Layout{(std::size_t{1} << 62) + 3, 1}));
  EXPECT_EQ(s.capacity(), 13u);
  EXPECT_EQ(s.as_string_view(), "abc");
}

TEST(StringFromUtf8, ValidReusesTheBufferInvalidHandsItBack) {
  Vec<std::uint8_t> good = bytes_of("héllo");
  // Taken before the move, to show below that the String holds the very same buffer and not a
  // copy.
  const std::uint8_t* p = good.data();
  auto ok = String::from_utf8(std::move(good));
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value().as_string_view(), "héllo");
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(ok.value().data()), p);

  // The literal is split because a hex escape takes in every hex digit that follows, and c and d
  // are hex digits.
  auto bad = String::from_utf8(bytes_of("ab\x80" "cd"));
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.error().utf8_error().valid_up_to(), 2u);
  EXPECT_EQ(kelp::format("{}", bad.error()).as_string_view(), "invalid utf-8 sequence of 1 bytes from index 2");
  // The error still owns all five input bytes, the valid ones included. The lossy conversion after
  // this consumes it, so it has to come last.
  EXPECT_EQ(bad.error().as_bytes().size(), 5u);
  EXPECT_EQ(std::move(bad).error().into_utf8_lossy().as_string_view(), "ab\uFFFDcd");

  String s = String::from("xyz");
  const char* q = s.data();
  Vec<std::uint8_t> back = std::move(s).into_bytes();
  EXPECT_EQ(reinterpret_cast<const char*>(back.data()), q);
  EXPECT_EQ(back.len(), 3u);
  // The moved-from String is left empty, its buffer now belonging to the Vec.
  EXPECT_EQ(s.len(), 0u);
}

TEST(StringFromUtf8Lossy, Cases) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"fo\x80o", "fo\uFFFDo"},
      {"\x80", "\uFFFD"},
      {"a\xE2\x82", "a\uFFFD"},                   // truncated at the end
      {"\xC3\x28", "\uFFFD("},                    // bad continuation
      {"\xF0\x80\x80z", "\uFFFD\uFFFD\uFFFDz"},  // each byte of an impossible prefix
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},    // an encoded surrogate
      {"\xFF\xFE", "\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    kelp::borrow::CowStr s = String::from_utf8_lossy(span_of(c.in));
    EXPECT_TRUE(s.is_owned());
    EXPECT_EQ(s.as_string_view(), c.out);
    // Room for the input's length first; a longer result grows from there.
    std::size_t cap = std::move(s).into_owned().capacity();
    // Each U+FFFD takes three bytes, so replacing a single bad byte lengthens the text: "fo\x80o"
    // goes from 4 bytes to 6 and has to outgrow its first allocation.
    if (c.out.size() <= c.in.size()) EXPECT_EQ(cap, c.in.size());
    else EXPECT_GE(cap, c.out.size());
    EXPECT_EQ(String::from_utf8_lossy_owned(bytes_of(c.in)).as_string_view(), c.out);
  }
  EXPECT_EQ(String::from_utf8_lossy(span_of("fo\x80o")).len(), 6u);

  for (std::string_view valid : {std::string_view(""), std::string_view("plain"), std::string_view("✓ 🦀")}) {
    kelp::borrow::CowStr s = String::from_utf8_lossy(span_of(valid));
    EXPECT_TRUE(s.is_borrowed());
    EXPECT_EQ(s.as_string_view(), valid);
    // Pointer identity is asked only of non-empty text; for an empty one just the borrowed state
    // and the contents are checked.
    if (!valid.empty()) {
      EXPECT_EQ(s.as_str().data(), valid.data());
    }
  }
  Vec<std::uint8_t> owned = bytes_of("ok");
  const std::uint8_t* p = owned.data();
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(String::from_utf8_lossy_owned(std::move(owned)).data()), p);

  EXPECT_EQ(kelp::format("[{:>6}]", String::from_utf8_lossy(span_of("a\x80"))).as_string_view(), "[    a\uFFFD]");
}

// glibc's answer for UTF-16 in the given encoding, or false when it refuses
// the input.
bool iconv_utf16(const char* from, std::span<const std::uint8_t> in, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // One unit of 2 bytes gives at most 3 bytes of UTF-8 and a surrogate pair of 4 bytes gives 4, so
  // twice the input is enough and iconv cannot fail for lack of room. The extra 16 keep the buffer
  // non-empty for empty input.
  std::vector<char> buf(in.size() * 2 + 16);
  // iconv's interface wants a non-const pointer, though it only reads the input.
  char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  std::size_t src_left = in.size();
  char* dst = buf.data();
  std::size_t dst_left = buf.size();
  std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  // The failure value covers both an invalid sequence and an incomplete one, such as a high
  // surrogate as the last unit.
  if (r == static_cast<std::size_t>(-1) || src_left != 0) return false;
  // iconv has moved dst past the last byte written, so its distance from the start is the output
  // length.
  out.assign(buf.data(), static_cast<std::size_t>(dst - buf.data()));
  return true;
}

TEST(StringFromUtf16, MatchesIconvInBothByteOrders) {
  std::mt19937_64 rng(0x6b656c70);
  int errors = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<char16_t> units(rng() % 12);
    for (auto& u : units) {
      // Purely random units would seldom be surrogates, so two of the six branches make them on
      // purpose. A high one followed by a low one forms a valid pair by chance, and other
      // arrangements give errors.
      switch (rng() % 6) {
        case 0: u = static_cast<char16_t>(rng() % 0x80); break;
        case 1: u = static_cast<char16_t>(0x80 + rng() % 0x780); break;
        case 2: u = static_cast<char16_t>(0xE000 + rng() % 0x2000); break;
        case 3: u = static_cast<char16_t>(0xD800 + rng() % 0x400); break;  // high
        case 4: u = static_cast<char16_t>(0xDC00 + rng() % 0x400); break;  // low
        default: u = static_cast<char16_t>(rng()); break;
      }
    }
    std::vector<std::uint8_t> le, be;
    for (char16_t u : units) {
      // Splitting by shifts fixes the byte order whatever the host's own order is.
      le.insert(le.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)});
      be.insert(be.end(), {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    }
    std::string want;
    bool valid = iconv_utf16("UTF-16LE", le, want);
    std::string want_be;
    ASSERT_EQ(iconv_utf16("UTF-16BE", be, want_be), valid);
    SCOPED_TRACE(round);

    auto r = String::from_utf16(units);
    auto rle = String::from_utf16le(le);
    auto rbe = String::from_utf16be(be);
    ASSERT_EQ(r.is_ok(), valid);
    ASSERT_EQ(rle.is_ok(), valid);
    ASSERT_EQ(rbe.is_ok(), valid);
    // All three lossy forms must agree on every input. The exact text is compared with iconv only
    // for valid input, as iconv gives no replacement text to compare with.
    String lossy = String::from_utf16_lossy(units);
    EXPECT_EQ(String::from_utf16le_lossy(le), lossy);
    EXPECT_EQ(String::from_utf16be_lossy(be), lossy);
    if (valid) {
      EXPECT_EQ(r.value().as_string_view(), want);
      EXPECT_EQ(rle.value().as_string_view(), want);
      EXPECT_EQ(rbe.value().as_string_view(), want);
      EXPECT_EQ(lossy.as_string_view(), want);
    } else {
      ++errors;
      // The kind cannot be OddBytes, since this form takes whole units.
      EXPECT_EQ(r.error().kind(), FromUtf16Error::Kind::LoneSurrogate);
      EXPECT_NE(lossy.as_string_view().find("\uFFFD"), std::string_view::npos);
    }
  }
  EXPECT_GT(errors, 100);  // the generator reaches both outcomes
}

TEST(StringFromUtf16, SurrogatesOddBytesAndTexts) {
  // The pair decodes as 0x10000 + (0x3E << 10) + 0x180 = 0x1F980, the crab.
  const char16_t crab[] = {0xD83E, 0xDD80};
  auto c = String::from_utf16(crab);
  ASSERT_TRUE(c.is_ok());
  EXPECT_EQ(c.value().as_string_view(), "🦀");
  EXPECT_EQ(c.value().capacity(), 8u);  // 2 bytes (one per unit), then grown to the minimum

  // A low surrogate with no high one before it, and a high one cut off by the end of the input.
  const char16_t lone[] = {u'a', 0xDC00, u'b', 0xD800};
  EXPECT_TRUE(String::from_utf16(lone).is_err());
  EXPECT_EQ(String::from_utf16_lossy(lone).as_string_view(), "a\uFFFDb\uFFFD");
  const char16_t ascii[] = {u'h', u'i'};
  // Two ASCII units need just the two bytes reserved at first, so nothing grows.
  EXPECT_EQ(String::from_utf16(ascii).value().capacity(), 2u);

  const std::uint8_t odd_le[] = {'h', 0, 'i', 0, 'x'};
  const std::uint8_t odd_be[] = {0, 'h', 0, 'i', 'x'};
  for (auto r : {String::from_utf16le(odd_le), String::from_utf16be(odd_be)}) {
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), FromUtf16Error::Kind::OddBytes);
  }
  // The leftover byte cannot form a unit and becomes one U+FFFD after the text decoded so far.
  EXPECT_EQ(String::from_utf16le_lossy(odd_le).as_string_view(), "hi\uFFFD");
  EXPECT_EQ(String::from_utf16be_lossy(odd_be).as_string_view(), "hi\uFFFD");

  EXPECT_EQ(kelp::format("{}", FromUtf16Error(FromUtf16Error::Kind::LoneSurrogate)).as_string_view(),
            "invalid utf-16: lone surrogate found");
  // The message is 35 characters long, so five fill characters bring it to 40: the width applies
  // to the message as a whole.
  EXPECT_EQ(kelp::format("{:-<40}", FromUtf16Error(FromUtf16Error::Kind::OddBytes)).as_string_view(),
            "invalid utf-16: odd number of bytes-----");
  EXPECT_EQ(kelp::format("{}", kelp::string::DecodeUtf16Error(0xD800)).as_string_view(),
            "unpaired surrogate found: d800");
}

}  // namespace
