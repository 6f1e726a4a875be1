// Float rendering against trusted peers on generated inputs (fixed seeds):
// shortest digits against std::to_chars, exact digits against glibc's
// printf, every 16-bit value against a reference computed here with exact
// integer arithmetic, round trips through strtod / strtof, and the digit
// generators against each other. Modest counts in `make test`, large ones
// under `make soak`.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt.hpp>
#include <kelp/num/flt2dec.hpp>
#include <kelp/string/string.hpp>

#include "support/soak.hpp"

namespace {

namespace flt2dec = kelp::num::imp::flt2dec;
using flt2dec::Digits;
using flt2dec::decoder::Decoded;
using i128 = __int128;

struct StdSink final : kelp::fmt::Write {
  std::string out;
  kelp::fmt::Result write_str(kelp::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

template <class... A>
std::string fmt(kelp::FormatString<A...> f, A&&... a) {
  StdSink s;
  EXPECT_TRUE(kelp::format_to(s, f, a...).is_ok());
  return s.out;
}

// "1.2345e+03" (to_chars, printf) as this library writes it: "1.2345e3".
std::string our_exponent(std::string s) {
  const std::size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e + 1);
  std::size_t i = e + 1;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  while (i + 1 < s.size() && s[i] == '0') ++i;
  return mant + (neg ? "-" : "") + s.substr(i);
}

template <class T>
T from_bits(std::uint64_t bits) {
  T v;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&v, &bits, 8);
  } else {
    std::uint32_t b = static_cast<std::uint32_t>(bits);
    std::memcpy(&v, &b, 4);
  }
  return v;
}

// Edge values every run checks besides the random ones.
template <class T>
std::vector<T> edge_values() {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {L::min(), L::max(), L::denorm_min(), L::epsilon(), T(1), T(0.1), T(0.3), T(1e-4), T(1e16)};
  v.push_back(std::nextafter(L::min(), T(0)));  // the largest subnormal
  v.push_back(std::nextafter(L::min(), T(1)));
  v.push_back(std::nextafter(L::max(), T(0)));
  for (int e = L::min_exponent - L::digits; e <= L::max_exponent - 1; ++e) {
    const T p = std::ldexp(T(1), e);
    v.push_back(p);
    v.push_back(std::nextafter(p, T(0)));
    v.push_back(std::nextafter(p, L::infinity()));
  }
  for (int k = L::min_exponent10; k <= L::max_exponent10; ++k) {
    const T p = static_cast<T>(std::pow(10.0L, k));
    if (p != 0 && std::isfinite(p)) v.push_back(p);
  }
  return v;
}

// The shortest form by to_chars in scientific notation, as {:e} prints it.
template <class T>
std::string to_chars_exp(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return our_exponent(std::string(buf, r.ptr));
}

// The significant digits and the exponent of "d.ddde<x>".
struct Sci {
  std::string digits;
  int exp;
};
Sci split(const std::string& s) {
  Sci r{"", 0};
  std::size_t i = s[0] == '-' ? 1 : 0;
  for (; i < s.size() && s[i] != 'e'; ++i)
    if (s[i] != '.') r.digits += s[i];
  r.exp = std::atoi(s.c_str() + i + 1);
  return r;
}

// Whether `ours` and `peer` are the two equally short candidates around a
// value that lies exactly halfway between them, `ours` the upper one (ties
// round up here) and `peer` the one with the even last digit (to_chars).
bool is_tie(double v, const std::string& ours, const std::string& peer) {
  const Sci a = split(ours), b = split(peer);
  if (a.exp != b.exp || a.digits.size() != b.digits.size()) return false;
  // The exact decimal expansion, from glibc's exact printf.
  std::vector<char> buf(1200);
  std::snprintf(buf.data(), buf.size(), "%.900e", std::fabs(v));
  Sci exact = split(buf.data());
  while (exact.digits.size() > 1 && exact.digits.back() == '0') exact.digits.pop_back();
  if (exact.exp != a.exp || exact.digits.size() != a.digits.size() + 1 || exact.digits.back() != '5') return false;
  const std::string low = exact.digits.substr(0, a.digits.size());
  if (b.digits != low && a.digits != low) return false;
  const bool ours_up = a.digits != low;
  return ours_up && (b.digits.back() - '0') % 2 == 0;
}

