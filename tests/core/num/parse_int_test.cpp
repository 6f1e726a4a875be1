// Integer parsing: the grammar and the first-error rule on tables, the
// radix and null-pointer panics, the error texts, and every width against
// std::from_chars on generated text in several radices.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include <kelp/fmt/format.hpp>
#include <kelp/num/nonzero.hpp>
#include <kelp/num/parse.hpp>
#include <kelp/str/parse.hpp>

#include "support/panic_capture.hpp"
#include "support/soak.hpp"

namespace {

using kelp::num::IntErrorKind;
using kelp::num::ParseIntError;

// Copies the library's string into a std::string, so that the checks below can compare it with
// plain literals and gtest can print it on a mismatch.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

// "ok:<value>" or the kind's name, for compact tables.
template <class T>
std::string outcome(const kelp::Result<T, ParseIntError>& r) {
  // The library's own formatter writes the value, and its 8-bit integers come out as numbers: an
  // i8 of 5 gives "ok:5", not a control character. An error gives the bare Debug name of its kind,
  // such as "PosOverflow".
  if (r.is_ok()) return "ok:" + S(kelp::format("{}", *r));
  return S(kelp::format("{:?}", r.error().kind()));
}

// One text in one radix, with the outcome wanted from each of four types. A narrow and a wide
// type, signed and unsigned, make the same text stop at different places. The text is a C string,
// so a row cannot hold a NUL byte.
struct Case {
  const char* text;
  unsigned radix;
  const char* i8, *u8, *i32, *u64;
};

// The first error met from left to right decides the outcome, so the width matters. In
// "2147483647x" an i8 already overflows at the third digit (21 * 10 + 4 = 214) and a u8 at the
// fourth, while an i32 still holds the whole number when it meets the x and reports InvalidDigit.
TEST(ParseInt, GrammarAndFirstError) {
  static constexpr Case cases[] = {
      {"", 10, "Empty", "Empty", "Empty", "Empty"},
      {"+", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"-", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"+5", 10, "ok:5", "ok:5", "ok:5", "ok:5"},
      {"-5", 10, "ok:-5", "InvalidDigit", "ok:-5", "InvalidDigit"},
      {"+-5", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"--5", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"-0", 10, "ok:0", "InvalidDigit", "ok:0", "InvalidDigit"},
      {"007", 10, "ok:7", "ok:7", "ok:7", "ok:7"},
      {"127", 10, "ok:127", "ok:127", "ok:127", "ok:127"},
      {"128", 10, "PosOverflow", "ok:128", "ok:128", "ok:128"},
      {"-128", 10, "ok:-128", "InvalidDigit", "ok:-128", "InvalidDigit"},
      {"-129", 10, "NegOverflow", "InvalidDigit", "ok:-129", "InvalidDigit"},
      {"255", 10, "PosOverflow", "ok:255", "ok:255", "ok:255"},
      {"256", 10, "PosOverflow", "PosOverflow", "ok:256", "ok:256"},
      {"000000000000000000000000255", 10, "PosOverflow", "ok:255", "ok:255", "ok:255"},
      {"12x", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {" 1", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"1 ", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"1_000", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      // The overflow happens before the invalid character.
      {"99999999999x", 10, "PosOverflow", "PosOverflow", "PosOverflow", "InvalidDigit"},
      {"-99999999999x", 10, "NegOverflow", "InvalidDigit", "NegOverflow", "InvalidDigit"},
      // An invalid digit beats a multiplication overflow of the same step.
      {"2147483647x", 10, "PosOverflow", "PosOverflow", "InvalidDigit", "InvalidDigit"},
      {"2147483647", 10, "PosOverflow", "PosOverflow", "ok:2147483647", "ok:2147483647"},
      {"2147483648", 10, "PosOverflow", "PosOverflow", "PosOverflow", "ok:2147483648"},
      {"-2147483648", 10, "NegOverflow", "InvalidDigit", "ok:-2147483648", "InvalidDigit"},
      {"-2147483649", 10, "NegOverflow", "InvalidDigit", "NegOverflow", "InvalidDigit"},
      {"18446744073709551615", 10, "PosOverflow", "PosOverflow", "PosOverflow", "ok:18446744073709551615"},
      {"18446744073709551616", 10, "PosOverflow", "PosOverflow", "PosOverflow", "PosOverflow"},
      {"ff", 16, "PosOverflow", "ok:255", "ok:255", "ok:255"},
      {"FF", 16, "PosOverflow", "ok:255", "ok:255", "ok:255"},
      {"-80", 16, "ok:-128", "InvalidDigit", "ok:-128", "InvalidDigit"},
      {"7f", 16, "ok:127", "ok:127", "ok:127", "ok:127"},
      {"g", 16, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"11111111", 2, "PosOverflow", "ok:255", "ok:255", "ok:255"},
      {"2", 2, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"zz", 36, "PosOverflow", "PosOverflow", "ok:1295", "ok:1295"},
      {"Zz", 36, "PosOverflow", "PosOverflow", "ok:1295", "ok:1295"},
      // Bytes just outside the letters, and outside ASCII.
      {"`", 36, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"{", 36, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"@", 36, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"[", 36, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"1\xc3\xa9", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"9", 9, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      {"a", 10, "InvalidDigit", "InvalidDigit", "InvalidDigit", "InvalidDigit"},
      // Eight-digit blocks that hold a non-digit.
      {"1234567x9", 10, "PosOverflow", "PosOverflow", "InvalidDigit", "InvalidDigit"},
      {"12345678/", 10, "PosOverflow", "PosOverflow", "InvalidDigit", "InvalidDigit"},
      {"1234567812345678", 10, "PosOverflow", "PosOverflow", "PosOverflow", "ok:1234567812345678"},
      {"123456781234567:", 10, "PosOverflow", "PosOverflow", "PosOverflow", "InvalidDigit"},
  };
  for (const Case& c : cases) {
    // The expectations below are shared by all the rows, so the trace has to say which text and
    // radix failed.
    SCOPED_TRACE(std::string(c.text) + " radix " + std::to_string(c.radix));
    EXPECT_EQ(outcome(kelp::num::from_str_radix<std::int8_t>(c.text, c.radix)), c.i8);
    EXPECT_EQ(outcome(kelp::num::from_str_radix<std::uint8_t>(c.text, c.radix)), c.u8);
    EXPECT_EQ(outcome(kelp::num::from_str_radix<std::int32_t>(c.text, c.radix)), c.i32);
    EXPECT_EQ(outcome(kelp::num::from_str_radix<std::uint64_t>(c.text, c.radix)), c.u64);
  }
}

// The edges of the types that the table above leaves out: the last value that fits and, for most
// of them, the first that does not. The minimum of a signed type has a magnitude one larger than
// its maximum, so a parser that built the positive number first and negated it would fail on these
// texts.
TEST(ParseInt, ExtremesOfEveryWidth) {
  using kelp::num::i128;
  using kelp::num::u128;
  EXPECT_EQ(*kelp::str::parse<std::int16_t>("-32768"), std::numeric_limits<std::int16_t>::min());
  EXPECT_EQ(kelp::str::parse<std::int16_t>("32768").error().kind(), IntErrorKind::PosOverflow);
  EXPECT_EQ(*kelp::str::parse<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(*kelp::str::parse<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(kelp::str::parse<std::int64_t>("-9223372036854775809").error().kind(), IntErrorKind::NegOverflow);
  // This text is 2^128 - 1, all bits set; the next one ends in 6 instead of 5 and is the first
  // that needs a 129th bit.
  EXPECT_EQ(*kelp::str::parse<u128>("340282366920938463463374607431768211455"), ~u128{0});
  EXPECT_EQ(kelp::str::parse<u128>("340282366920938463463374607431768211456").error().kind(),
            IntErrorKind::PosOverflow);
  // The minimum is built as an unsigned 2^127 and then converted, which gives -2^127; i128 has no
  // positive 2^127 to negate.
  EXPECT_EQ(*kelp::str::parse<i128>("-170141183460469231731687303715884105728"), static_cast<i128>(u128{1} << 127));
  EXPECT_EQ(kelp::str::parse<i128>("170141183460469231731687303715884105728").error().kind(),
            IntErrorKind::PosOverflow);
  EXPECT_EQ(*kelp::num::from_str_radix<u128>("ffffffffffffffffffffffffffffffff", 16), ~u128{0});
  EXPECT_EQ(*kelp::num::from_str_radix<i128>("-80000000000000000000000000000000", 16),
            static_cast<i128>(u128{1} << 127));
  // Hexadecimal digits are a magnitude, not a bit pattern: without the minus sign this is +2^127,
  // one past the largest i128, although it would fit the 128 bits.
  EXPECT_EQ(kelp::num::from_str_radix<i128>("80000000000000000000000000000000", 16).error().kind(),
            IntErrorKind::PosOverflow);
}

// The argument forms that the parse functions take. Each one holds a different number, 42 to 49,
// so a result read from the wrong text would show.
TEST(ParseInt, TextArguments) {
  const std::string owned = "42";
  const char* c_str = "43";
  const char array[4] = {'4', '4', '\0', '9'};
  EXPECT_EQ(*kelp::str::parse<int>(owned), 42);
  EXPECT_EQ(*kelp::str::parse<int>(c_str), 43);
  EXPECT_EQ(*kelp::str::parse<int>(array), 44);  // up to the NUL
  EXPECT_EQ(*kelp::str::parse<int>(kelp::Str("45")), 45);
  // The view covers two characters of a longer literal, so the 7 behind it must not be read: the
  // length decides here, not a terminator.
  EXPECT_EQ(*kelp::str::parse<int>(std::string_view("467", 2)), 46);
  const char unterminated[2] = {'4', '7'};
  EXPECT_EQ(*kelp::str::parse<int>(unterminated), 47);  // never past the array
  const std::uint8_t bytes[] = {'4', '8'};
  EXPECT_EQ(*kelp::num::from_ascii_radix<int>(bytes, 10), 48);
  EXPECT_EQ(*kelp::str::parse<int>(kelp::String::from("49")), 49);
}

// The radices 1 and 37 lie just outside the accepted range at either end. A bad radix is a
// caller's mistake and panics, rather than coming back as a ParseIntError.
TEST(ParseInt, BadRadixPanics) {
  KELP_EXPECT_PANIC((void)kelp::num::from_str_radix<int>("1", 37),
                    "from_ascii_radix: radix must lie in the range `[2, 36]` - found 37");
  KELP_EXPECT_PANIC((void)kelp::num::from_str_radix<std::uint8_t>("1", 1),
                    "from_ascii_radix: radix must lie in the range `[2, 36]` - found 1");
  // The input is empty as well, and the panic is still wanted: the radix has to be checked before
  // the empty text is reported as an Empty error.
  KELP_EXPECT_PANIC((void)kelp::num::from_ascii_radix<std::uint64_t>({}, 0),
                    "from_ascii_radix: radix must lie in the range `[2, 36]` - found 0");
}

// A null pointer is told apart from an empty string, which gives an Empty error. The integer entry
// points and the float one must panic with the same message.
TEST(ParseInt, NullTextPanics) {
  const char* null = nullptr;
  KELP_EXPECT_PANIC((void)kelp::str::parse<int>(null), "text to parse is a null pointer");
  KELP_EXPECT_PANIC((void)kelp::num::from_str_radix<int>(null, 16), "text to parse is a null pointer");
  KELP_EXPECT_PANIC((void)kelp::str::parse<double>(null), "text to parse is a null pointer");
}

// The errors are built straight from their kinds, so that kinds the parsing tables do not produce,
// such as NotAPowerOfTwo, have their texts checked too.
TEST(ParseIntError, Texts) {
  struct Text {
    IntErrorKind kind;
    const char* display;
    const char* debug;
  };
  static constexpr Text texts[] = {
      {IntErrorKind::Empty, "cannot parse integer from empty string", "ParseIntError { kind: Empty }"},
      {IntErrorKind::InvalidDigit, "invalid digit found in string", "ParseIntError { kind: InvalidDigit }"},
      {IntErrorKind::PosOverflow, "number too large to fit in target type", "ParseIntError { kind: PosOverflow }"},
      {IntErrorKind::NegOverflow, "number too small to fit in target type", "ParseIntError { kind: NegOverflow }"},
      {IntErrorKind::Zero, "number would be zero for non-zero type", "ParseIntError { kind: Zero }"},
      {IntErrorKind::NotAPowerOfTwo, "number is not a power of two", "ParseIntError { kind: NotAPowerOfTwo }"},
  };
  for (const Text& t : texts) {
    const ParseIntError e(t.kind);
    EXPECT_EQ(S(kelp::format("{}", e)), t.display);
    EXPECT_EQ(S(kelp::format("{:?}", e)), t.debug);
  }
  const ParseIntError e(IntErrorKind::Empty);
  EXPECT_EQ(S(kelp::format("{:#?}", e)), "ParseIntError {\n    kind: Empty,\n}");
  // Precision cuts the message before the width pads it: six characters leave "cannot", and right
  // alignment in 42 columns puts 36 spaces in front.
  EXPECT_EQ(S(kelp::format("[{:>42.6}]", e)), "[                                    cannot]");
}

// Parsing a NonZero adds one condition to the integer's own rules. Errors of the integer parse
// keep their kind: "200" for an i8 is PosOverflow, while "-0" is valid text whose value is then
// refused as Zero.
TEST(NonZero, ParsesAndRejectsZero) {
  using kelp::num::NonZero;
  const auto zero = kelp::str::parse<NonZero<std::uint32_t>>("0");
  ASSERT_TRUE(zero.is_err());
  EXPECT_EQ(zero.error().kind(), IntErrorKind::Zero);
  EXPECT_EQ(S(kelp::format("{}", zero.error())), "number would be zero for non-zero type");
  EXPECT_EQ(kelp::str::parse<NonZero<std::int8_t>>("-128")->get(), -128);
  EXPECT_EQ(kelp::str::parse<NonZero<std::int8_t>>("-0").error().kind(), IntErrorKind::Zero);
  EXPECT_EQ(kelp::str::parse<NonZero<std::int8_t>>("200").error().kind(), IntErrorKind::PosOverflow);
  EXPECT_TRUE(NonZero<int>::new_(0).is_none());
  EXPECT_EQ(S(kelp::format("{} {:?}", NonZero<int>::new_(7).unwrap(), NonZero<int>::new_(-7).unwrap())), "7 -7");
}

// ---- against std::from_chars ------------------------------------------------

template <class T>
std::string peer_outcome(std::string_view text, unsigned radix) {
  using L = std::numeric_limits<T>;
  // Works out the expected outcome with std::from_chars. Its grammar differs from the library's
  // (no leading plus, and it stops quietly at the first byte that is not a digit), so the
  // differences are settled by hand around the call.
  if (text.empty()) return "Empty";
  std::string_view digits = text;
  // A sign alone is refused here, which also guarantees that something is left to index once a
  // plus has been removed below.
  if (digits == "+" || digits == "-") return "InvalidDigit";
  if (digits[0] == '+') {
    digits.remove_prefix(1);
    // With the plus gone, from_chars would read the rest of "+-5" as a valid -5 for a signed type,
    // so a second sign has to be caught first.
    if (digits[0] == '-' || digits[0] == '+') return "InvalidDigit";
  }
  const bool negative = !digits.empty() && digits[0] == '-';
  // For an unsigned type the minus itself is the invalid digit, even in "-0".
  if (negative && !L::is_signed) return "InvalidDigit";
  if (negative && digits.size() > 1 && (digits[1] == '-' || digits[1] == '+')) return "InvalidDigit";
  T v{};
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, static_cast<int>(radix));
  // Range comes before the check for leftover bytes. from_chars takes the whole run of digits and
  // then reports whether it fits, so "300x" as an i8 is PosOverflow, just as the library meets the
  // overflow before the x.
  if (ec == std::errc::result_out_of_range) return negative ? "NegOverflow" : "PosOverflow";
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return "InvalidDigit";
  if constexpr (sizeof(T) == 1) return "ok:" + std::to_string(static_cast<int>(v));
  else return "ok:" + std::to_string(v);
}

// The library's answer in the same notation as peer_outcome. The returned text comes from
// from_str_radix; in radix 10 the decimal entry point is compared with it on the way.
template <class T>
std::string ours(std::string_view text, unsigned radix) {
  auto r = kelp::num::from_str_radix<T>(text, radix);
  if (radix == 10) {
    // The decimal front end reads short texts inline: the same answers.
    auto d = kelp::str::parse<T>(text);
    // Values and errors are compared only when both results fall on the same side, so a
    // disagreement is reported here without reading a value or an error that is not there.
    EXPECT_EQ(d.is_ok(), r.is_ok()) << text;
    if (d.is_ok() && r.is_ok()) {
      EXPECT_EQ(*d, *r) << text;
    } else if (d.is_err() && r.is_err()) {
      EXPECT_EQ(d.error(), r.error()) << text;
    }
  }
  if (r.is_ok()) {
    if constexpr (sizeof(T) == 1) return "ok:" + std::to_string(static_cast<int>(*r));
    else return "ok:" + std::to_string(*r);
  }
  return S(kelp::format("{:?}", r.error().kind()));
}

// Texts near the type's edges, random values in the radix, and random
// strings over digits, letters, signs and a few other bytes.
template <class T>
std::string generate(std::mt19937_64& rng, unsigned radix) {
  // Besides digits, letters and signs this holds the ASCII neighbours of the digit and letter
  // ranges (/ and :, @ and [, ` and {), where a range check that is off by one would accept a
  // wrong byte.
  static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFXYZ+-_ .:/@[`{\xc3";
  std::string s;
  // Two of the four draws reach the default branch, so about half of the texts are random strings.
  switch (rng() % 4) {
    case 0: {  // a value of the type, possibly one past its edge
      using L = std::numeric_limits<T>;
      // The value is cut to T and then widened to 128 bits, which leaves room for one past either
      // edge even for 64-bit types. For an i8 that means 128 or -129; for an unsigned type the
      // lower one is -1, which must be refused for its sign.
      __int128 v = static_cast<__int128>(static_cast<T>(rng()));
      if (rng() % 3 == 0) v = rng() & 1 ? static_cast<__int128>(L::max()) + 1 : static_cast<__int128>(L::min()) - 1;
      char buf[200];
      const bool negative = v < 0;
      unsigned __int128 m = negative ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
      int n = 0;
      // Digits are collected lowest first and copied out backwards below. The loop runs at least
      // once, so that zero yields "0" and not an empty text.
      do {
        buf[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[static_cast<unsigned>(m % radix)];
        m /= radix;
      } while (m != 0);
      if (negative) s += '-';
      else if (rng() % 8 == 0) s += '+';
      // Up to three zeros between the sign and the digits leave the value unchanged, so a parser
      // that judged overflow by length alone would be caught.
      s.append(rng() % 4, '0');
      while (n > 0) s += buf[--n];
      break;
    }
    case 1: {  // random digits of the radix, any length up to 140
      // A 64-bit value needs at most 64 digits, in radix 2, so lengths up to 140 reach overflow in
      // every radix. Length 0 gives an empty text or a lone minus.
      const std::size_t len = rng() % 141;
      if (rng() & 1) s += '-';
      for (std::size_t i = 0; i < len; ++i) s += "0123456789abcdefghijklmnopqrstuvwxyz"[rng() % radix];
      break;
    }
    default: {
      const std::size_t len = rng() % 30;
      // The size less one keeps the literal's terminating NUL out of the draw.
      for (std::size_t i = 0; i < len; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
      break;
    }
  }
  // One text in sixteen or so gets an arbitrary byte, possibly a NUL or one above 0x7F. The text
  // travels as a string_view with its length, so a NUL counts as an invalid digit and does not end
  // it.
  if (rng() % 16 == 0 && !s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
  return s;
}

template <class T>
void against_from_chars(std::uint64_t seed, std::uint64_t count) {
  std::mt19937_64 rng(seed);
  // Repeated entries are weights: three draws in ten are decimal, which also exercises the second
  // comparison in ours, and two are hexadecimal. The draw below uses the length 10 literally, so
  // the two must change together.
  static constexpr unsigned radices[] = {10, 10, 10, 2, 3, 7, 8, 16, 16, 36};
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned radix = radices[rng() % 10];
    const std::string text = generate<T>(rng, radix);
    // A fatal failure leaves this function only, so the test goes on with the next type after the
    // first mismatch in one.
    ASSERT_EQ(ours<T>(text, radix), peer_outcome<T>(text, radix)) << "text '" << text << "' radix " << radix;
  }
}

TEST(ParseInt, AgreesWithFromChars) {
  const std::uint64_t n = kelp_test::iterations(20000, 5000000);
  // The count applies to each type, and each has its own fixed seed, so a failure repeats on the
  // next run.
  against_from_chars<std::int8_t>(1, n);
  against_from_chars<std::uint8_t>(2, n);
  against_from_chars<std::int16_t>(3, n);
  against_from_chars<std::uint16_t>(4, n);
  against_from_chars<std::int32_t>(5, n);
  against_from_chars<std::uint32_t>(6, n);
  against_from_chars<std::int64_t>(7, n);
  against_from_chars<std::uint64_t>(8, n);
}

// 128 bits: round trips through the formatter, and overflow one past the edges.
TEST(ParseInt, Wide128RoundTrips) {
  using kelp::num::i128;
  using kelp::num::u128;
  std::mt19937_64 rng(9);
  const std::uint64_t n = kelp_test::iterations(20000, 2000000);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The random shift spreads the values over all lengths from 1 to 128 bits; without it nearly
    // all would be close to full width. A shift of 120, for example, leaves 8 bits, so at most
    // 255.
    const u128 bits = (static_cast<u128>(rng()) << 64 | rng()) >> (rng() % 128);
    // The negation is done in unsigned arithmetic, where it wraps instead of overflowing: 5
    // becomes 2^128 - 5, which converts to -5.
    const i128 signed_value = static_cast<i128>(rng() & 1 ? bits : u128{0} - bits);
    ASSERT_EQ(*kelp::str::parse<u128>(S(kelp::format("{}", bits))), bits);
    ASSERT_EQ(*kelp::str::parse<i128>(S(kelp::format("{}", signed_value))), signed_value);
    ASSERT_EQ(*kelp::num::from_str_radix<u128>(S(kelp::format("{:x}", bits)), 16), bits);
    // Binary gives the longest texts here, up to 128 digits, which must still fit exactly.
    ASSERT_EQ(*kelp::num::from_str_radix<u128>(S(kelp::format("{:b}", bits)), 2), bits);
  }
}

}  // namespace
