/*
 * Measures and writes the pieces a formatted number is built from: a sign followed by parts that
 * are literal bytes, runs of zeros or small numbers. Some tests write into a plain buffer and then
 * look at the bytes that should have stayed untouched. The others go through a `Formatter`, with
 * or without padding, into a sink that keeps each write apart and can fail at a chosen call. They
 * can therefore check the split into writes and the state after an error as well as the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/num/fmt_int.hpp>
#include <kelp/num/fmt_parts.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/num/try_from_int_error.hpp>

namespace {

using kelp::fmt::Alignment;
using kelp::fmt::FormattingOptions;
using kelp::fmt::Result;
using kelp::num::imp::fmt::Formatted;
using kelp::num::imp::fmt::Part;
namespace flags = kelp::fmt::flags;

// The span borrows the characters and leaves out the terminating NUL, so the string must outlive
// the part built on it; literals do.
std::span<const std::uint8_t> bytes(const char* s) {
  return {reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)};
}

// Keeps every call apart, so the number and size of writes can be checked.
struct Recorder final : kelp::fmt::Write {
  std::vector<std::string> calls;
  // The largest size is a count the list never reaches, so by default no write fails.
  std::size_t fail_at = ~std::size_t{0};
  Result write_str(kelp::Str s) override {
    // The test comes before the recording: a refused write leaves no entry, so the list's size
    // stays at `fail_at` and later writes fail too.
    if (calls.size() == fail_at) return kelp::fmt::Error{};
    calls.emplace_back(s.as_string_view());
    return {};
  }
  std::string joined() const {
    std::string out;
    for (const auto& c : calls) out += c;
    return out;
  }
};

TEST(FmtParts, PartLenAndWrite) {
  struct Case {
    Part part;
    std::string_view text;
  };
  // The numbers sit on both sides of a change in digit count (9 and 10, 99 and 100, 9999 and
  // 10000), up to the largest 16-bit value.
  const Case cases[] = {
      {Part::Zeros(0), ""},          {Part::Zeros(3), "000"},      {Part::Number(0), "0"},
      {Part::Number(9), "9"},        {Part::Number(10), "10"},     {Part::Number(99), "99"},
      {Part::Number(100), "100"},    {Part::Number(9999), "9999"}, {Part::Number(10000), "10000"},
      {Part::Number(65535), "65535"}, {Part::Bytes(bytes("e-12")), "e-12"}, {Part::Bytes(bytes("")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(c.part.len(), c.text.size());
    // The longest text has five characters, so there is always a byte after it to hold the `#`
    // checked below.
    std::uint8_t buf[8];
    std::memset(buf, '#', sizeof buf);
    auto n = c.part.write(std::span(buf, c.text.size()));
    ASSERT_TRUE(n.is_some());
    EXPECT_EQ(*n, c.text.size());
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buf), c.text.size()), c.text);
    EXPECT_EQ(buf[c.text.size()], '#');
    // For an empty text, `size() - 1` would wrap round to a huge span length.
    if (!c.text.empty()) {
      std::memset(buf, '#', sizeof buf);
      EXPECT_TRUE(c.part.write(std::span(buf, c.text.size() - 1)).is_none());
      EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buf), sizeof buf), "########") << "nothing written";
    }
  }
}

TEST(FmtParts, FormattedLenAndWrite) {
  const Part parts[] = {Part::Bytes(bytes("1.2")), Part::Zeros(2), Part::Number(42), Part::Bytes(bytes("e1"))};
  Formatted f("-", parts);
  EXPECT_EQ(f.len(), 1u + 3 + 2 + 2 + 2);
  std::uint8_t buf[16];
  auto n = f.write(buf);
  ASSERT_TRUE(n.is_some());
  EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buf), *n), "-1.20042e1");

  // Too short for the sign, or for a later part: none, earlier parts stay.
  EXPECT_TRUE(f.write(std::span(buf, 0)).is_none());
  std::memset(buf, '#', sizeof buf);
  // Sign, `1.2` and two zeros take 6 of the 7 bytes; `42` needs two, so the last byte keeps its
  // `#`.
  EXPECT_TRUE(f.write(std::span(buf, 7)).is_none());
  EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buf), 7), "-1.200#");

  // The sign and the first part already add up to the maximum; the next five would wrap the sum
  // round to 4.
  const Part huge[] = {Part::Zeros(~std::size_t{0} - 1), Part::Zeros(5)};
  EXPECT_EQ(Formatted("+", huge).len(), ~std::size_t{0}) << "the length saturates";
}

TEST(FmtParts, WriteFormattedPartsCalls) {
  const Part parts[] = {Part::Zeros(0), Part::Zeros(130), Part::Number(7), Part::Bytes(bytes("xy"))};
  Recorder r;
  kelp::fmt::Formatter f(r, FormattingOptions());
  ASSERT_TRUE(f.write_formatted_parts(Formatted("", parts)).is_ok());
  // No call for an empty sign or no zeros; runs of zeros at most 64 at a time.
  const std::vector<std::string> want = {std::string(64, '0'), std::string(64, '0'), "00", "7", "xy"};
  EXPECT_EQ(r.calls, want);

  Recorder failing;
  // Call 0 is the sign, so the failure hits the first run of zeros.
  failing.fail_at = 1;
  kelp::fmt::Formatter g(failing, FormattingOptions());
  EXPECT_TRUE(g.write_formatted_parts(Formatted("-", parts)).is_err());
  EXPECT_EQ(failing.calls.size(), 1u) << "stops at the first failure";
}

TEST(FmtParts, PadFormattedParts) {
  const Part parts[] = {Part::Bytes(bytes("1.2")), Part::Zeros(2), Part::Bytes(bytes("e1"))};
  auto opts = [](std::uint32_t extra, std::uint16_t width, char32_t fill = U' ') {
    return FormattingOptions((flags::DEFAULT & ~flags::FILL_MASK) | std::uint32_t(fill) | extra, width, 0);
  };
  // The result has ones outside the alignment field and is ANDed onto the flags. That can only
  // clear bits, so the flags must already carry the ones `a` needs.
  auto align = [](Alignment a) { return std::uint32_t(a) << flags::ALIGN_SHIFT | ~flags::ALIGN_MASK; };
  struct Case {
    const char* sign;
    FormattingOptions options;
    std::string_view want;
  };
  const std::uint32_t W = flags::WIDTH, Z = flags::SIGN_AWARE_ZERO_PAD;
  // `-1.200e1` has 8 characters, so width 11 leaves 3 to fill; centring puts one before and two
  // after. `é` counts as one column although it takes two bytes.
  const Case cases[] = {
      {"", opts(0, 0), "1.200e1"},
      {"-", opts(W, 4), "-1.200e1"},
      {"-", opts(W, 10), "  -1.200e1"},
      {"", opts(W, 8) , " 1.200e1"},
      {"", opts(W | Z, 8), "01.200e1"},
      {"-", opts(W | Z, 10), "-001.200e1"},
      {"+", opts(W | Z, 5), "+1.200e1"},
      {"-", FormattingOptions(opts(W, 11, U'*').flags() & align(Alignment::Left), 11, 0), "-1.200e1***"},
      {"-", FormattingOptions(opts(W, 11, U'*').flags() & align(Alignment::Center), 11, 0), "*-1.200e1**"},
      {"-", FormattingOptions(opts(W, 11, U'é').flags() & align(Alignment::Right), 11, 0), "ééé-1.200e1"},
      // `0` overrides fill and alignment.
      {"-", FormattingOptions(opts(W | Z, 11, U'*').flags() & align(Alignment::Left), 11, 0), "-0001.200e1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.want));
    Recorder r;
    kelp::fmt::Formatter f(r, c.options);
    EXPECT_TRUE(f.pad_formatted_parts(Formatted(kelp::Str::from_c_str_unchecked(c.sign), parts)).is_ok());
    EXPECT_EQ(r.joined(), c.want);
    EXPECT_EQ(f.options(), c.options) << "options restored";
  }
}

TEST(FmtParts, PadFormattedPartsFailureRestoresOptions) {
  const Part parts[] = {Part::Bytes(bytes("5")), Part::Zeros(3)};
  const FormattingOptions o(flags::DEFAULT | flags::WIDTH | flags::SIGN_AWARE_ZERO_PAD, 12, 0);
  // The output `-00000005000` needs at least four writes, so each of these positions is reached.
  for (std::size_t fail_at = 0; fail_at < 4; ++fail_at) {
    Recorder r;
    r.fail_at = fail_at;
    kelp::fmt::Formatter f(r, o);
    EXPECT_TRUE(f.pad_formatted_parts(Formatted("-", parts)).is_err());
    EXPECT_EQ(r.calls.size(), fail_at);
    EXPECT_EQ(f.options(), o);
  }
}

}  // namespace
