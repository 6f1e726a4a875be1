/*
 * Compares the text of formatted integers and pointers with text obtained another way: from
 * printf, from `std::to_chars`, from the `int_ref` routines, which also handle 128 bits, or from
 * fixed tables. The typed tests take their input from `interesting_values`, which mixes boundary
 * values with random ones. Options reach the code under test through a format string, or through a
 * `Formatter` set up directly, where the tests can also see whether the options are put back. The
 * digit helpers that fill a caller's buffer are checked for position as well as text. Each random
 * generator has a fixed seed, so a failure repeats from run to run.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <optional>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/num/fmt_int.hpp>
#include <kelp/num/fmt_parts.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/num/try_from_int_error.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

#include "int_reference.hpp"

namespace {

using kelp::fmt::Alignment;
using kelp::fmt::FormattingOptions;
using kelp::fmt::Result;
using kelp::num::i128;
using kelp::num::u128;
namespace flags = kelp::fmt::flags;

// Copies the text, because the argument is usually a temporary that is gone after the full
// expression.
std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }

// Joins all writes, so tests that use it see the text but not how it was split.
struct StdSink final : kelp::fmt::Write {
  std::string out;
  Result write_str(kelp::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

// Renders through the argument-entry function, as the interpreter would.
template <class Trait, class T>
std::string render(const T& v, FormattingOptions o) {
  StdSink sink;
  kelp::fmt::Formatter f(sink, o);
  EXPECT_TRUE(Trait::erased(&v, f).is_ok());
  EXPECT_EQ(f.options(), o) << "options must be restored";
  return sink.out;
}

// Collects the limits, the powers of ten and of two with their neighbours, and `random_count`
// random values. Duplicates stay in the list; they only repeat a check.
template <class T>
std::vector<T> interesting_values(std::size_t random_count) {
  using U = kelp::num::make_unsigned_t<T>;
  constexpr int bits = kelp::num::bits_v<T>;
  // `T(0) - 1` is -1 for signed types and the maximum for unsigned ones.
  std::vector<T> v = {T(0), T(1), T(T(0) - 1), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                      T(std::numeric_limits<T>::min() + 1), T(std::numeric_limits<T>::max() - 1)};
  for (U p = 1;; p = U(p * 10)) {
    for (U d : {U(p - 1), p, U(p + 1)}) {
      v.push_back(T(d));
      // The negation is done in the unsigned type, where it wraps by definition; in `T` it could
      // overflow.
      v.push_back(T(U(0) - d));
    }
    // Tested before the multiplication, so `p * 10` always fits. With 8 bits the limit is 255 / 10
    // = 25: 1 and 10 go on, 100 is still added and then ends the loop.
    if (p > std::numeric_limits<U>::max() / 10) break;
  }
  // The last round sets the top bit, which for signed types gives the minimum and the values on
  // either side of it, wrapping to the maximum.
  for (int k = 0; k < bits; ++k) {
    U p = U(U(1) << k);
    for (U d : {U(p - 1), p, U(p + 1)}) v.push_back(T(d));
  }
  // The width is part of the seed, so types of different widths draw different sequences.
  std::mt19937_64 rng(0x6b656c70 + bits);
  for (std::size_t i = 0; i < random_count; ++i) {
    u128 r = (u128(rng()) << 64) | rng();
    int len = int(rng() % (bits + 1));  // random bit length: every digit count occurs
    // Keeps the top `len` bits of `r`: a length of 5 shifts by 123 and leaves a value below 32.
    // Length 0 is handled apart because a shift by the full 128 bits is undefined.
    U x = len == 0 ? U(0) : U(r >> (128 - len));
    v.push_back(T(x));
  }
  return v;
}

// Peers: snprintf for decimal, std::to_chars for the radix forms; the
// repeated-division reference for 128 bits.
template <class T>
std::string peer_dec_magnitude(T v) {
  // The sign is left to the caller. `unsigned_abs` returns the unsigned type, so even the minimum
  // has a magnitude: an 8-bit -128 gives `128`.
  if constexpr (kelp::num::bits_v<T> == 128) {
    return int_ref::radix(kelp::num::unsigned_abs(v), 10);
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ju", static_cast<std::uintmax_t>(kelp::num::unsigned_abs(v)));
    return buf;
  }
}

template <class T>
std::string peer_radix(T v, int base, bool upper = false) {
  // Radix forms show the two's complement bits at the type's own width. The unsigned type of the
  // same width keeps the cast to 64 bits from extending the sign, so an 8-bit -1 is `ff`.
  auto bits = kelp::num::to_unsigned_bits(v);
  if constexpr (kelp::num::bits_v<T> == 128) {
    return int_ref::radix(bits, unsigned(base), upper);
  } else {
    // Large enough for 64 binary digits, the longest case. `to_chars` writes no NUL, so the string
    // is built from the end pointer.
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(bits), base);
    std::string s(buf, r.ptr);
    // `to_chars` yields lowercase digits only. The cast is needed because `toupper` is undefined
    // for negative `char` values.
    if (upper)
      for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
}

// snprintf into a std::string.
std::string c(const char* format, ...) {
  // Longer output would be cut at 159 characters; the widest conversion used here is 64 columns.
  char buf[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

template <class T>
bool is_negative(T v) {
  // The comparison is compiled for signed types only; for unsigned ones it would be constantly
  // false.
  if constexpr (kelp::num::is_signed_v<T>) return v < 0;
  return false;
}

// `long long` stands beside `std::int64_t` in the list because on some platforms they are distinct
// types of equal width, and each must pick a working overload.
template <class T>
class IntFormat : public ::testing::Test {};
using IntTypes = ::testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                                  std::int64_t, std::uint64_t, long long, unsigned long long, i128, u128>;
TYPED_TEST_SUITE(IntFormat, IntTypes);

// The format strings of everyday use, against snprintf for widths up to 64
// bits (printf has no 128-bit conversions).
TYPED_TEST(IntFormat, MatchesSnprintf) {
  using T = TypeParam;
  // For the two 128-bit types the body is empty and the test passes without checking anything.
  if constexpr (kelp::num::bits_v<T> <= 64) {
    using U = kelp::num::make_unsigned_t<T>;
    // Selects the signed or unsigned printf conversion. printf ignores `+` for unsigned values, so
    // those rows put it in front by hand and take one off the width: `{:+025}` is matched by `+`
    // and `%024ju`.
    constexpr bool S = kelp::num::is_signed_v<T>;
    // Lambdas without captures convert to plain function pointers, which lets one table pair both
    // sides. The peers add `0x` themselves, since printf's `#` drops the prefix for zero while
    // `{:#x}` writes `0x0`.
    struct Case {
      const char* label;
      std::string (*ours)(T);
      std::string (*peer)(T);
    };
    // Signed values go to printf as intmax_t, radix forms as the unsigned
    // bits of the same width.
    static const Case cases[] = {
        {"{}", [](T v) { return str(kelp::format("{}", v)); },
         [](T v) { return S ? c("%jd", std::intmax_t(v)) : c("%ju", std::uintmax_t(v)); }},
        {"{:?}", [](T v) { return str(kelp::format("{:?}", v)); },
         [](T v) { return S ? c("%jd", std::intmax_t(v)) : c("%ju", std::uintmax_t(v)); }},
        {"{:+}", [](T v) { return str(kelp::format("{:+}", v)); },
         [](T v) { return S ? c("%+jd", std::intmax_t(v)) : "+" + c("%ju", std::uintmax_t(v)); }},
        {"{:08}", [](T v) { return str(kelp::format("{:08}", v)); },
         [](T v) { return S ? c("%08jd", std::intmax_t(v)) : c("%08ju", std::uintmax_t(v)); }},
        {"{:+025}", [](T v) { return str(kelp::format("{:+025}", v)); },
         [](T v) { return S ? c("%+025jd", std::intmax_t(v)) : "+" + c("%024ju", std::uintmax_t(v)); }},
        {"{:<8}", [](T v) { return str(kelp::format("{:<8}", v)); },
         [](T v) { return S ? c("%-8jd", std::intmax_t(v)) : c("%-8ju", std::uintmax_t(v)); }},
        {"{:8}", [](T v) { return str(kelp::format("{:8}", v)); },
         [](T v) { return S ? c("%8jd", std::intmax_t(v)) : c("%8ju", std::uintmax_t(v)); }},
        {"{:>22}", [](T v) { return str(kelp::format("{:>22}", v)); },
         [](T v) { return S ? c("%22jd", std::intmax_t(v)) : c("%22ju", std::uintmax_t(v)); }},
        {"{:x}", [](T v) { return str(kelp::format("{:x}", v)); }, [](T v) { return c("%jx", std::uintmax_t(U(v))); }},
        {"{:x?}", [](T v) { return str(kelp::format("{:x?}", v)); },
         [](T v) { return c("%jx", std::uintmax_t(U(v))); }},
        {"{:X}", [](T v) { return str(kelp::format("{:X}", v)); }, [](T v) { return c("%jX", std::uintmax_t(U(v))); }},
        {"{:#X?}", [](T v) { return str(kelp::format("{:#X?}", v)); },
         [](T v) { return "0x" + c("%jX", std::uintmax_t(U(v))); }},
        {"{:#x}", [](T v) { return str(kelp::format("{:#x}", v)); },
         [](T v) { return "0x" + c("%jx", std::uintmax_t(U(v))); }},
        {"{:#018x}", [](T v) { return str(kelp::format("{:#018x}", v)); },
         [](T v) { return "0x" + c("%016jx", std::uintmax_t(U(v))); }},
        {"{:12X}", [](T v) { return str(kelp::format("{:12X}", v)); },
         [](T v) { return c("%12jX", std::uintmax_t(U(v))); }},
        {"{:o}", [](T v) { return str(kelp::format("{:o}", v)); }, [](T v) { return c("%jo", std::uintmax_t(U(v))); }},
        {"{:<#25o}", [](T v) { return str(kelp::format("{:<#25o}", v)); },
         [](T v) { return c("%-25s", ("0o" + c("%jo", std::uintmax_t(U(v)))).c_str()); }},
        {"{:+o}", [](T v) { return str(kelp::format("{:+o}", v)); },
         [](T v) { return "+" + c("%jo", std::uintmax_t(U(v))); }},
        {"{:b}", [](T v) { return str(kelp::format("{:b}", v)); }, [](T v) { return peer_radix(v, 2); }},
        {"{:#066b}", [](T v) { return str(kelp::format("{:#066b}", v)); },
         [](T v) { return "0b" + c("%64s", peer_radix(v, 2).c_str()); }},
    };
    for (T v : interesting_values<T>(3000)) {
      for (const Case& k : cases) {
        std::string want = k.peer(v);
        // printf defines no zero padding for strings, so this peer pads with blanks, which are
        // replaced here. For 5 that is `0b`, 61 zeros and `101`, 66 columns in all.
        if (std::string_view(k.label) == "{:#066b}")
          for (char& ch : want)
            if (ch == ' ') ch = '0';
        ASSERT_EQ(k.ours(v), want) << k.label << " of " << peer_dec_magnitude(v) << (is_negative(v) ? " (neg)" : "");
      }
    }
  }
}

// Every option combination the placeholder can carry, applied through the
// formatter directly, against the peers' digits and the padding rules.
TYPED_TEST(IntFormat, GeneratedOptions) {
  using T = TypeParam;
  using namespace kelp::fmt;
  std::mt19937_64 rng(12345);
  // These fills take one, two or four bytes in UTF-8, so a width counted in bytes instead of
  // characters would show.
  const char32_t fills[] = {U' ', U'*', U'0', U'\u00e9', U'\U0001F600'};
  for (T v : interesting_values<T>(1500)) {
    // The fill character occupies the low bits of the flag word. The word does not start from
    // `DEFAULT`, so the alignment field has to be drawn below.
    std::uint32_t fl = std::uint32_t(fills[rng() % 5]);
    if (rng() & 1) fl |= flags::SIGN_PLUS;
    if (rng() & 1) fl |= flags::ALTERNATE;
    // Zero padding overrides fill and alignment, so setting it in one case out of four leaves the
    // others to exercise those two.
    if (rng() % 4 == 0) fl |= flags::SIGN_AWARE_ZERO_PAD;
    fl |= std::uint32_t(rng() % 4) << flags::ALIGN_SHIFT;
    std::uint16_t width = 0;
    if (rng() & 1) {
      fl |= flags::WIDTH;
      // Widths go up to 139, past the longest unpadded text: 128 binary digits, the prefix and a
      // sign make 131.
      width = std::uint16_t(rng() % 140);
    }
    FormattingOptions o(fl, width, 0);
    bool neg = is_negative(v);
    std::string mag = peer_dec_magnitude(v);
    SCOPED_TRACE(testing::Message() << (neg ? "-" : "") << mag << " flags " << std::hex << fl << std::dec << " width "
                                    << width);
    EXPECT_EQ((render<Display<T>>(v, o)), int_ref::pad_number(o, int_ref::sign_of(o, neg), "", mag));
    // Radix forms print the bits of a negative value, so they get no minus; `false` still lets
    // `sign_of` return a plus when the options ask for one.
    EXPECT_EQ((render<LowerHex<T>>(v, o)), int_ref::pad_number(o, int_ref::sign_of(o, false), "0x", peer_radix(v, 16)));
    EXPECT_EQ((render<UpperHex<T>>(v, o)),
              int_ref::pad_number(o, int_ref::sign_of(o, false), "0x", peer_radix(v, 16, true)));
    EXPECT_EQ((render<Octal<T>>(v, o)), int_ref::pad_number(o, int_ref::sign_of(o, false), "0o", peer_radix(v, 8)));
    EXPECT_EQ((render<Binary<T>>(v, o)), int_ref::pad_number(o, int_ref::sign_of(o, false), "0b", peer_radix(v, 2)));

    // The hex flags matter to `Debug` alone. Its output is compared with the matching trait under
    // `o`, which lacks them; without either flag it must equal `Display`.
    FormattingOptions lower(o.flags() | flags::DEBUG_LOWER_HEX, width, 0);
    FormattingOptions upper(o.flags() | flags::DEBUG_UPPER_HEX, width, 0);
    EXPECT_EQ((render<Debug<T>>(v, o)), (render<Display<T>>(v, o)));
    EXPECT_EQ((render<Debug<T>>(v, lower)), (render<LowerHex<T>>(v, o)));
    EXPECT_EQ((render<Debug<T>>(v, upper)), (render<UpperHex<T>>(v, o)));

    // Left empty, it asks the reference for the digits without a precision.
    std::optional<unsigned> p;
    if (rng() & 1) {
      // Precisions up to 44 exceed the 38 digits a 128-bit value can have after the point, so
      // zeros must be appended too.
      p = unsigned(rng() % 45);
      // `o` is replaced only now, so the checks above ran without a precision.
      o = FormattingOptions(fl | flags::PRECISION, width, std::uint16_t(*p));
    }
    // Unlike the radix forms, the scientific form shows the value's real sign with the digits of
    // its magnitude.
    std::string sign = int_ref::sign_of(o, neg);
    // The scientific form has no prefix: `#` changes nothing.
    FormattingOptions no_alt = o;
    no_alt.set_flag(flags::ALTERNATE, false);
    auto magnitude = kelp::num::unsigned_abs(v);
    EXPECT_EQ((render<LowerExp<T>>(v, o)), int_ref::pad_number(no_alt, sign, "", int_ref::exp(magnitude, p, false)));
    EXPECT_EQ((render<UpperExp<T>>(v, o)), int_ref::pad_number(no_alt, sign, "", int_ref::exp(magnitude, p, true)));
  }
}

// `got` owns its text, while `want` is a view and has to refer to a literal.
struct Example {
  std::string got;
  std::string_view want;
};

void check(const std::vector<Example>& examples) {
  for (std::size_t i = 0; i < examples.size(); ++i) {
    // Goes on after a mismatch; the index counts from 0 in the order of the list.
    EXPECT_EQ(examples[i].got, examples[i].want) << "example " << i;
  }
}

TEST(IntFormat, Examples) {
  // A width includes sign and prefix: `{:05}` of -5 leaves room for three zeros, and `{:#06x}` of
  // 255 for two. With `{:<05}` the zero wins over the alignment. `{:1$}` takes its width from
  // argument 1, here 3.
  check({
      {str(kelp::format("{}", 0)), "0"},
      {str(kelp::format("{:x}|{:o}|{:b}|{:e}", 0, 0, 0, 0)), "0|0|0|0e0"},
      {str(kelp::format("{:#x}", 0)), "0x0"},
      {str(kelp::format("{:#b}", 5)), "0b101"},
      {str(kelp::format("{:#o}", 8)), "0o10"},
      {str(kelp::format("{}", std::int8_t{-128})), "-128"},
      {str(kelp::format("{}", std::numeric_limits<i128>::min())), "-170141183460469231731687303715884105728"},
      {str(kelp::format("{}", std::numeric_limits<u128>::max())), "340282366920938463463374607431768211455"},
      {str(kelp::format("{}", u128{10'000'000'000'000'000})), "10000000000000000"},
      {str(kelp::format("{}", i128{-10'000'000'000'000'000})), "-10000000000000000"},
      {str(kelp::format("{:x}", std::int16_t{-1})), "ffff"},
      {str(kelp::format("{:x}", std::int8_t{-1})), "ff"},
      {str(kelp::format("{:x}", i128{-1})), "ffffffffffffffffffffffffffffffff"},
      {str(kelp::format("{:X}", 255)), "FF"},
      {str(kelp::format("{:#X}", 255)), "0xFF"},
      {str(kelp::format("{:x?}", 255)), "ff"},
      {str(kelp::format("{:#x?}", 255)), "0xff"},
      {str(kelp::format("{:?}", 255)), "255"},
      {str(kelp::format("{:+x}", 255)), "+ff"},
      {str(kelp::format("{:+}", 5)), "+5"},
      {str(kelp::format("{:05}", -5)), "-0005"},
      {str(kelp::format("{:<05}", -5)), "-0005"},
      {str(kelp::format("{:#06x}", 255)), "0x00ff"},
      {str(kelp::format("{:^7}", -12)), "  -12  "},
      {str(kelp::format("{:>+4}", 0)), "  +0"},
      {str(kelp::format("{:6}", 42)), "    42"},
      {str(kelp::format("{:#010b}", 5)), "0b00000101"},
      {str(kelp::format("{:*^9}", 123)), "***123***"},
      {str(kelp::format("{:1$}", 7, 3)), "  7"},
      {str(kelp::format("{:>1$x}", 255u, 6)), "    ff"},
  });
}

TEST(IntFormat, ScientificExamples) {
  // Ties go to the even digit: 15 and 25 both become `2e1`, 35 becomes `4e1`. Past the tie it
  // rounds up, so 1251 gives `1.3e3`. A carry out of the first digit raises the exponent: 9999
  // with two digits turns into `1.00e4`.
  check({
      {str(kelp::format("{:e}", 1200)), "1.2e3"},
      {str(kelp::format("{:e}", 5)), "5e0"},
      {str(kelp::format("{:e}", 0)), "0e0"},
      {str(kelp::format("{:e}", 10)), "1e1"},
      {str(kelp::format("{:e}", 1001)), "1.001e3"},
      {str(kelp::format("{:.5e}", 1200)), "1.20000e3"},
      {str(kelp::format("{:.0e}", 15)), "2e1"},
      {str(kelp::format("{:.0e}", 25)), "2e1"},
      {str(kelp::format("{:.0e}", 35)), "4e1"},
      {str(kelp::format("{:.1e}", 1250)), "1.2e3"},
      {str(kelp::format("{:.1e}", 1251)), "1.3e3"},
      {str(kelp::format("{:.1e}", 1350)), "1.4e3"},
      {str(kelp::format("{:.1e}", 1249)), "1.2e3"},
      {str(kelp::format("{:.2e}", 9999)), "1.00e4"},
      {str(kelp::format("{:.0e}", 95)), "1e2"},
      {str(kelp::format("{:.3e}", 0)), "0.000e0"},
      {str(kelp::format("{:.1e}", 1200)), "1.2e3"},
      {str(kelp::format("{:.3e}", 1200)), "1.200e3"},
      {str(kelp::format("{:E}", -1200)), "-1.2E3"},
      {str(kelp::format("{:08.3e}", 12)), "01.200e1"},
      {str(kelp::format("{:08.3e}", -12)), "-1.200e1"},
      {str(kelp::format("{:09.3e}", -12)), "-01.200e1"},
      {str(kelp::format("{:+e}", 7)), "+7e0"},
      {str(kelp::format("{:+.2e}", 7)), "+7.00e0"},
      {str(kelp::format("{:^12.2e}", -5)), "  -5.00e0   "},
      {str(kelp::format("{:*<10.2e}", 5)), "5.00e0****"},
      {str(kelp::format("{:e}", std::numeric_limits<std::uint64_t>::max())), "1.8446744073709551615e19"},
      {str(kelp::format("{:.0e}", std::numeric_limits<std::int64_t>::min())), "-9e18"},
      {str(kelp::format("{:.2e}", std::uint64_t{9'995'000'000'000'000'000u})), "1.00e19"},
      {str(kelp::format("{:e}", std::numeric_limits<u128>::max())), "3.40282366920938463463374607431768211455e38"},
      {str(kelp::format("{:.3E}", std::numeric_limits<i128>::min())), "-1.701E38"},
      {str(kelp::format("{:e}", std::int8_t{-128})), "-1.28e2"},
      {str(kelp::format("{:.70e}", 1)),
       "1.0000000000000000000000000000000000000000000000000000000000000000000000e0"},
  });
}

// For values a double holds exactly, printf's %.*e rounds exactly with ties
// to even, as the integer form does; only the exponent is written
// differently ("e+03" for "e3").
TEST(IntFormat, ScientificMatchesSnprintf) {
  std::mt19937_64 rng(99);
  // Rewrites printf's output in the library's form. With `trim`, trailing zeros go as well: 1200
  // at precision 3 is `1.200e+03` and becomes `1.2e3`.
  auto from_printf = [](std::uint64_t v, int precision, bool trim) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", precision, double(v));
    std::string s = buf;
    std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    // Zeros may be dropped only after a point. The mantissa of 0 is just `0`, and trimming it
    // would leave nothing.
    if (trim && mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      // A multiple such as 1000 has lost all its decimals by now and would end as `1.`.
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    // `stoi` accepts the plus sign and the leading zero, so `+03` reads as 3.
    return mantissa + "e" + std::to_string(std::stoi(s.substr(e + 1)));
  };
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t v = rng() >> (12 + rng() % 52);  // below 2^52, exact as a double
    // 12345 becomes 12500, a tie at one decimal. The step adds at most 500, so the value stays
    // below 2^53 and is still exact as a double.
    if (i % 4 == 0) v = v / 1000 * 1000 + 500;  // ties at several positions
    // One digit before the point and `digits - 1` after it show the whole value, so printf has
    // nothing to round.
    int digits = int(std::to_string(v).size());
    EXPECT_EQ(str(kelp::format("{:e}", v)), from_printf(v, digits - 1, true)) << v;
    // Values here have at most 16 digits, so precisions 16 and 20 go past the last one and must be
    // filled with zeros.
    for (int p : {0, 1, 2, 3, 5, 8, 12, 16, 20}) {
      FormattingOptions o(flags::DEFAULT | flags::PRECISION, 0, std::uint16_t(p));
      EXPECT_EQ((render<kelp::fmt::LowerExp<std::uint64_t>>(v, o)), from_printf(v, p, false)) << v << " .p=" << p;
    }
  }
}

TEST(IntFormat, Display128MatchesRepeatedDivision) {
  // Around 10^16 and 10^32 the value splits into groups of 16 digits.
  std::vector<u128> values = interesting_values<u128>(100000);
  u128 p = 1;
  // 10^38 is the largest power of ten that fits. In that last round `p * 9`, and then the step to
  // the next power, wrap round; this is defined for unsigned values, and the wrapped product is
  // just one more input.
  for (int k = 0; k <= 38; ++k, p *= 10) {
    for (u128 d : {p - 1, p, p + 1, p * 2 - 1, p * 9}) values.push_back(d);
  }
  for (u128 v : values) {
    ASSERT_EQ(str(kelp::format("{}", v)), int_ref::radix(v, 10));
    // Values from 2^127 up turn negative here, so the same list covers both signs.
    i128 s = i128(v);
    std::string want = (s < 0 ? "-" : "") + int_ref::radix(kelp::num::unsigned_abs(s), 10);
    ASSERT_EQ(str(kelp::format("{}", s)), want);
  }
}

TEST(IntFormat, Pointer) {
  // The addresses are made up and only printed, never dereferenced.
  auto* a = reinterpret_cast<const void*>(std::uintptr_t{0x1000});
  auto* ip = reinterpret_cast<int*>(std::uintptr_t{0xdeadbeef});
  const char* cp = reinterpret_cast<const char*>(std::uintptr_t{0xabc});
  // The expected texts assume 64-bit pointers. `#` without a width pads with zeros to 18 columns,
  // `0x` and 16 digits; an explicit width takes its place, so `{:#20p}` has 18 digits and `{:#4p}`
  // adds no zeros.
  check({
      {str(kelp::format("{:p}", a)), "0x1000"},
      {str(kelp::format("{:#p}", a)), "0x0000000000001000"},
      {str(kelp::format("{:#20p}", a)), "0x000000000000001000"},
      {str(kelp::format("{:#4p}", a)), "0x1000"},
      {str(kelp::format("{:>10p}", a)), "    0x1000"},
      {str(kelp::format("{:<10p}|", a)), "0x1000    |"},
      {str(kelp::format("{:+p}", a)), "+0x1000"},
      {str(kelp::format("{:010p}", a)), "0x00001000"},
      {str(kelp::format("{:p}", static_cast<const void*>(nullptr))), "0x0"},
      {str(kelp::format("{:p}", ip)), "0xdeadbeef"},
      {str(kelp::format("{:p}", cp)), "0xabc"},
      {str(kelp::format("{:p}", reinterpret_cast<void*>(~std::uintptr_t{0}))), "0xffffffffffffffff"},
  });
  // The options are put back whatever happened in between.
  for (std::uint32_t extra : {0u, flags::ALTERNATE, flags::ALTERNATE | flags::WIDTH}) {
    // The width is non-zero only together with its flag, so the loop covers plain, `#` alone, and
    // `#` with an explicit width.
    FormattingOptions o(flags::DEFAULT | extra, extra & flags::WIDTH ? 20 : 0, 0);
    StdSink sink;
    kelp::fmt::Formatter f(sink, o);
    EXPECT_TRUE(kelp::fmt::pointer_fmt_inner(0x1000, f).is_ok());
    EXPECT_EQ(f.options(), o);
  }
}

// The digit helpers write at the end of the buffer they are given.
TEST(IntFormat, FormatInto) {
  // Exactly the longest result: a minus sign and the 39 digits of the smallest 128-bit value.
  char buf[40];
  struct Case {
    kelp::Str got;
    std::string_view want;
  };
  // The text must finish at the end of the buffer, so its start depends on its length and callers
  // have to use the returned view.
  auto ends_at_40 = [&](kelp::Str s) { return s.data() + s.len() == buf + 40; };
  {
    kelp::Str s = kelp::num::format_into(std::int32_t{-5}, buf);
    EXPECT_EQ(s.as_string_view(), "-5");
    EXPECT_TRUE(ends_at_40(s));
  }
  // The returned views point into these buffers and are compared only after all calls are done, so
  // sharing one would overwrite earlier results.
  char b2[40], b3[40], b4[40], b5[40], b6[40], b7[40], b8[40], b9[40], b10[40], b11[40], b12[40];
  const Case cases[] = {
      {kelp::num::format_into(std::uint8_t{255}, buf), "255"},
      {kelp::num::format_into(std::int8_t{-128}, b2), "-128"},
      {kelp::num::format_into(std::uint16_t{0}, b3), "0"},
      {kelp::num::format_into(std::int16_t{-32768}, b4), "-32768"},
      {kelp::num::format_into(std::uint32_t{4294967295u}, b5), "4294967295"},
      {kelp::num::format_into(std::numeric_limits<std::int64_t>::min(), b6), "-9223372036854775808"},
      {kelp::num::format_into(std::numeric_limits<std::uint64_t>::max(), b7), "18446744073709551615"},
      {kelp::num::format_into(std::numeric_limits<u128>::max(), b8), "340282366920938463463374607431768211455"},
      {kelp::num::format_into(std::numeric_limits<i128>::min(), b9), "-170141183460469231731687303715884105728"},
      {kelp::num::format_into(-7LL, b10), "-7"},
      {kelp::num::format_into(7ULL, b11), "7"},
      {kelp::num::format_into(std::size_t{1234567}, b12), "1234567"},
  };
  // Has to list the buffers in the same order as the rows above.
  char* bufs[] = {buf, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].got.as_string_view(), cases[i].want);
    EXPECT_EQ(cases[i].got.data() + cases[i].got.len(), bufs[i] + 40) << cases[i].want;
  }
}

TEST(IntFormat, FmtDigitsAtEnd) {
  std::uint8_t b[64];
  // `len` is the number of bytes offered, and the digits must end at `b + len`. All calls share
  // `b`, so each text is compared before the next call overwrites it.
  auto check_at_end = [&](kelp::Str got, std::size_t len, std::string_view want) {
    EXPECT_EQ(got.as_string_view(), want);
    EXPECT_EQ(got.data() + got.len(), reinterpret_cast<char*>(b) + len) << want;
  };
  // Each buffer holds exactly the widest value of its type.
  check_at_end(kelp::num::_fmt(std::uint8_t{200}, b, 3), 3, "200");
  check_at_end(kelp::num::_fmt(std::uint16_t{65535}, b, 5), 5, "65535");
  check_at_end(kelp::num::_fmt(std::uint32_t{4294967295u}, b, 10), 10, "4294967295");
  check_at_end(kelp::num::_fmt(std::numeric_limits<std::uint64_t>::max(), b, 20), 20, "18446744073709551615");
  check_at_end(kelp::num::_fmt(std::numeric_limits<u128>::max(), b, 39), 39, "340282366920938463463374607431768211455");
  // Zero still gives one digit, and a buffer longer than needed leaves the text at its far end.
  check_at_end(kelp::num::_fmt(0ULL, b, 64), 64, "0");
  check_at_end(kelp::num::_fmt(std::uint64_t{1000}, b, 20), 20, "1000");
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    // The random shift spreads the values over all lengths; without it nearly all would have 19 or
    // 20 digits.
    std::uint64_t v = rng() >> (rng() % 64);
    char want[24];
    auto r = std::to_chars(want, want + sizeof want, v);
    // `to_chars` adds no NUL, so the view is bounded by the returned pointer.
    ASSERT_EQ(kelp::num::_fmt(v, b, 20).as_string_view(), std::string_view(want, r.ptr)) << v;
    // Takes the upper half, which is zero whenever `v` was shifted by 32 or more.
    auto v32 = static_cast<std::uint32_t>(v >> 32);
    r = std::to_chars(want, want + sizeof want, v32);
    ASSERT_EQ(kelp::num::_fmt(v32, b, 10).as_string_view(), std::string_view(want, r.ptr)) << v32;
  }
}

// A sink that fails makes the rendering fail, and the options come back.
TEST(IntFormat, SinkFailureIsReturned) {
  // Refuses the very first write, so any rendering that reaches the sink has to report the error.
  struct Failing final : kelp::fmt::Write {
    Result write_str(kelp::Str) override { return kelp::fmt::Error{}; }
  } sink;
  // Covers unpadded, padded and zero-padded output. With four decimals -12 is `-1.2000e1`, 9
  // characters, so a width of 12 really pads.
  const FormattingOptions cases[] = {
      FormattingOptions(),
      FormattingOptions(flags::DEFAULT | flags::WIDTH | flags::PRECISION, 12, 4),
      FormattingOptions(flags::DEFAULT | flags::WIDTH | flags::PRECISION | flags::SIGN_AWARE_ZERO_PAD, 12, 4),
  };
  for (const FormattingOptions& o : cases) {
    int v = -12;
    kelp::fmt::Formatter f(sink, o);
    EXPECT_TRUE(kelp::fmt::Display<int>::fmt(v, f).is_err());
    // A second formatter starts from `o` afresh, so nothing the failed call left behind can reach
    // this check.
    kelp::fmt::Formatter g(sink, o);
    EXPECT_TRUE(kelp::fmt::LowerExp<int>::fmt(v, g).is_err());
    EXPECT_EQ(g.options(), o);
  }
}

}  // namespace
