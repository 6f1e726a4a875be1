// The owned WTF-8 buffer: surrogates kept as written, shown as U+FFFD.
#include <gtest/gtest.h>

#include <vector>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/wtf8/wtf8.hpp>
#include <kelp/wtf8/wtf8_buf.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

namespace {

TEST(Wtf8Buf, CodePointsAndDisplay) {
  kelp::wtf8::Wtf8Buf b = kelp::wtf8::Wtf8Buf::from_str("a");
  b.push_code_point(0xE9);
  // A lone high surrogate takes the general three-byte form, ED A0 80. The next code point is no
  // low surrogate, so the two cannot form a pair.
  b.push_code_point(0xD800);
  b.push_code_point(0x1F980);
  b.push_code_point(0xDC00);
  const std::uint8_t want[] = {'a', 0xC3, 0xA9, 0xED, 0xA0, 0x80, 0xF0, 0x9F, 0xA6, 0x80, 0xED, 0xB0, 0x80};
  auto got = b.as_wtf8().as_bytes();
  ASSERT_EQ(got.size(), sizeof want);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want));
  EXPECT_EQ(kelp::format("{}", b).as_string_view(), "aé\uFFFD🦀\uFFFD");
  // The offset counts bytes: one for a and two for é put the first surrogate at 3.
  EXPECT_EQ(b.as_wtf8().next_surrogate().unwrap(), 3u);

  // Without surrogates it pads like text.
  kelp::wtf8::Wtf8Buf plain = kelp::wtf8::Wtf8Buf::from_str("ab");
  EXPECT_EQ(kelp::format("{:>4}", plain).as_string_view(), "  ab");
  EXPECT_TRUE(plain.as_wtf8().as_str().is_some());
}

TEST(Wtf8Buf, CodePointsPastTheLastBecomeReplacement) {
  // Surrogates stay; anything above U+10FFFF is no code point at all.
  struct Case {
    std::uint32_t cp;
    std::vector<std::uint8_t> bytes;
  };
  // 0x10FFFF is the last value kept and 0x110000 the first replaced by EF BF BD, the encoding of
  // U+FFFD. 0x1FFFFF still fits the 21 bits of a four-byte sequence, 0x200000 does not. 0xDFFF is
  // the last surrogate and keeps its own bytes.
  const Case cases[] = {
      {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}}, {0x110000, {0xEF, 0xBF, 0xBD}}, {0x1FFFFF, {0xEF, 0xBF, 0xBD}},
      {0x200000, {0xEF, 0xBF, 0xBD}},       {0xFFFFFFFF, {0xEF, 0xBF, 0xBD}}, {0xDFFF, {0xED, 0xBF, 0xBF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    kelp::wtf8::Wtf8Buf b;
    b.push_code_point(c.cp);
    auto got = b.as_wtf8().as_bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), c.bytes);
  }
}

TEST(Wtf8Buf, PushOfItsOwnView) {
  kelp::wtf8::Wtf8Buf b = kelp::wtf8::Wtf8Buf::from_str("a text long enough to sit in a heap block");
  b.push_code_point(0xD800);
  // Taken before the push, since b.len() changes with it.
  const std::size_t n = b.len();
  // The argument views b's own buffer, which growth may replace. At the seam D800 meets the letter
  // a, so nothing joins and the length doubles exactly.
  b.push_wtf8(b);
  ASSERT_EQ(b.len(), 2 * n);
  auto bytes = b.as_wtf8().as_bytes();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + n, bytes.begin() + n));
}

}  // namespace
