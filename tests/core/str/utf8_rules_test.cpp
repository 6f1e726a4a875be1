// The shared sequence rules: the compile-time check of literals and format
// strings against the reference decoder, and the encoder against the
// decoders for every code point.
#include <gtest/gtest.h>

#include <kelp/str/str.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_rules.hpp>

#include <cstdint>
#include <cstring>

#include "utf8_reference.hpp"

namespace {

namespace d = kelp::str::detail;

static_assert(d::is_valid_utf8("\xE2\x82\xAC", 3));
static_assert(d::is_valid_utf8("\xF4\x8F\xBF\xBF", 4));
static_assert(!d::is_valid_utf8("\xED\xA0\x80", 3));   // a surrogate
static_assert(!d::is_valid_utf8("\xF4\x90\x80\x80", 4));  // past U+10FFFF
static_assert(!d::is_valid_utf8("\xE2\x82", 2));       // cut short

// The check the `Str` literals and the format builder run at compile time,
// on every lead and second byte followed by a choice of later bytes, cut at
// every length.
TEST(Utf8Rules, CompileTimeCheckAgreesWithReference) {
  const std::uint8_t tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
  for (unsigned lead = 0; lead <= 0xFF; ++lead) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      for (std::uint8_t third : tails) {
        for (std::uint8_t fourth : {std::uint8_t{0x41}, std::uint8_t{0x80}, std::uint8_t{0xBF}}) {
          const std::uint8_t seq[4] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second), third,
                                       fourth};
          for (std::size_t len = 1; len <= 4; ++len) {
            const bool want = !utf8_ref::validate(seq, len).has_value();
            if (d::is_valid_utf8(reinterpret_cast<const char*>(seq), len) != want) {
              FAIL() << "bytes " << std::hex << lead << ' ' << second << ' ' << unsigned(third) << ' '
                     << unsigned(fourth) << " len " << std::dec << len << ": want " << want;
            }
          }
        }
      }
    }
  }
}

// Every code point up to U+10FFFF, surrogates included (as WTF-8 stores
// them): the encoder's length rule, the decoders and the lead-byte width
// agree, and only scalar values come out well-formed.
TEST(Utf8Rules, EncoderAndDecodersAgreeOnEveryCodePoint) {
  for (unsigned b = 0; b <= 0xFF; ++b)
    ASSERT_EQ(d::utf8_is_continuation(static_cast<std::uint8_t>(b)), (b & 0xC0) == 0x80) << std::hex << b;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    std::uint8_t buf[4];
    const std::size_t n = d::utf8_encode_code_point(cp, buf);
    ASSERT_EQ(n, d::utf8_encoded_len(cp)) << std::hex << cp;
    ASSERT_EQ(d::utf8_width_of_valid_lead(buf[0]), n) << std::hex << cp;
    const std::uint8_t* p = buf;
    ASSERT_EQ(static_cast<std::uint32_t>(d::decode_front(p)), cp) << std::hex << cp;
    ASSERT_EQ(p, buf + n);
    const std::uint8_t* e = buf + n;
    ASSERT_EQ(static_cast<std::uint32_t>(d::decode_back(e)), cp) << std::hex << cp;
    ASSERT_EQ(e, buf);
    const bool scalar = cp < 0xD800 || cp > 0xDFFF;
    ASSERT_EQ(d::utf8_check_sequence(buf, n, 0).width == n, scalar) << std::hex << cp;
    for (std::size_t k = 1; k < n; ++k) ASSERT_TRUE(d::utf8_is_continuation(buf[k])) << std::hex << cp;
  }
}

}  // namespace
