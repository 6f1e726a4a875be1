// Lossy Display and Debug of byte strings.
#include <gtest/gtest.h>

#include <kelp/bstr/byte_str.hpp>
#include <kelp/fmt.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/str.hpp>

#include <random>
#include <string>
#include <string_view>

namespace {

using kelp::bstr::ByteStr;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

ByteStr B(std::string_view s) { return ByteStr(s); }

TEST(ByteStr, DisplayWithWidthPrecisionFillAlignment) {
  struct Case {
    std::string got, want;
  };
  const ByteStr bad = B("a\xFF" "b");       // three characters: a, U+FFFD, b
  const ByteStr cut = B("\xE2\x82" "xy\xF0\x9F");  // U+FFFD x y U+FFFD
  const Case cases[] = {
      {S(kelp::format("{}", bad)), "a\uFFFDb"},
      {S(kelp::format("{}", B("plain"))), "plain"},
      {S(kelp::format("{}", B(""))), ""},
      {S(kelp::format("{}", cut)), "\uFFFDxy\uFFFD"},
      // Width pads in characters: left and unset after, right before,
      // centre the smaller half before.
      {S(kelp::format("{:6}", bad)), "a\uFFFDb   "},
      {S(kelp::format("{:<6}", bad)), "a\uFFFDb   "},
      {S(kelp::format("{:>6}", bad)), "   a\uFFFDb"},
      {S(kelp::format("{:^6}", bad)), " a\uFFFDb  "},
      {S(kelp::format("{:*^7}", bad)), "**a\uFFFDb**"},
      {S(kelp::format("{:é>5}", bad)), "ééa\uFFFDb"},
      {S(kelp::format("{:2}", bad)), "a\uFFFDb"},
      // Precision keeps characters, a replacement counting as one.
      {S(kelp::format("{:.2}", bad)), "a\uFFFD"},
      {S(kelp::format("{:.1}", bad)), "a"},
      {S(kelp::format("{:.0}", bad)), ""},
      {S(kelp::format("{:.9}", bad)), "a\uFFFDb"},
      {S(kelp::format("{:.1}", cut)), "\uFFFD"},
      {S(kelp::format("{:.3}", cut)), "\uFFFDxy"},
      {S(kelp::format("{:>5.2}", bad)), "   a\uFFFD"},
      {S(kelp::format("{:-<4.3}", cut)), "\uFFFDxy-"},
      // Valid text follows the string rules.
      {S(kelp::format("{:>6.3}", B("héllo"))), "   hél"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ByteStr, LossyDebug) {
  struct Case {
    std::string_view bytes;
    const char* want;
  };
  const Case cases[] = {
      {"a\xFF" "b", "\"a\\xFFb\""},
      {"", "\"\""},
      {"\xE2\x82", "\"\\xE2\\x82\""},          // an incomplete sequence, byte by byte
      {"\xC0\x80", "\"\\xC0\\x80\""},          // overlong: two invalid parts
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // a surrogate
      {"q\"\n\xFE", "\"q\\\"\\n\\xFE\""},
      {"it's e\xCC\x81", "\"it's e\\u{301}\""},
      {"\xF0\x9F\xA6\x80\x80", "\"🦀\\x80\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(kelp::format("{:?}", B(c.bytes))), c.want);
    // Text types of unknown encoding share this form.
    EXPECT_EQ(S(kelp::format("{:?}", c.bytes)), c.want);
  }
}

// Reads a lossy Debug text back into bytes; false when it is malformed.
bool unescape(std::string_view text, std::string& out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  text = text.substr(1, text.size() - 2);
  auto put_utf8 = [&](std::uint32_t c) {
    char buf[4];
    out.append(buf, kelp::fmt::encode_utf8(static_cast<char32_t>(c), buf));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return false;  // a quote inside is always escaped
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '0': out += '\0'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        std::string hex(text.substr(i + 1, 2));
        if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
        out += static_cast<char>(std::stoul(hex, nullptr, 16));
        i += 2;
        break;
      }
      case 'u': {
        std::size_t close = text.find('}', i);
        if (i + 1 >= text.size() || text[i + 1] != '{' || close == std::string_view::npos) return false;
        std::string hex(text.substr(i + 2, close - i - 2));
        if (hex.empty() || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
        put_utf8(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
        i = close;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Lossy Debug loses nothing: reading it back gives the bytes, for any bytes.
TEST(ByteStr, LossyDebugReadsBackToTheBytes) {
  std::mt19937 rng(99);
  const char* fragments[] = {"a",    "\"",   "\\",   "\n",   "\x01", "\x7F",         "é",   "\xC3", "\xA9",
                             "\xE2\x82", "🦀", "\xF0\x9F\xA6", "\u0301", "\u00A0", "\xED\xA0\x80", "\xFF", "'"};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    for (std::size_t n = rng() % 16; n > 0; --n) {
      if (rng() % 3 == 0) bytes += static_cast<char>(rng() % 256);
      else bytes += std::string_view(fragments[rng() % std::size(fragments)]);
      if (rng() % 8 == 0) bytes.append(rng() % 24, 'p');
    }
    if (rng() % 10 == 0) bytes += '\0';
    std::string shown = S(kelp::format("{:?}", B(bytes)));
    ASSERT_TRUE(kelp::str::from_utf8(std::span(reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size())).is_ok());
    std::string back;
    ASSERT_TRUE(unescape(shown, back)) << shown;
    ASSERT_EQ(back, bytes) << shown;
  }
}

// For valid input the lossy forms are exactly those of the string slice.
TEST(ByteStr, ValidInputMatchesStr) {
  std::mt19937 rng(7);
  const char* pieces[] = {"a", "\n", "\"", "'", "é", "\u0301", "🦀", "\u2028", "\\", " ", "xyz"};
  for (int round = 0; round < 300; ++round) {
    std::string s;
    for (std::size_t n = rng() % 12; n > 0; --n) s += pieces[rng() % std::size(pieces)];
    kelp::Str text = kelp::Str::from_utf8_unchecked(s.data(), s.size());
    EXPECT_EQ(S(kelp::format("{:?}", B(s))), S(kelp::format("{:?}", text)));
    EXPECT_EQ(S(kelp::format("{:^9.4}", B(s))), S(kelp::format("{:^9.4}", text)));
  }
}

}  // namespace
