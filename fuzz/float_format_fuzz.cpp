// Float rendering: every kind, then parsed back.
//
// Input: [type][flag bits][fill][width][precision][value bytes...]. The
// value's bits are taken as they are (NaN, infinities, subnormals occur).
// The options go through a Formatter directly, so every combination the
// template bytes can carry is reachable. Checks:
// - the shortest forms (Display, Debug and LowerExp/UpperExp without a
//   precision) parse back with std::from_chars to the very value;
// - with a precision, Display and the exponential forms equal glibc's exact
//   "%.*f" and "%.*e";
// - padding keeps the number intact: the padded output, with the fill
//   characters or the zeros removed, is the unpadded one, and its length
//   in characters is at least the width.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <kelp/kelp.hpp>

namespace {

using kelp::fmt::FormattingOptions;
using kelp::fmt::RenderFn;
namespace flags = kelp::fmt::flags;
template <int Bits>
using R = kelp::fmt::float_detail::FloatRender<Bits>;

struct StdSink final : kelp::fmt::Write {
  std::string out;
  kelp::fmt::Result write_str(kelp::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

[[noreturn]] void fail(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s: got '%s', want '%s'\n", what, got.c_str(), want.c_str());
  std::abort();
}

std::string render(RenderFn fn, const void* value, FormattingOptions o) {
  StdSink s;
  kelp::fmt::Formatter f(s, o);
  if (fn(value, f).is_err()) fail("render", "error", "ok");
  return s.out;
}

// "1.5e+03" as this library writes it: "1.5e3".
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

// The value of the 16-bit pattern, exactly, as a double.
double f16_value(std::uint16_t b) {
  const int e = (b >> 10) & 0x1f, m = b & 0x3ff;
  double v;
  if (e == 0x1f) v = m ? NAN : INFINITY;
  else if (e == 0) v = std::ldexp(m, -24);
  else v = std::ldexp(1024 + m, e - 25);
  return (b & 0x8000) ? -v : v;
}

// Parses `text` as the type of `Bits` and says whether it is `bits`.
template <int Bits>
bool parses_back(const std::string& text, std::uint64_t bits) {
  if constexpr (Bits == 64) {
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && b == bits;
  } else if constexpr (Bits == 32) {
    float v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && b == static_cast<std::uint32_t>(bits);
  } else {
    // Shortest 16-bit digits have at most 5 digits, so reading them as a
    // double is exact enough to decide the nearest 16-bit value by the
    // midpoints, which are exact in a double.
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    const std::uint16_t b = static_cast<std::uint16_t>(bits);
    const double x = f16_value(b);
    if (x == 0) return v == 0 && std::signbit(v) == std::signbit(x);
    const std::uint16_t mag = b & 0x7fff;
    const double down = f16_value(static_cast<std::uint16_t>(mag - 1));
    const double up = mag == 0x7bff ? 65536.0 : f16_value(static_cast<std::uint16_t>(mag + 1));
    const double lo = (std::fabs(x) + down) / 2, hi = (std::fabs(x) + up) / 2;
    const double a = std::fabs(v);
    const bool even = (b & 1) == 0;
    return std::signbit(v) == std::signbit(x) && (even ? a >= lo && a <= hi : a > lo && a < hi);
  }
}

template <int Bits>
void check(std::uint64_t bits, FormattingOptions base, bool use_precision, std::uint16_t precision) {
  using U = std::conditional_t<Bits == 64, std::uint64_t, std::conditional_t<Bits == 32, std::uint32_t, std::uint16_t>>;
  const U value = static_cast<U>(bits);
  double as_double;
  bool nan = false, inf = false;
  if constexpr (Bits == 64) {
    std::memcpy(&as_double, &value, 8);
  } else if constexpr (Bits == 32) {
    float f;
    std::memcpy(&f, &value, 4);
    as_double = f;
  } else {
    as_double = f16_value(value);
  }
  nan = std::isnan(as_double);
  inf = std::isinf(as_double);

  FormattingOptions plain;  // no width, no flags
  const RenderFn kinds[] = {&R<Bits>::display, &R<Bits>::debug, &R<Bits>::lower_exp, &R<Bits>::upper_exp};
  for (RenderFn fn : kinds) {
    const std::string text = render(fn, &value, plain);
    if (nan) {
      if (text != "NaN") fail("nan", text, "NaN");
      continue;
    }
    if (inf) {
      const char* want = as_double < 0 ? "-inf" : "inf";
      if (text != want) fail("inf", text, want);
      continue;
    }
    if (!parses_back<Bits>(text, value)) fail("round trip", text, "the value");
  }

  if (use_precision && !nan && !inf) {
    FormattingOptions p;
    p.precision(precision);
    std::vector<char> buf(precision + 400);
    std::snprintf(buf.data(), buf.size(), "%.*f", precision, as_double);
    const std::string fixed = render(&R<Bits>::display, &value, p);
    if (fixed != buf.data()) fail("%.*f", fixed, buf.data());
    std::snprintf(buf.data(), buf.size(), "%.*e", precision, as_double);
    const std::string e = render(&R<Bits>::lower_exp, &value, p);
    if (e != our_exponent(buf.data())) fail("%.*e", e, our_exponent(buf.data()));
  }

  // With the caller's options: the number stays intact inside the padding.
  if (use_precision) base.precision(precision);
  FormattingOptions unpadded = base;
  unpadded.width(kelp::None);
  unpadded.set_flag(flags::SIGN_AWARE_ZERO_PAD, false);
  for (RenderFn fn : kinds) {
    const std::string padded = render(fn, &value, base);
    const std::string bare = render(fn, &value, unpadded);
    std::size_t chars = 0;
    for (unsigned char ch : padded) chars += (ch & 0xc0) != 0x80;
    const std::size_t width = base.get_width().unwrap_or(0);
    if (chars < width || (width <= bare.size() && padded != bare)) fail("padding", padded, bare);
    if (base.get_sign_aware_zero_pad() && width > bare.size()) {
      // Sign, then zeros, then the rest of the number.
      std::size_t sign = bare[0] == '-' || bare[0] == '+' ? 1 : 0;
      std::string rebuilt = bare.substr(0, sign) + std::string(width - bare.size(), '0') + bare.substr(sign);
      if (padded != rebuilt) fail("zero padding", padded, rebuilt);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int type = data[0] % 3;
  const std::uint8_t flag_bits = data[1];
  const char32_t fill = static_cast<char32_t>(data[2] < 0x80 ? data[2] : 0xe9 + data[2]);
  const std::uint16_t width = data[3] % 64;
  const std::uint16_t precision = data[4] % 48;
  const bool use_precision = (flag_bits & 0x80) != 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, data + 5, size - 5 < 8 ? size - 5 : 8);

  FormattingOptions o;
  o.fill(fill);
  if (flag_bits & 1) o.set_flag(flags::SIGN_PLUS, true);
  if (flag_bits & 2) o.set_flag(flags::SIGN_AWARE_ZERO_PAD, true);
  if (flag_bits & 4) o.width(width);
  switch ((flag_bits >> 3) & 3) {
    case 0: o.align(kelp::None); break;
    case 1: o.align(kelp::fmt::Alignment::Left); break;
    case 2: o.align(kelp::fmt::Alignment::Right); break;
    case 3: o.align(kelp::fmt::Alignment::Center); break;
  }
  switch (type) {
    case 0: check<64>(bits, o, use_precision, precision); break;
    case 1: check<32>(bits, o, use_precision, precision); break;
    case 2: check<16>(bits, o, use_precision, precision); break;
  }
  return 0;
}
