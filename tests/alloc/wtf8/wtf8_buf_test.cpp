// The owned WTF-8 buffer: surrogates kept as written, shown as U+FFFD.
#include <gtest/gtest.h>

#include <kelp/kelp.hpp>
#include <kelp/wtf8/wtf8_buf.hpp>

namespace {

TEST(Wtf8Buf, CodePointsAndDisplay) {
  kelp::wtf8::Wtf8Buf b = kelp::wtf8::Wtf8Buf::from_str("a");
  b.push_code_point(0xE9);
  b.push_code_point(0xD800);
  b.push_code_point(0x1F980);
  b.push_code_point(0xDC00);
  const std::uint8_t want[] = {'a', 0xC3, 0xA9, 0xED, 0xA0, 0x80, 0xF0, 0x9F, 0xA6, 0x80, 0xED, 0xB0, 0x80};
  auto got = b.as_wtf8().as_bytes();
  ASSERT_EQ(got.size(), sizeof want);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want));
  EXPECT_EQ(kelp::format("{}", b).as_string_view(), "aé\uFFFD🦀\uFFFD");
  EXPECT_EQ(b.as_wtf8().next_surrogate().unwrap(), 3u);

  // Without surrogates it pads like text.
  kelp::wtf8::Wtf8Buf plain = kelp::wtf8::Wtf8Buf::from_str("ab");
  EXPECT_EQ(kelp::format("{:>4}", plain).as_string_view(), "  ab");
  EXPECT_TRUE(plain.as_wtf8().as_str().is_some());
}

}  // namespace
