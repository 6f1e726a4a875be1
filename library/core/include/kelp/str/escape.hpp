// Escaping whole strings: iterators over the escaped characters that render
// with Display.
//
//   kelp::format("{}", kelp::str::escape_debug("tab\there"));    // tab\there
//   kelp::format("{}", kelp::str::escape_default("é\n"));        // \u{e9}\n
//   kelp::format("{}", kelp::str::escape_unicode("ab"));         // \u{61}\u{62}
//
// escape_debug escapes each character as char_::escape_debug_ext does, the
// first with every option on and the others without escaping grapheme
// extenders (a combining mark after the first character belongs to the
// character before it). escape_default and escape_unicode apply the
// character escapes of the same names to every character. Display writes
// what the iterator has not yet yielded, unescaped runs in one call each;
// width and precision do not apply.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <kelp/detail/default_sentinel.hpp>

#include <kelp/char_/escape.hpp>
#include <kelp/config.hpp>
#include <kelp/detail/next_iterator.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_decode.hpp>

namespace kelp::str {

namespace detail {

// `text` with every character escaped into `sink`; the characters written as
// they are go out in runs, one write_str per run.
KELP_API fmt::Result write_escaped_debug(fmt::Write& sink, Str text, char_::EscapeDebugExtArgs args);
KELP_API fmt::Result write_escaped_default(fmt::Write& sink, Str text);
KELP_API fmt::Result write_escaped_unicode(fmt::Write& sink, Str text);

// Range-for support shared by the string escapes.
template <class E>
using EscapeCharIterator = kelp::detail::NextIterator<E, char32_t>;

// The state of a string escape: the escape of the current character and the
// text after it.
template <class Front, Front (*Escape)(char32_t)>
class FlatEscape {
 public:
  constexpr explicit FlatEscape(Str text) noexcept : rest_(text) {}
  constexpr FlatEscape(Front front, Str rest) noexcept : front_(front), rest_(rest) {}

  Option<char32_t> next() noexcept {
    for (;;) {
      if (Option<char32_t> c = front_.next(); c.is_some()) return c;
      if (rest_.is_empty()) return None;
      const char* p = rest_.data();
      char32_t c = decode_front(p);
      rest_ = Str::from_utf8_unchecked(p, static_cast<std::size_t>(rest_.end() - p));
      front_ = Escape(c);
    }
  }
  const Front& front() const noexcept { return front_; }
  Str rest() const noexcept { return rest_; }

 private:
  Front front_;
  Str rest_;
};

inline char_::EscapeDebug escape_debug_later(char32_t c) noexcept {
  return char_::escape_debug_ext(c, {.escape_grapheme_extended = false,
                                     .escape_single_quote = true,
                                     .escape_double_quote = true});
}

KELP_API fmt::Result display_escape_debug(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_escape_default(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_escape_unicode(const void* value, fmt::Formatter& f);

}  // namespace detail

class EscapeDebug {
 public:
  // The first character takes every escape; see the top of this file.
  explicit EscapeDebug(Str text) noexcept : state_(first(text), rest_after_first(text)) {}

  Option<char32_t> next() noexcept { return state_.next(); }
  detail::EscapeCharIterator<EscapeDebug> begin() noexcept { return detail::EscapeCharIterator<EscapeDebug>(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  const char_::EscapeDebug& front() const noexcept { return state_.front(); }
  Str rest() const noexcept { return state_.rest(); }

 private:
  static char_::EscapeDebug first(Str text) noexcept {
    if (text.is_empty()) return {};
    const char* p = text.data();
    return char_::escape_debug(detail::decode_front(p));
  }
  static Str rest_after_first(Str text) noexcept {
    if (text.is_empty()) return text;
    const char* p = text.data();
    (void)detail::decode_front(p);
    return Str::from_utf8_unchecked(p, static_cast<std::size_t>(text.end() - p));
  }

  detail::FlatEscape<char_::EscapeDebug, &detail::escape_debug_later> state_;
};

class EscapeDefault {
 public:
  explicit EscapeDefault(Str text) noexcept : state_(text) {}

  Option<char32_t> next() noexcept { return state_.next(); }
  detail::EscapeCharIterator<EscapeDefault> begin() noexcept { return detail::EscapeCharIterator<EscapeDefault>(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  const char_::EscapeDefault& front() const noexcept { return state_.front(); }
  Str rest() const noexcept { return state_.rest(); }

 private:
  detail::FlatEscape<char_::EscapeDefault, &char_::escape_default> state_;
};

class EscapeUnicode {
 public:
  explicit EscapeUnicode(Str text) noexcept : state_(text) {}

  Option<char32_t> next() noexcept { return state_.next(); }
  detail::EscapeCharIterator<EscapeUnicode> begin() noexcept { return detail::EscapeCharIterator<EscapeUnicode>(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  const char_::EscapeUnicode& front() const noexcept { return state_.front(); }
  Str rest() const noexcept { return state_.rest(); }

 private:
  detail::FlatEscape<char_::EscapeUnicode, &char_::escape_unicode> state_;
};

inline EscapeDebug escape_debug(Str text) noexcept { return EscapeDebug(text); }
inline EscapeDefault escape_default(Str text) noexcept { return EscapeDefault(text); }
inline EscapeUnicode escape_unicode(Str text) noexcept { return EscapeUnicode(text); }

}  // namespace kelp::str

namespace kelp::fmt {
template <> struct Display<str::EscapeDebug> { static constexpr RenderFn erased = &str::detail::display_escape_debug; };
template <> struct Display<str::EscapeDefault> {
  static constexpr RenderFn erased = &str::detail::display_escape_default;
};
template <> struct Display<str::EscapeUnicode> {
  static constexpr RenderFn erased = &str::detail::display_escape_unicode;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
