// Escaping one character: the escape iterators behind Debug of characters
// and strings, and the plain backslash and \u{..} forms.
//
//   kelp::format("{}", kelp::char_::escape_debug(U'\n'));       // \n
//   kelp::format("{}", kelp::char_::escape_default(U'é'));      // \u{e9}
//   kelp::format("{}", kelp::char_::escape_unicode(U'a'));      // \u{61}
//   for (char32_t c : kelp::char_::escape_debug(U'"')) std::printf("%c", char(c));   // \"
//
// Each iterator holds the text of the escape (at most 10 bytes) and the part
// not yet taken; it yields characters and renders with Display (the rest of
// the escape, written as it is: width and precision do not apply).
//
// escape_debug_ext:  \0 \t \n \r \\, the quotes as \' and \" where the
//                    options ask for it, grapheme extenders (from U+0300 on)
//                    as \u{..} where the options ask for it, other printable
//                    characters as they are, everything else as \u{..}.
// escape_default:    \t \n \r \\ \' \", U+0020 to U+007E as they are,
//                    everything else as \u{..}.
// escape_unicode:    always \u{..}: lower-case hexadecimal, no leading zeros.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <kelp/detail/default_sentinel.hpp>

#include <kelp/config.hpp>
#include <kelp/detail/next_iterator.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::char_ {

// Which characters escape_debug_ext escapes beyond the fixed ones.
struct EscapeDebugExtArgs {
  // Characters with the Grapheme_Extend property (from U+0300 on) as \u{..}.
  bool escape_grapheme_extended = true;
  bool escape_single_quote = true;
  bool escape_double_quote = true;
};

inline constexpr EscapeDebugExtArgs ESCAPE_ALL{true, true, true};

namespace detail {

// The text of one escaped character: up to 10 bytes of UTF-8 (an escape
// sequence, or the character itself) and the range not yet taken.
class EscapeBuffer {
 public:
  static constexpr std::size_t CAPACITY = 10;

  constexpr EscapeBuffer() noexcept : data_{}, start_(0), end_(0) {}
  // `text` of at most CAPACITY bytes of valid UTF-8.
  constexpr explicit EscapeBuffer(Str text) noexcept : data_{}, start_(0), end_(static_cast<std::uint8_t>(text.len())) {
    for (std::size_t i = 0; i < text.len(); ++i) data_[i] = text.data()[i];
  }

  // The next character, or none at the end.
  constexpr Option<char32_t> next() noexcept {
    if (start_ == end_) return None;
    const char* p = data_ + start_;
    const char32_t c = str::detail::decode_front(p);
    start_ = static_cast<std::uint8_t>(p - data_);
    return c;
  }
  // The characters left.
  constexpr std::size_t len() const noexcept {
    std::size_t n = 0;
    for (std::size_t i = start_; i < end_; ++i)
      n += !str::detail::utf8_is_continuation(static_cast<std::uint8_t>(data_[i]));
    return n;
  }
  constexpr bool is_empty() const noexcept { return start_ == end_; }
  // The text left.
  constexpr Str as_str() const noexcept { return Str::from_utf8_unchecked(data_ + start_, end_ - start_); }

  // Range-for support: each character in turn (consumes this iterator).
  using Iterator = kelp::detail::NextIterator<EscapeBuffer, char32_t>;
  Iterator begin() noexcept { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  char data_[CAPACITY];
  std::uint8_t start_;
  std::uint8_t end_;
};

static_assert(sizeof(EscapeBuffer) == 12);

// Writes what is left of an escape.
inline fmt::Result display_escape(const EscapeBuffer& e, fmt::Formatter& f) { return f.write_str(e.as_str()); }

}  // namespace detail

class EscapeDebug : public detail::EscapeBuffer {
 public:
  using EscapeBuffer::EscapeBuffer;
};
class EscapeDefault : public detail::EscapeBuffer {
 public:
  using EscapeBuffer::EscapeBuffer;
};
class EscapeUnicode : public detail::EscapeBuffer {
 public:
  using EscapeBuffer::EscapeBuffer;
};

// `c` escaped for Debug output as `args` say.
KELP_API EscapeDebug escape_debug_ext(char32_t c, EscapeDebugExtArgs args) noexcept;
// escape_debug_ext with every option on.
inline EscapeDebug escape_debug(char32_t c) noexcept { return escape_debug_ext(c, ESCAPE_ALL); }
KELP_API EscapeDefault escape_default(char32_t c) noexcept;
KELP_API EscapeUnicode escape_unicode(char32_t c) noexcept;

// True for characters with the Grapheme_Extend property (all from U+0300 on).
KELP_API bool is_grapheme_extended(char32_t c) noexcept;

}  // namespace kelp::char_

namespace kelp::fmt {
template <> struct Display<char_::EscapeDebug> {
  static Result fmt(const char_::EscapeDebug& e, Formatter& f) { return char_::detail::display_escape(e, f); }
};
template <> struct Display<char_::EscapeDefault> {
  static Result fmt(const char_::EscapeDefault& e, Formatter& f) { return char_::detail::display_escape(e, f); }
};
template <> struct Display<char_::EscapeUnicode> {
  static Result fmt(const char_::EscapeUnicode& e, Formatter& f) { return char_::detail::display_escape(e, f); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