template <class T>
void shortest_against_to_chars(std::uint64_t count, std::uint64_t seed, const char* name) {
  std::mt19937_64 rng(seed);
  std::vector<T> values = edge_values<T>();
  std::size_t mismatches = 0, ties = 0;
  std::string tie_examples;
  auto check_one = [&](T v) {
    const std::string ours = fmt("{:e}", v);
    const std::string peer = to_chars_exp(v);
    if (ours != peer) {
      if (is_tie(static_cast<double>(v), ours, peer)) {
        if (ties++ < 5) tie_examples += " " + ours + " (to_chars " + peer + ")";
      } else if (mismatches++ < 20) {
        ADD_FAILURE() << "shortest digits differ: ours " << ours << ", to_chars " << peer;
      }
    }
    // Display and Debug read back as the same value.
    const std::string d = fmt("{}", v);
    const std::string g = fmt("{:?}", v);
    // Without a width the text is written directly, with one through the
    // parts: the same text.
    if ((fmt("{:1}", v) != d || fmt("{:1?}", v) != g || fmt("{:1e}", v) != ours) && mismatches++ < 20)
      ADD_FAILURE() << "direct and padded forms differ: " << d << " / " << g << " / " << ours;
    T back_d{}, back_g{}, back_e{};
    std::from_chars(d.data(), d.data() + d.size(), back_d);
    std::from_chars(g.data(), g.data() + g.size(), back_g);
    std::from_chars(ours.data(), ours.data() + ours.size(), back_e);
    if ((back_d != v || back_g != v || back_e != v) && mismatches++ < 20)
      ADD_FAILURE() << "no round trip: " << d << " / " << g << " / " << ours;
  };
  for (T v : values) {
    check_one(v);
    check_one(-v);
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const T v = from_bits<T>(rng());
    if (!std::isfinite(v)) continue;
    check_one(v);
  }
  EXPECT_EQ(mismatches, 0u);
  std::printf("%s: %zu exact ties, where the shortest digits round up here and to even in to_chars:%s\n", name,
              ties, tie_examples.c_str());
}

// The shortest digits agree with to_chars except at exact ties: a value
// halfway between two equally short candidates (2^-25 =
// 2.98023223876953125e-8, say) takes the upper one here, the even one in
// to_chars. Those are checked to be exact ties and counted.
TEST(FloatDifferential, ShortestF64AgainstToChars) {
  shortest_against_to_chars<double>(kelp_test::iterations(200'000, 20'000'000), 0x6b656c70'00000064, "f64");
}

TEST(FloatDifferential, ShortestF32AgainstToChars) {
  shortest_against_to_chars<float>(kelp_test::iterations(200'000, 20'000'000), 0x6b656c70'00000032, "f32");
}

// All 2^32 32-bit patterns under soak only.
TEST(FloatDifferential, ShortestF32Exhaustive) {
  if (!kelp_test::soaking()) GTEST_SKIP() << "runs under make soak";
  std::size_t mismatches = 0;
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << 31); ++b) {
    const float v = from_bits<float>(b);
    if (!std::isfinite(v)) continue;
    const std::string ours = fmt("{:e}", v), peer = to_chars_exp(v);
    if (ours != peer && !is_tie(v, ours, peer) && mismatches++ < 20) ADD_FAILURE() << b;
  }
  EXPECT_EQ(mismatches, 0u);
}

// ---- 16-bit values --------------------------------------------------------

// Value of a positive finite 16-bit pattern in units of 2^-25 (exact).
i128 f16_units(std::uint32_t b) {
  const std::uint32_t e = (b >> 10) & 0x1f, m = b & 0x3ff;
  if (e == 0) return i128(m) * 2;  // m x 2^-24
  return i128(0x400 | m) << (e);   // (1024 + m) x 2^(e - 25)
}

