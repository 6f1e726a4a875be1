// Validation: exact errors, their messages, and every path against the
// reference decoder.
#include <gtest/gtest.h>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/count.hpp>
#include <kelp/str/escape.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/trim.hpp>
#include <kelp/str/utf8_chunks.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_error.hpp>
#include <kelp/str/utf8_rules.hpp>
#include <kelp/str/case_conversion.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/panic_capture.hpp"
#include "utf8_reference.hpp"

namespace {

using kelp::str::Utf8Error;
using Bytes = std::vector<std::uint8_t>;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

// Turns the library's result into the reference decoder's form, where nullopt means valid, so that
// one describe serves both sides of a comparison.
std::optional<utf8_ref::Error> as_ref(const kelp::Result<void, Utf8Error>& r) {
  if (r.is_ok()) return std::nullopt;
  auto n = r.error().error_len();
  // An absent error_len (input ended inside a sequence that more bytes could complete) must stay
  // distinct from a length, so it becomes nullopt and not 0.
  return utf8_ref::Error{r.error().valid_up_to(), n.is_some() ? std::optional<std::uint8_t>(*n) : std::nullopt};
}

// Comparing text makes a failed assertion print both errors in full. to_string promotes the
// one-byte error_len to int, so it prints as a number and not as a character.
std::string describe(const std::optional<utf8_ref::Error>& e) {
  if (!e) return "ok";
  return "valid_up_to " + std::to_string(e->valid_up_to) + " error_len " +
         (e->error_len ? std::to_string(*e->error_len) : "none");
}

// Every validation path on `bytes` placed at each offset of an 8-byte word
// (the block paths depend on alignment), against the reference.
void check_all_paths(const Bytes& bytes) {
  namespace d = kelp::str::detail;
  // Positions in an error count from the start of the input, so one expected result holds for each
  // offset the bytes are copied to.
  const auto want = utf8_ref::validate(bytes.data(), bytes.size());
  // The largest offset is 7, so 16 spare bytes hold each shifted copy, and the buffer is never
  // empty even when the input is.
  std::vector<std::uint8_t> buf(bytes.size() + 16);
  for (std::size_t off = 0; off < 8; ++off) {
    std::uint8_t* p = buf.data() + off;
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    const std::size_t n = bytes.size();
    // A failed ASSERT returns from this helper only. Callers that loop have to look at
    // HasFatalFailure() to stop as well.
    ASSERT_EQ(describe(as_ref(d::run_utf8_validation_scalar(p, n))), describe(want)) << "scalar, offset " << off;
    ASSERT_EQ(describe(as_ref(d::run_utf8_validation_sse2(p, n))), describe(want)) << "sse2, offset " << off;
    ASSERT_EQ(describe(as_ref(d::run_utf8_validation_avx2(p, n))), describe(want)) << "avx2, offset " << off;
    auto r = kelp::str::from_utf8(std::span<const std::uint8_t>(p, n));
    ASSERT_EQ(r.is_ok(), !want.has_value());
    if (r.is_ok()) {
      // The Str must borrow the input: same address and same length, not a copy.
      EXPECT_EQ(static_cast<const void*>(r.value().data()), static_cast<const void*>(p));
      EXPECT_EQ(r.value().len(), n);
    }
  }
}

TEST(FromUtf8, ErrorValues) {
  struct Case {
    Bytes bytes;
    std::size_t valid_up_to;
    kelp::Option<std::uint8_t> error_len;
  };
  // error_len counts the bytes that still formed a possible start of a character. E2 82 41 gives
  // 2, because 41 cannot continue E2 82; without the 41 the input merely ends too soon and gives
  // None. In ED 9F BF ED BF the first three bytes are U+D7FF, so valid_up_to is 3, and the second
  // ED refuses BF, which leaves a length of 1.
  const Case cases[] = {
      {{0x66, 0x6F, 0x80, 0x6F}, 2, 1},
      {{0xE2, 0x82}, 0, kelp::None},
      {{0xE2, 0x82, 0x41}, 0, 2},
      {{0xED, 0xA0, 0x80}, 0, 1},        // a surrogate
      {{0xED, 0x9F, 0xBF, 0xED, 0xBF}, 3, 1},
      {{0xF4, 0x90, 0x80, 0x80}, 0, 1},  // above U+10FFFF
      {{0xF4, 0x8F, 0xBF}, 0, kelp::None},
      {{0xF4, 0x8F, 0xBF, 0x41}, 0, 3},
      {{0xC0, 0x80}, 0, 1},              // overlong
      {{0xC1, 0xBF}, 0, 1},
      {{0xE0, 0x80, 0x80}, 0, 1},
      {{0xE0, 0x9F}, 0, 1},
      {{0xF0, 0x80, 0x80, 0x80}, 0, 1},
      {{0xF0, 0x8F}, 0, 1},
      {{0xF5}, 0, 1},
      {{0xFF, 0x41}, 0, 1},
      {{0x41, 0xC3}, 1, kelp::None},
      {{0xC3, 0x41}, 0, 1},
      {{0xF0, 0x9F, 0xA6, 0x80, 0xF0, 0x9F, 0xA6}, 4, kelp::None},
      {{0xF0, 0x9F, 0x41}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    auto r = kelp::str::from_utf8(std::span<const std::uint8_t>(c.bytes));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().valid_up_to(), c.valid_up_to);
    EXPECT_TRUE(r.error().error_len() == c.error_len);
    check_all_paths(c.bytes);
  }
}

TEST(FromUtf8, AcceptsEveryWidth) {
  // First and last characters of the encoded widths, and U+D7FF and U+E000 on either side of the
  // surrogate gap: a limit off by one in the validator rejects one of them.
  const char* texts[] = {"", "a", "\x7F", "\u0080", "\u07FF", "\u0800", "\uD7FF", "\uE000", "\uFFFF", "\U00010000",
                         "\U0010FFFF", "héllo 世界 🦀"};
  for (const char* t : texts) {
    auto r = kelp::str::from_utf8(std::string_view(t));
    ASSERT_TRUE(r.is_ok()) << t;
    EXPECT_EQ(r.value().as_string_view(), t);
  }
  Bytes mut = {0x68, 0xC3, 0xA9};
  auto r = kelp::str::from_utf8_mut(std::span<std::uint8_t>(mut));
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.value(), kelp::Str("hé"));
}

