// Float parsing against strtod, strtof and std::from_chars on the same
// text.
//
// Input: the text. The peers' grammars are wider than ours (strtod skips
// whitespace and reads hexadecimal and "nan(...)"; from_chars reads a
// prefix and no '+'), so the values are compared where we accept the text,
// and a text we reject must be one that from_chars does not read whole, or
// one only it accepts (a leading '+' or "nan(...)"). The f16 engine must
// accept exactly what the f64 one does.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <kelp/kelp.hpp>

namespace {

[[noreturn]] void mismatch(const std::string& text, const char* what) {
  std::fprintf(stderr, "text '%s': %s\n", text.c_str(), what);
  std::abort();
}

bool is_special(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  std::string l;
  for (char c : s) l += static_cast<char>(c | 0x20);
  return l == "inf" || l == "infinity" || l == "nan";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto d = kelp::str::parse<double>(std::string_view(text));
  const auto f = kelp::str::parse<float>(std::string_view(text));
  const auto h = kelp::num::detail::dec2flt_f16_bits(text.data(), text.size());
  if (d.is_ok() != f.is_ok() || d.is_ok() != (h.error == kelp::num::detail::PARSED_OK)) mismatch(text, "widths disagree");
  if (d.is_err()) {
    const bool empty = d.error().kind() == kelp::num::FloatErrorKind::Empty;
    if (empty != text.empty()) mismatch(text, "empty");
    if (text.empty() || text[0] == '+' || text.find('(') != std::string::npos) return 0;
    double v;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if ((ec == std::errc() || ec == std::errc::result_out_of_range) && ptr == text.data() + text.size())
      mismatch(text, "rejected what from_chars reads whole");
    return 0;
  }
  if (text.find('\0') != std::string::npos) mismatch(text, "accepted a NUL");
  if (is_special(text)) {
    if (!std::isinf(*d) && !std::isnan(*d)) mismatch(text, "special");
    if (std::signbit(*d) != (text[0] == '-')) mismatch(text, "special's sign");
    return 0;
  }
  char* end = nullptr;
  const double peer = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) mismatch(text, "strtod stops short of an accepted text");
  if (std::bit_cast<std::uint64_t>(peer) != std::bit_cast<std::uint64_t>(*d)) mismatch(text, "f64 value");
  const float peer32 = std::strtof(text.c_str(), nullptr);
  if (std::bit_cast<std::uint32_t>(peer32) != std::bit_cast<std::uint32_t>(*f)) mismatch(text, "f32 value");
  if (text[0] != '+') {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && (ptr != text.data() + text.size() || std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(*d)))
      mismatch(text, "from_chars");
  }
  return 0;
}
