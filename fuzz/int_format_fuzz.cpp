// Integer rendering against snprintf and the repeated-division reference.
//
// Input: [type][kind][flag bits][fill][width lo][width hi][precision][value
// bytes...]. The options go through a Formatter directly, so every
// combination the template bytes can carry is reachable; a second pass uses
// format strings whose printf equivalents are exact.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <kelp/kelp.hpp>

#include "core/num/int_reference.hpp"

namespace {

using kelp::fmt::FormattingOptions;
namespace flags = kelp::fmt::flags;

// Collects the rendered text in memory, joining the pieces in call order, so the comparison does
// not depend on how many writes a renderer uses.
struct StdSink final : kelp::fmt::Write {
  std::string out;
  kelp::fmt::Result write_str(kelp::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

// Formats into a fixed buffer, which cuts text off after 255 characters. Every use here stays far
// below that: 64-bit octal needs 22 digits and the widest field is 21.
std::string c(const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

// Aborting is what makes the fuzzer keep the input as a crash.
[[noreturn]] void mismatch(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s: got '%s', want '%s'\n", what, got.c_str(), want.c_str());
  std::abort();
}

void expect(const char* what, const std::string& got, const std::string& want) {
  if (got != want) mismatch(what, got, want);
}

// KINDS is the number of kinds and serves as the modulus for the input byte. It has to stay last,
// and reordering the others changes what a saved input tests.
enum Kind { DISPLAY, DEBUG, DEBUG_LOWER, DEBUG_UPPER, LOWER_HEX, UPPER_HEX, OCTAL, BINARY, LOWER_EXP, UPPER_EXP, KINDS };

// The digits printf gives for up to 64 bits, the reference beyond.
template <class T>
std::string peer_digits(T v, unsigned base, bool upper) {
  if constexpr (kelp::num::bits_v<T> == 128) {
    // Decimal takes the magnitude because the caller adds the sign separately; the other bases
    // show the value's bits.
    return int_ref::radix(base == 10 ? kelp::num::unsigned_abs(v) : kelp::num::to_unsigned_bits(v), base, upper);
  } else {
    auto bits = static_cast<std::uintmax_t>(kelp::num::to_unsigned_bits(v));
    switch (base) {
      case 10: return c("%ju", static_cast<std::uintmax_t>(kelp::num::unsigned_abs(v)));
      case 16: return c(upper ? "%jX" : "%jx", bits);
      case 8: return c("%jo", bits);
      // Base 2 has no standard printf conversion in C++20, so it uses the reference at every
      // width.
      default: return int_ref::radix(bits, 2);
    }
  }
}

// Renders v once through the formatter and once through the reference, then compares the two. The
// debug hex flags are set only on the formatter; on the expected side the kind alone picks the
// digits.
template <class T>
void check_options(T v, Kind kind, FormattingOptions o) {
  using namespace kelp::fmt;
  StdSink sink;
  Formatter f(sink, o);
  RenderFn fn = nullptr;
  FormattingOptions effective = o;
  switch (kind) {
    case DISPLAY: fn = Display<T>::erased; break;
    case DEBUG: fn = Debug<T>::erased; break;
    case DEBUG_LOWER:
      fn = Debug<T>::erased;
      f.options_mut().set_flag(flags::DEBUG_LOWER_HEX, true);
      break;
    case DEBUG_UPPER:
      fn = Debug<T>::erased;
      f.options_mut().set_flag(flags::DEBUG_UPPER_HEX, true);
      break;
    case LOWER_HEX: fn = LowerHex<T>::erased; break;
    case UPPER_HEX: fn = UpperHex<T>::erased; break;
    case OCTAL: fn = Octal<T>::erased; break;
    case BINARY: fn = Binary<T>::erased; break;
    case LOWER_EXP: fn = LowerExp<T>::erased; break;
    case UPPER_EXP: fn = UpperExp<T>::erased; break;
    case KINDS: return;
  }
  // Taken after the switch so that it includes a debug hex flag set there. A renderer may change
  // the options while it works but must put them back.
  const FormattingOptions before = f.options();
  if (fn(&v, f).is_err()) std::abort();
  if (!(f.options() == before)) mismatch("options not restored", "", "");

  bool negative = false;
  if constexpr (kelp::num::is_signed_v<T>) negative = v < 0;
  std::string want;
  switch (kind) {
    case DISPLAY:
    case DEBUG:
      want = int_ref::pad_number(effective, int_ref::sign_of(effective, negative), "", peer_digits(v, 10, false));
      break;
    case DEBUG_LOWER:
    case LOWER_HEX:
      // The sign is asked for as if v were not negative: the digits already carry the two's
      // complement bits, so a minus would count the sign twice.
      want = int_ref::pad_number(effective, int_ref::sign_of(effective, false), "0x", peer_digits(v, 16, false));
      break;
    case DEBUG_UPPER:
    case UPPER_HEX:
      want = int_ref::pad_number(effective, int_ref::sign_of(effective, false), "0x", peer_digits(v, 16, true));
      break;
    case OCTAL:
      want = int_ref::pad_number(effective, int_ref::sign_of(effective, false), "0o", peer_digits(v, 8, false));
      break;
    case BINARY:
      want = int_ref::pad_number(effective, int_ref::sign_of(effective, false), "0b", peer_digits(v, 2, false));
      break;
    case LOWER_EXP:
    case UPPER_EXP: {
      // Kept optional because an absent precision is not the same request as a precision of 0.
      std::optional<unsigned> p;
      if (auto q = o.get_precision(); q.is_some()) p = *q;
      // Cleared on the expected side only. The formatter still has the flag, so exponent output
      // must be the same with and without it.
      effective.set_flag(flags::ALTERNATE, false);
      want = int_ref::pad_number(effective, int_ref::sign_of(effective, negative), "",
                                 int_ref::exp(kelp::num::unsigned_abs(v), p, kind == UPPER_EXP));
      break;
    }
    case KINDS: break;
  }
  expect("options", sink.out, want);
}

// Copies the text, so the result outlives the temporary String passed in.
std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }

// Format strings with an exact printf counterpart (up to 64 bits).
template <class T>
void check_printf_forms(T v) {
  if constexpr (kelp::num::bits_v<T> <= 64) {
    using U = kelp::num::make_unsigned_t<T>;
    // Casting through U first keeps the type's width: int8_t -1 becomes 0xff, where a direct cast
    // would sign-extend to sixteen f digits.
    auto bits = static_cast<std::uintmax_t>(static_cast<U>(v));
    if constexpr (kelp::num::is_signed_v<T>) {
      auto s = static_cast<std::intmax_t>(v);
      expect("{}", str(kelp::format("{}", v)), c("%jd", s));
      // The width counts the sign, so 42 gives "+00000042".
      expect("{:+09}", str(kelp::format("{:+09}", v)), c("%+09jd", s));
      expect("{:<7}", str(kelp::format("{:<7}", v)), c("%-7jd", s));
      // A 64-bit decimal takes at most 20 characters with its sign, so width 21 pads every value.
      expect("{:21}", str(kelp::format("{:21}", v)), c("%21jd", s));
    } else {
      auto u = static_cast<std::uintmax_t>(v);
      expect("{}", str(kelp::format("{}", v)), c("%ju", u));
      expect("{:09}", str(kelp::format("{:09}", v)), c("%09ju", u));
      expect("{:<7}", str(kelp::format("{:<7}", v)), c("%-7ju", u));
      expect("{:21}", str(kelp::format("{:21}", v)), c("%21ju", u));
    }
    expect("{:x}", str(kelp::format("{:x}", v)), c("%jx", bits));
    expect("{:>18X}", str(kelp::format("{:>18X}", v)), c("%18jX", bits));
    expect("{:o}", str(kelp::format("{:o}", v)), c("%jo", bits));
    // The prefix is added by hand because printf's "%#jx" leaves it out for zero, where "0x0" is
    // expected.
    expect("{:#x}", str(kelp::format("{:#x}", v)), "0x" + c("%jx", bits));
  } else {
    // The unsigned magnitude also covers the i128 minimum, whose 2^127 does not fit in i128.
    expect("{}", str(kelp::format("{}", v)),
           (v < 0 ? "-" : "") + int_ref::radix(kelp::num::unsigned_abs(v), 10));
    expect("{:x}", str(kelp::format("{:x}", v)), int_ref::radix(kelp::num::to_unsigned_bits(v), 16));
  }
}

template <class T>
void run(const std::uint8_t* data, std::size_t size, Kind kind, FormattingOptions o) {
  using U = kelp::num::make_unsigned_t<T>;
  U bits = 0;
  // Missing bytes stay zero and surplus bytes are ignored, so any length gives a value, and an
  // empty rest gives 0.
  std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  T v = static_cast<T>(bits);
  check_options(v, kind, o);
  check_printf_forms(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The header takes seven bytes; an input of exactly seven tests the value 0.
  if (size < 7) return 0;
  const unsigned type = data[0] % 10;
  const auto kind = static_cast<Kind>(data[1] % KINDS);
  const std::uint8_t bits = data[2];
  // The fills include '0', '-' and '+', which look like parts of a number, and characters of two
  // and four UTF-8 bytes, which tell padding by characters from padding by bytes.
  static constexpr char32_t fills[] = {U' ', U'*', U'0', U'\u00e9', U'\U0001F600', U'-', U'+', U'_'};
  std::uint32_t fl = static_cast<std::uint32_t>(fills[data[3] % 8]);
  if (bits & 0x01) fl |= flags::SIGN_PLUS;
  if (bits & 0x02) fl |= flags::ALTERNATE;
  if (bits & 0x04) fl |= flags::SIGN_AWARE_ZERO_PAD;
  if (bits & 0x08) fl |= flags::WIDTH;
  if (bits & 0x10) fl |= flags::PRECISION;
  if (bits & 0x80) fl |= flags::SIGN_MINUS;
  // Bits 5 and 6 hold the alignment, so 0x60 gives 3.
  fl |= static_cast<std::uint32_t>((bits >> 5) & 3) << flags::ALIGN_SHIFT;
  // The shift binds before the or: bytes 0xff 0xff make 65535, and the remainder gives width 135.
  // Widths stay within 0 to 299.
  auto width = static_cast<std::uint16_t>((data[4] | data[5] << 8) % 300);
  auto precision = static_cast<std::uint16_t>(data[6] % 90);
  // A number whose flag is off is passed as 0, so the options never hold a width or precision that
  // is not in force.
  FormattingOptions o(fl, (fl & flags::WIDTH) ? width : 0, (fl & flags::PRECISION) ? precision : 0);
  data += 7;
  size -= 7;
  switch (type) {
    case 0: run<std::int8_t>(data, size, kind, o); break;
    case 1: run<std::uint8_t>(data, size, kind, o); break;
    case 2: run<std::int16_t>(data, size, kind, o); break;
    case 3: run<std::uint16_t>(data, size, kind, o); break;
    case 4: run<std::int32_t>(data, size, kind, o); break;
    case 5: run<std::uint32_t>(data, size, kind, o); break;
    case 6: run<std::int64_t>(data, size, kind, o); break;
    case 7: run<std::uint64_t>(data, size, kind, o); break;
    case 8: run<kelp::num::i128>(data, size, kind, o); break;
    default: run<kelp::num::u128>(data, size, kind, o); break;
  }
  return 0;
}