TEST(Utf8Error, Messages) {
  struct Case {
    Utf8Error error;
    std::string display, debug, pretty;
  };
  // In the pretty form Some(1) is nested, so its content is indented twice, and each field ends
  // with a comma. The display text says "1 bytes" without a singular form.
  const Case cases[] = {
      {Utf8Error(2, 1), "invalid utf-8 sequence of 1 bytes from index 2", "Utf8Error { valid_up_to: 2, error_len: Some(1) }",
       "Utf8Error {\n    valid_up_to: 2,\n    error_len: Some(\n        1,\n    ),\n}"},
      {Utf8Error(0, kelp::None), "incomplete utf-8 byte sequence from index 0",
       "Utf8Error { valid_up_to: 0, error_len: None }", "Utf8Error {\n    valid_up_to: 0,\n    error_len: None,\n}"},
      {Utf8Error(17, 3), "invalid utf-8 sequence of 3 bytes from index 17",
       "Utf8Error { valid_up_to: 17, error_len: Some(3) }",
       "Utf8Error {\n    valid_up_to: 17,\n    error_len: Some(\n        3,\n    ),\n}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(kelp::format("{}", c.error)), c.display);
    EXPECT_EQ(S(kelp::format("{:?}", c.error)), c.debug);
    EXPECT_EQ(S(kelp::format("{:#?}", c.error)), c.pretty);
  }
  Bytes bad = {0x66, 0x6F, 0x80, 0x6F};
  // The panic uses the one-line Debug form, not the display text.
  KELP_EXPECT_PANIC((void)kelp::str::from_utf8(std::span<const std::uint8_t>(bad)).unwrap(),
                    "called `Result::unwrap()` on an `Err` value: Utf8Error { valid_up_to: 2, error_len: Some(1) }");
}

// Each lead byte with every second byte and a spread of third and fourth
// bytes, at the start and where it straddles the 64-byte blocks, cut short
// and followed by more text.
TEST(FromUtf8, EveryLeadAndSecondByte) {
  // The values sit on both sides of the limits for continuation bytes: 7F and 80, 8F and 90, 9F
  // and A0, BF and C0.
  const std::uint8_t tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
  namespace d = kelp::str::detail;
  const std::uint8_t fourths[] = {0x41, 0x80, 0xBF, 0xC0};
  // At 62 the sequence fills bytes 62 to 65, so the block border falls between its second and
  // third byte. This relies on buf being aligned to 64.
  const std::size_t positions[] = {0, 62};
  alignas(64) std::uint8_t buf[192];
  for (std::size_t pos : positions) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      for (unsigned second = 0; second <= 0xFF; ++second) {
        for (std::uint8_t third : tails) {
          // No sequence with a lead below F0 reaches a fourth byte, so one value is enough there.
          // That leaves 2 * 256 * 12 * (112 + 16 * 4) = 1,081,344 buffers, each checked at three
          // lengths.
          const std::size_t fourth_count = lead >= 0xF0 ? std::size(fourths) : 1;
          for (std::uint8_t fourth : std::span<const std::uint8_t>(fourths, fourth_count)) {
            // Refilling removes the previous sequence, and as the filler is valid ASCII, an error
            // can only come from the bytes under test.
            std::memset(buf, 'a', sizeof buf);
            std::uint8_t seq[4] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second), third, fourth};
            std::memcpy(buf + pos, seq, 4);
            // The first two lengths cut the input after the second and third byte, where an
            // incomplete sequence must give no error_len; the full length has text after it.
            for (std::size_t len : {pos + 2, pos + 3, sizeof buf}) {
              auto want = describe(utf8_ref::validate(buf, len));
              if (describe(as_ref(d::run_utf8_validation_scalar(buf, len))) != want ||
                  describe(as_ref(d::run_utf8_validation(buf, len))) != want ||
                  describe(as_ref(d::run_utf8_validation_sse2(buf, len))) != want) {
                FAIL() << "bytes " << std::hex << lead << ' ' << second << ' ' << unsigned(third) << ' '
                       << unsigned(fourth) << " at " << std::dec << pos << " len " << len << ": want " << want;
              }
            }
          }
        }
      }
    }
  }
}

