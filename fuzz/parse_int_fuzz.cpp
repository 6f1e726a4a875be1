// Integer parsing against std::from_chars on the same text.
//
// Input: [type][radix][text...]. Types up to 64 bits are compared with
// std::from_chars where both grammars say the same: from_chars takes no
// '+' and reads a prefix, so a '+' is stripped first and a text it stops
// short of is an invalid digit for us. 128-bit values have no from_chars
// under strict C++20: a value we accept must print back as the text does
// (without sign, '+' and leading zeros), and an all-digit text we reject
// must be an overflow.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kelp/kelp.hpp>

namespace {

using kelp::num::IntErrorKind;

[[noreturn]] void mismatch(std::string_view text, unsigned radix, const char* what) {
  std::fprintf(stderr, "text '%.*s' radix %u: %s\n", static_cast<int>(text.size()), text.data(), radix, what);
  std::abort();
}

template <class T>
void against_from_chars(std::string_view text, unsigned radix) {
  const auto ours = kelp::num::from_str_radix<T>(text, radix);
  // The outcome from_chars implies, in our terms.
  std::string_view digits = text;
  bool plus = false;
  if (!digits.empty() && digits[0] == '+' && digits.size() > 1) {
    digits.remove_prefix(1);
    plus = true;
  }
  if (text.empty()) {
    if (ours.is_ok() || ours.error().kind() != IntErrorKind::Empty) mismatch(text, radix, "empty");
    return;
  }
  const bool negative = digits[0] == '-';
  T peer{};
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), peer, static_cast<int>(radix));
  const bool sign_then_sign = (plus && negative) || (negative && digits.size() > 1 && (digits[1] == '-' || digits[1] == '+'));
  const bool unsigned_minus = negative && !kelp::num::is_signed_v<T>;
  if (text == "+" || text == "-" || sign_then_sign || unsigned_minus) {
    if (ours.is_ok() || ours.error().kind() != IntErrorKind::InvalidDigit) mismatch(text, radix, "sign");
    return;
  }
  if (ec == std::errc::result_out_of_range) {
    const IntErrorKind want = negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow;
    if (ours.is_ok() || ours.error().kind() != want) mismatch(text, radix, "overflow");
  } else if (ec != std::errc() || ptr != digits.data() + digits.size()) {
    if (ours.is_ok() || ours.error().kind() != IntErrorKind::InvalidDigit) mismatch(text, radix, "invalid digit");
  } else if (ours.is_err() || *ours != peer) {
    mismatch(text, radix, "value");
  }
}

std::string lower_digits(kelp::num::u128 v, unsigned radix) {
  std::string s;
  do {
    s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[static_cast<unsigned>(v % radix)]);
    v /= radix;
  } while (v != 0);
  return s;
}

template <class T>
void wide(std::string_view text, unsigned radix) {
  const auto ours = kelp::num::from_str_radix<T>(text, radix);
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || (body[0] == '-' && kelp::num::is_signed_v<T>))) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  bool all_digits = !body.empty();
  std::string normal;
  for (char c : body) {
    const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const char* at = std::char_traits<char>::find("0123456789abcdefghijklmnopqrstuvwxyz", radix, l);
    if (at == nullptr) all_digits = false;
    normal += l;
  }
  while (normal.size() > 1 && normal[0] == '0') normal.erase(0, 1);
  if (ours.is_ok()) {
    if (!all_digits) mismatch(text, radix, "accepted a non-number");
    const T v = *ours;
    if (lower_digits(kelp::num::unsigned_abs(v), radix) != normal) mismatch(text, radix, "128-bit value");
    if ((v < 0) != (negative && normal != "0")) mismatch(text, radix, "128-bit sign");
  } else if (all_digits) {
    const IntErrorKind want = negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow;
    if (ours.error().kind() != want) mismatch(text, radix, "128-bit overflow");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr unsigned radices[] = {10, 10, 10, 10, 16, 16, 2, 8, 36, 3, 7, 12, 20, 35, 5, 9};
  const unsigned type = data[0] % 10;
  const unsigned radix = (data[1] & 0x80) ? 2 + data[1] % 35 : radices[data[1] % 16];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (type) {
    case 0: against_from_chars<std::int8_t>(text, radix); break;
    case 1: against_from_chars<std::uint8_t>(text, radix); break;
    case 2: against_from_chars<std::int16_t>(text, radix); break;
    case 3: against_from_chars<std::uint16_t>(text, radix); break;
    case 4: against_from_chars<std::int32_t>(text, radix); break;
    case 5: against_from_chars<std::uint32_t>(text, radix); break;
    case 6: against_from_chars<std::int64_t>(text, radix); break;
    case 7: against_from_chars<std::uint64_t>(text, radix); break;
    case 8: wide<kelp::num::i128>(text, radix); break;
    default: wide<kelp::num::u128>(text, radix); break;
  }
  return 0;
}
