// Slow, obviously-correct renderings of integers to check the library
// against: digits by repeated division, the scientific form by decimal string
// arithmetic, and the number padding rules spelled out on strings. Shared by
// the unit tests and the fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <kelp/fmt/formatter.hpp>

namespace int_ref {

using u128 = unsigned __int128;
using i128 = __int128;

inline std::string radix(u128 v, unsigned base, bool upper = false) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), set[static_cast<unsigned>(v % base)]);
    v /= base;
  } while (v != 0);
  return out;
}

// Scientific form of the magnitude `m`, without sign.
inline std::string exp(u128 m, std::optional<unsigned> precision, bool upper) {
  std::string s = radix(m, 10);
  unsigned exponent = static_cast<unsigned>(s.size() - 1);
  std::string zeros;
  if (!precision) {
    while (s.size() > 1 && s.back() == '0') s.pop_back();
  } else if (*precision + 1 >= s.size()) {
    zeros.assign(*precision + 1 - s.size(), '0');
  } else {
    std::string kept = s.substr(0, *precision + 1), dropped = s.substr(*precision + 1);
    bool rest_zero = dropped.find_first_not_of('0', 1) == std::string::npos;
    bool up = dropped[0] > '5' || (dropped[0] == '5' && (!rest_zero || (kept.back() - '0') % 2 == 1));
    if (up) {
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0 && kept[i] == '9') kept[i--] = '0';
      if (i >= 0) {
        ++kept[i];
      } else {
        kept.insert(kept.begin(), '1');
        kept.pop_back();
        ++exponent;
      }
    }
    s = kept;
  }
  std::string out(1, s[0]);
  if (s.size() > 1 || !zeros.empty()) out += "." + s.substr(1) + zeros;
  out += upper ? 'E' : 'e';
  out += std::to_string(exponent);
  return out;
}

inline std::string utf8(char32_t c) {
  char buf[4];
  return std::string(buf, kelp::fmt::encode_utf8(c, buf));
}

// The number padding rules: `sign` ("", "-" or "+" already decided), then
// `prefix` (only with `#`), then `digits`, padded to the width.
inline std::string pad_number(const kelp::fmt::FormattingOptions& o, const std::string& sign,
                              const std::string& prefix, const std::string& digits) {
  std::string head = sign + (o.get_alternate() ? prefix : "");
  std::size_t len = head.size() + digits.size();
  std::size_t width = o.width_field();
  if (len >= width) return head + digits;
  std::size_t padding = width - len;
  if (o.get_sign_aware_zero_pad()) return head + std::string(padding, '0') + digits;
  std::size_t before = padding;
  auto align = o.get_align();
  if (align.is_some() && *align == kelp::fmt::Alignment::Left) before = 0;
  if (align.is_some() && *align == kelp::fmt::Alignment::Center) before = padding / 2;
  std::string fill = utf8(o.get_fill()), out;
  for (std::size_t i = 0; i < before; ++i) out += fill;
  out += head + digits;
  for (std::size_t i = before; i < padding; ++i) out += fill;
  return out;
}

inline std::string sign_of(const kelp::fmt::FormattingOptions& o, bool negative) {
  return negative ? "-" : o.get_sign_plus() ? "+" : "";
}

}  // namespace int_ref