TEST(FromUtf8, GeneratedAgainstReference) {
  std::mt19937_64 rng(20261220);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = utf8_ref::generate(rng, 1 + rng() % 40);
    // Most inputs should be valid far enough to reach the block paths.
    if (round % 2 == 0) {
      // Keeps the valid part and zero to three bytes after it, so the input ends valid, cut short
      // or just past the error. With valid_up_to 20 in 35 bytes the new size is 20 to 23; min
      // keeps resize from appending zeros.
      if (auto e = utf8_ref::validate(bytes.data(), bytes.size()))
        bytes.resize(std::min(bytes.size(), e->valid_up_to + rng() % 4));
    }
    SCOPED_TRACE(round);
    check_all_paths(bytes);
    // Without this the remaining rounds would go on after a failure inside check_all_paths.
    if (HasFatalFailure()) return;
  }
}

TEST(FromUtf8, LongTextWithOneError) {
  // An error at every position of long valid text, so that each block
  // position hands the error back to the exact walk.
  std::string text;
  while (text.size() < 300) text += "plain ascii é 世界 🦀 ";
  Bytes base(text.begin(), text.end());
  for (std::size_t at = 0; at < base.size(); ++at) {
    Bytes b = base;
    // FF occurs nowhere in UTF-8. Inside a character the error moves back to its lead byte: é
    // takes bytes 12 and 13 of the text, so FF at 13 gives valid_up_to 12 and error_len 1.
    b[at] = 0xFF;
    check_all_paths(b);
    // The same position as the end of input: a cut at 13 leaves a lone C3, so valid_up_to is 12
    // with no error_len. A cut at 0 tests empty input.
    Bytes cut(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(at));
    check_all_paths(cut);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