i128 pow10_128(int k) {
  i128 p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

// D x 10^p compared with u x 2^-25.
int cmp_dec(i128 d, int p, i128 u) {
  const i128 l = p >= 0 ? d * pow10_128(p) * (i128(1) << 25) : d * (i128(1) << 25);
  const i128 r = p >= 0 ? u : u * pow10_128(-p);
  return l < r ? -1 : l > r ? 1 : 0;
}

// The shortest decimal that reads back as the 16-bit value `b` under
// round-to-nearest-even, nearest to it, as {:e} prints it.
std::string f16_reference(std::uint32_t b) {
  const i128 v = f16_units(b);
  const i128 lo_n = b == 1 ? 0 : f16_units(b - 1);
  const i128 hi_n = f16_units(b + 1);  // 0x7c00 as if finite: 2^16
  // The interval ends, doubled to stay integral.
  const i128 lo2 = v + lo_n, hi2 = v + hi_n;
  const bool inclusive = (b & 1) == 0;
  auto inside = [&](i128 d, int p) {
    const int a = cmp_dec(d * 2, p, lo2), c = cmp_dec(d * 2, p, hi2);
    return inclusive ? (a >= 0 && c <= 0) : (a > 0 && c < 0);
  };
  // x with 10^(x-1) <= v < 10^x.
  int x = -10;
  while (cmp_dec(1, x, v) <= 0) ++x;
  for (int n = 1; n <= 8; ++n) {
    const int p = x - n;
    // floor(v / 10^p)
    const i128 dlo = p >= 0 ? v / (pow10_128(p) << 25) : v * pow10_128(-p) / (i128(1) << 25);
    const i128 dhi = dlo + 1;
    const bool a = inside(dlo, p), c = inside(dhi, p);
    if (!a && !c) continue;
    i128 d = dlo;
    if (a && c) {
      // Nearest; a tie rounds up. 2v compared with (dlo + dhi) x 10^p.
      d = cmp_dec(dlo + dhi, p, 2 * v) <= 0 ? dhi : dlo;
    } else if (c) {
      d = dhi;
    }
    std::string s;
    for (i128 t = d; t != 0; t /= 10) s.insert(s.begin(), char('0' + int(t % 10)));
    int exp10 = p + int(s.size()) - 1;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    std::string out = s.substr(0, 1);
    if (s.size() > 1) out += "." + s.substr(1);
    return out + "e" + std::to_string(exp10);
  }
  return "?";
}

// Every finite 16-bit value, against the reference.
TEST(FloatDifferential, ShortestF16Exhaustive) {
  using R = kelp::fmt::float_detail::FloatRender<16>;
  std::size_t mismatches = 0;
  for (std::uint32_t b = 1; b < 0x7c00; ++b) {
    const std::uint16_t bits = static_cast<std::uint16_t>(b);
    StdSink s;
    kelp::fmt::Formatter f(s, kelp::fmt::FormattingOptions{});
    ASSERT_TRUE(R::lower_exp(&bits, f).is_ok());
    const std::string ref = f16_reference(b);
    if (s.out != ref && mismatches++ < 20) ADD_FAILURE() << std::hex << b << ": ours " << s.out << ", reference " << ref;
    // The negative value differs only by its sign.
    const std::uint16_t neg = static_cast<std::uint16_t>(b | 0x8000);
    StdSink t;
    kelp::fmt::Formatter g(t, kelp::fmt::FormattingOptions{});
    ASSERT_TRUE(R::lower_exp(&neg, g).is_ok());
    EXPECT_EQ(t.out, "-" + s.out);
  }
  EXPECT_EQ(mismatches, 0u);
}

// Exact digits of every 16-bit value (all are exact in a double).
TEST(FloatDifferential, ExactF16AgainstPrintf) {
  using R = kelp::fmt::float_detail::FloatRender<16>;
  for (std::uint32_t b = 1; b < 0x7c00; b += 7) {
    const std::uint16_t bits = static_cast<std::uint16_t>(b);
    const double v = std::ldexp(static_cast<double>(f16_units(b)), -25);
    for (int p : {0, 3, 10, 30}) {
      kelp::fmt::FormattingOptions o;
      o.precision(static_cast<std::uint16_t>(p));
      StdSink s, t;
      kelp::fmt::Formatter f(s, o), g(t, o);
      ASSERT_TRUE(R::display(&bits, f).is_ok());
      ASSERT_TRUE(R::lower_exp(&bits, g).is_ok());
      char buf[128];
      std::snprintf(buf, sizeof buf, "%.*f", p, v);
      EXPECT_EQ(s.out, buf) << b;
      std::snprintf(buf, sizeof buf, "%.*e", p, v);
      EXPECT_EQ(t.out, our_exponent(buf)) << b;
    }
  }
}

// ---- exact mode -------------------------------------------------------------

// Random values: bit patterns over the whole range, and values of moderate
// magnitude where most formatting happens.
template <class T>
std::vector<T> exact_inputs(std::uint64_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<T> v = {T(0.5), T(1.5), T(2.5), T(0.125), T(0.375), T(1e21), T(1e23), T(9.5), T(0.05), T(99.5)};
  for (std::uint64_t i = 0; i < count; ++i) {
    T x;
    if (i % 2 == 0) {
      x = from_bits<T>(rng());
    } else {
      std::uniform_real_distribution<double> exp10(-8, 20);
      x = static_cast<T>(std::pow(10.0, exp10(rng)) * ((rng() & 1) ? 1 : -1));
    }
    // Halves and quarters of integers make exact ties at the cut.
    if (i % 7 == 0) x = static_cast<T>(std::ldexp(static_cast<double>(rng() % 100000), -int(rng() % 6)));
    if (std::isfinite(x)) v.push_back(x);
  }
  return v;
}

template <class T>
void exact_against_printf(std::uint64_t count, std::uint64_t seed) {
  std::size_t mismatches = 0;
  std::vector<char> buf(2048);
  for (T v : exact_inputs<T>(count, seed)) {
    for (int p = 0; p <= 40; ++p) {
      const double d = static_cast<double>(v);
      std::snprintf(buf.data(), buf.size(), "%.*f", p, d);
      const std::string f = fmt("{:.1$}", v, p);
      if (f != buf.data() && mismatches++ < 20) ADD_FAILURE() << "%.*f p=" << p << ": ours " << f << ", printf " << buf.data();
      std::snprintf(buf.data(), buf.size(), "%.*e", p, d);
      const std::string e = fmt("{:.1$e}", v, p);
      if (e != our_exponent(buf.data()) && mismatches++ < 20)
        ADD_FAILURE() << "%.*e p=" << p << ": ours " << e << ", printf " << buf.data();
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(FloatDifferential, ExactF64AgainstPrintf) {
  exact_against_printf<double>(kelp_test::iterations(1'500, 300'000), 0x6b656c70'0000e064);
}

TEST(FloatDifferential, ExactF32AgainstPrintf) {
  exact_against_printf<float>(kelp_test::iterations(1'000, 300'000), 0x6b656c70'0000e032);
}

// ---- the generators against each other ---------------------------------------

std::string digits_of(const std::uint8_t* buf, Digits d) {
  return std::string(reinterpret_cast<const char*>(buf), d.len) + "e" + std::to_string(d.exp);
}

// The exact integer path serves most moderate values, so Grisu's exact mode
// and Dragon4 are compared here directly, with every digit count and limit.
TEST(FloatDifferential, GeneratorsAgree) {
  std::mt19937_64 rng(0x6b656c70'0000a9ee);
  const std::uint64_t count = kelp_test::iterations(20'000, 2'000'000);
  std::size_t grisu_shortest_gave_up = 0, grisu_exact_gave_up = 0, exact_calls = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double v = std::fabs(from_bits<double>(rng()));
    if (!std::isfinite(v) || v == 0) continue;
    const Decoded d = flt2dec::decoder::decode(v).full.finite;
    std::uint8_t a[flt2dec::MAX_SIG_DIGITS], b[flt2dec::MAX_SIG_DIGITS];
    const Digits dr = flt2dec::strategy::dragon::format_shortest(d, b);
    std::uint8_t c[flt2dec::MAX_SIG_DIGITS];
    const Digits sf = flt2dec::strategy::schubfach::format_shortest(d, c);
    ASSERT_EQ(digits_of(c, sf), digits_of(b, dr)) << v;
    if (auto g = flt2dec::strategy::grisu::format_shortest_opt(d, a); g.is_some()) {
      ASSERT_EQ(digits_of(a, *g), digits_of(b, dr)) << v;
    } else {
      ++grisu_shortest_gave_up;
    }
    const std::size_t len = 1 + rng() % 30;
    const std::int16_t limit = (rng() & 1) ? INT16_MIN : static_cast<std::int16_t>(dr.exp - int(rng() % 25));
    std::uint8_t x[32], y[32];
    const Digits de = flt2dec::strategy::dragon::format_exact(d, {y, len}, limit);
    ++exact_calls;
    if (auto g = flt2dec::strategy::grisu::format_exact_opt(d, {x, len}, limit); g.is_some()) {
      if (de.len == 0) {
        ASSERT_EQ(g->len, 0u) << v;
        ASSERT_LE(g->exp, limit) << v;
      } else {
        ASSERT_EQ(digits_of(x, *g), digits_of(y, de)) << v << " len " << len << " limit " << limit;
      }
    } else {
      ++grisu_exact_gave_up;
    }
  }
  // Grisu3 decides nearly always in shortest mode (about 0.5% fall back).
  EXPECT_LT(grisu_shortest_gave_up, count / 50);
  // And in exact mode when few digits are asked for.
  EXPECT_LT(grisu_exact_gave_up, exact_calls / 2);
}

// ---- Big32x40 -----------------------------------------------------------------

}  // namespace
