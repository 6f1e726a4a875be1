// Escaping one byte as ASCII text.
//
//   kelp::format("{}", kelp::ascii::escape_default(0x7F));   // \x7f
//   kelp::format("{}", kelp::ascii::escape_default('\''));   // \'
//
// \t \n \r \\ \' \" for those six, the bytes 0x20 to 0x7E as they are, every
// other byte as \x and two lower-case hexadecimal digits. The iterator
// yields the bytes of the escape and renders with Display.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <kelp/detail/default_sentinel.hpp>

#include <kelp/char_/escape.hpp>
#include <kelp/config.hpp>
#include <kelp/detail/next_iterator.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>

namespace kelp::ascii {

class EscapeDefault {
 public:
  constexpr EscapeDefault() noexcept = default;
  constexpr explicit EscapeDefault(Str text) noexcept : buffer_(text) {}

  // The next byte of the escape, or none at the end.
  constexpr Option<std::uint8_t> next() noexcept {
    Option<char32_t> c = buffer_.next();
    if (c.is_none()) return None;
    return static_cast<std::uint8_t>(*c);
  }
  constexpr std::size_t len() const noexcept { return buffer_.as_str().len(); }
  constexpr bool is_empty() const noexcept { return buffer_.is_empty(); }
  constexpr Str as_str() const noexcept { return buffer_.as_str(); }

  using Iterator = kelp::detail::NextIterator<EscapeDefault, std::uint8_t>;
  Iterator begin() noexcept { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  char_::detail::EscapeBuffer buffer_;
};

// The escape of one byte.
KELP_API EscapeDefault escape_default(std::uint8_t byte) noexcept;

}  // namespace kelp::ascii

namespace kelp::fmt {
template <> struct Display<ascii::EscapeDefault> {
  static Result fmt(const ascii::EscapeDefault& e, Formatter& f) { return f.write_str(e.as_str()); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
