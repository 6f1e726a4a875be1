// kelp::wtf8::Wtf8Buf: an owned, growable WTF-8 string (UTF-8 that may also
// hold unpaired surrogates).
//
//   kelp::wtf8::Wtf8Buf b = kelp::wtf8::Wtf8Buf::from_str("a");
//   b.push_code_point(0xD800);      // an unpaired surrogate
//   kelp::format("{}", b);          // "a\uFFFD"
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <span>

#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_rules.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/wtf8/wtf8.hpp>

namespace kelp::wtf8 {

class KELP_GSL_OWNER Wtf8Buf {
 public:
  Wtf8Buf() = default;

  static Wtf8Buf from_str(Str s) {
    Wtf8Buf b;
    b.push_str(s);
    return b;
  }

  // Appends; the text may view this buffer itself.
  void push_str(Str s) { bytes_.extend_from_slice(s.as_bytes()); }
  void push_wtf8(Wtf8 w) { bytes_.extend_from_slice(w.as_bytes()); }

  // Appends any code point up to U+10FFFF, surrogates included (encoded as
  // three bytes ED A0-BF xx); a larger value appends U+FFFD. A surrogate
  // pair pushed in two halves stays two surrogates: the view never joins
  // them.
  void push_code_point(std::uint32_t cp) {
    std::uint8_t buf[4];
    if (cp > 0x10FFFF) cp = 0xFFFD;
    const std::size_t n = str::detail::utf8_encode_code_point(cp, buf);
    bytes_.extend_from_slice(std::span<const std::uint8_t>(buf, n));
  }

  Wtf8 as_wtf8() const noexcept {
    return Wtf8::from_bytes_unchecked(std::span<const std::uint8_t>(bytes_.data(), bytes_.len()));
  }
  operator Wtf8() const noexcept { return as_wtf8(); }
  std::size_t len() const noexcept { return bytes_.len(); }
  bool is_empty() const noexcept { return bytes_.len() == 0; }

 private:
  Vec<std::uint8_t> bytes_;
};

}  // namespace kelp::wtf8

namespace kelp::fmt {
template <> struct Display<wtf8::Wtf8Buf> {
  static Result fmt(const wtf8::Wtf8Buf& b, Formatter& f) {
    wtf8::Wtf8 view = b.as_wtf8();
    return Display<wtf8::Wtf8>::erased(&view, f);
  }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
