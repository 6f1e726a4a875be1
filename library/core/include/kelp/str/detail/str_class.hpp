// Part of <kelp/str/str.hpp>: the class kelp::Str and its Chars alone, for
// kelp/option/option.hpp, whose expect() takes a Str. Str::get and Str::find
// return an Option, which kelp/str/str.hpp adds: programs include that.
//
//   kelp::Str s = "abc";
//   bool b = s.starts_with("a");
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp {

template <class T>
class Option;
class Str;

namespace str {
// Panics with the message for a failed slice of `text` (out of bounds, a
// reversed range, or an end that is not a character boundary), at `loc`.
[[noreturn]] KELP_API void slice_error_fail(Str text, std::size_t begin, std::size_t end, const panic::Location& loc);
}  // namespace str

namespace str {
class Chars;
}

// The searchers and the ranges of matches and pieces (kelp/str/pattern.hpp,
// kelp/str/split.hpp), named here for Str's members.
namespace str::pattern {
class StrSearcher;
class CharSearcher;
template <class F>
class CharPredicateSearcher;
KELP_API bool is_contained_in(Str needle, Str haystack) noexcept;
}  // namespace str::pattern

namespace str {
// A pattern of one character: a char32_t, an ASCII char (a char of 0x80 or
// more is no character and matches nothing), or a predicate over char32_t.
// A Str (a literal, a String) is the other kind of pattern.
template <class P>
concept CharPattern = std::is_same_v<P, char32_t> || std::is_same_v<P, char> ||
                      (!std::is_arithmetic_v<P> && std::is_invocable_r_v<bool, const P&, char32_t>);

template <class S>
class Split;
template <class S>
class RSplit;
template <class S>
class SplitTerminator;
template <class S>
class RSplitTerminator;
template <class S>
class SplitN;
template <class S>
class RSplitN;
template <class S>
class SplitInclusive;
template <class S>
class Matches;
template <class S>
class RMatches;
template <class S>
class MatchIndices;
template <class S>
class RMatchIndices;

namespace detail {
template <class P>
struct SearcherOf {
  using type = pattern::CharPredicateSearcher<P>;
};
template <>
struct SearcherOf<char32_t> {
  using type = pattern::CharSearcher;
};
template <>
struct SearcherOf<char> {
  using type = pattern::CharSearcher;
};
template <class P>
using searcher_t = typename SearcherOf<P>::type;
}  // namespace detail
}  // namespace str

namespace str::detail {
// The byte offset of the first `needle` in `text` (0 for an empty needle),
// or NOT_FOUND; find_char looks for the UTF-8 form of the scalar value `c`.
// The searchers of kelp/str/pattern.hpp: linear time.
inline constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);
KELP_API std::size_t find_bytes(const char* text, std::size_t len, const char* needle, std::size_t needle_len) noexcept;
KELP_API std::size_t find_char(const char* text, std::size_t len, char32_t c) noexcept;

constexpr std::size_t find_bytes_constexpr(const char* text, std::size_t len, const char* needle,
                                           std::size_t needle_len) noexcept {
  if (needle_len > len) return NOT_FOUND;
  for (std::size_t i = 0; i + needle_len <= len; ++i) {
    std::size_t k = 0;
    while (k < needle_len && text[i + k] == needle[k]) ++k;
    if (k == needle_len) return i;
  }
  return NOT_FOUND;
}

// A class that views as std::string_view but is no Str nor String.
template <class S>
concept OtherText = std::is_class_v<S> && std::is_convertible_v<const S&, std::string_view> &&
                    !std::is_convertible_v<const S&, Str>;

// Puts off naming Option<std::size_t> until a call, where Option is complete.
template <class T, class>
struct Deferred {
  using type = T;
};

// Not constexpr, so that reaching one in a constant expression is a compile
// error whose message is the function's name. Defined (empty) because a call
// guarded by std::is_constant_evaluated() is still emitted at -O0, and an
// undefined one would then fail to link.
inline void string_literal_is_not_valid_utf8() {}
inline void failed_to_slice_string() {}  // slicing in a constant expression

// True when the bytes are well-formed UTF-8. A plain decoder for compile-time
// use; run-time validation lives in the str module.
constexpr bool is_valid_utf8(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t w = utf8_check_sequence(p, n, i).width;
    if (w == 0) return false;
    i += w;
  }
  return true;
}
}  // namespace str::detail

class KELP_GSL_POINTER Str {
 public:
  constexpr Str() noexcept : ptr_(""), len_(0) {}

  // A string literal; its bytes are checked at compile time.
  template <std::size_t N>
  consteval Str(const char (&literal)[N]) noexcept : ptr_(literal), len_(N - 1) {
    if (!str::detail::is_valid_utf8(literal, N - 1)) str::detail::string_literal_is_not_valid_utf8();
  }

  // The caller promises that the bytes are valid UTF-8.
  static constexpr Str from_utf8_unchecked(const char* ptr, std::size_t len) noexcept {
    return Str(ptr, len);
  }
  static Str from_utf8_unchecked(std::span<const std::uint8_t> bytes) noexcept {
    return Str(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // A NUL-terminated string the caller promises is valid UTF-8.
  static constexpr Str from_c_str_unchecked(const char* s) noexcept {
    return Str(s, std::char_traits<char>::length(s));
  }

  constexpr const char* data() const noexcept { return ptr_; }
  constexpr std::size_t len() const noexcept { return len_; }
  constexpr std::size_t size() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr const char* begin() const noexcept { return ptr_; }
  constexpr const char* end() const noexcept { return ptr_ + len_; }

  std::span<const std::uint8_t> as_bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(ptr_), len_};
  }
  constexpr std::string_view as_string_view() const noexcept { return {ptr_, len_}; }
  constexpr operator std::string_view() const noexcept { return {ptr_, len_}; }

  // True at 0, at the length, and before any byte that is not a
  // continuation byte (0x80-0xBF); false past the end.
  constexpr bool is_char_boundary(std::size_t index) const noexcept {
    if (index == 0) return true;
    if (index < len_) return !str::detail::utf8_is_continuation(static_cast<std::uint8_t>(ptr_[index]));
    return index == len_;
  }

  // The bytes [begin, end). Both ends must be character boundaries within
  // the text, begin <= end; otherwise panics at the caller's location with
  // the reason (in a constant expression: "failed to slice string").
  template <class Loc = panic::Location>
  constexpr Str slice(std::size_t begin, std::size_t end, const Loc& loc = Loc::caller()) const;

  // The bytes [begin, end), or None where `slice` would panic. (The
  // template puts off naming the Option until a call: kelp/str/str.hpp
  // makes it complete.)
  template <class Self = Str>
  constexpr Option<Self> get(std::size_t begin, std::size_t end) const noexcept {
    if (begin <= end && is_char_boundary(begin) && is_char_boundary(end))
      return Option<Self>(Str(ptr_ + begin, end - begin));
    return Option<Self>();
  }

  friend constexpr bool operator==(Str a, Str b) noexcept {
    return a.as_string_view() == b.as_string_view();
  }
  friend constexpr auto operator<=>(Str a, Str b) noexcept {
    return a.as_string_view() <=> b.as_string_view();
  }

  // Against the other string types of C++ (std::string, std::string_view,
  // ...), byte by byte; a String compares as its Str.
  template <class S>
    requires str::detail::OtherText<S>
  friend constexpr bool operator==(Str a, const S& b) noexcept {
    return a.as_string_view() == std::string_view(b);
  }
  template <class S>
    requires str::detail::OtherText<S>
  friend constexpr auto operator<=>(Str a, const S& b) noexcept {
    return a.as_string_view() <=> std::string_view(b);
  }

  // The everyday queries. Offsets are byte offsets; since a Str and its
  // needle are both valid UTF-8, a match starts and ends on character
  // boundaries. A char32_t that is no scalar value (a surrogate, or above
  // U+10FFFF) never occurs in text: it is not found, and no text starts or
  // ends with it.
  constexpr bool starts_with(Str prefix) const noexcept {
    return prefix.len_ <= len_ && std::string_view(ptr_, prefix.len_) == prefix.as_string_view();
  }
  constexpr bool starts_with(char32_t c) const noexcept {
    const char* p = ptr_;
    return len_ != 0 && str::detail::decode_front(p) == c;
  }
  constexpr bool ends_with(Str suffix) const noexcept {
    return suffix.len_ <= len_ && std::string_view(ptr_ + len_ - suffix.len_, suffix.len_) == suffix.as_string_view();
  }
  constexpr bool ends_with(char32_t c) const noexcept {
    const char* e = ptr_ + len_;
    return len_ != 0 && str::detail::decode_back(e) == c;
  }
  // The byte offset of the first occurrence of `needle` (Some(0) for an
  // empty needle), or None.
  template <class D = void>
  constexpr Option<typename str::detail::Deferred<std::size_t, D>::type> find(Str needle) const noexcept {
    const std::size_t at = find_index(needle);
    if (at == str::detail::NOT_FOUND) return {};
    return at;
  }
  template <class D = void>
  constexpr Option<typename str::detail::Deferred<std::size_t, D>::type> find(char32_t c) const noexcept {
    const std::size_t at = find_index(c);
    if (at == str::detail::NOT_FOUND) return {};
    return at;
  }
  constexpr bool contains(Str needle) const noexcept {
    if (std::is_constant_evaluated()) return find_index(needle) != str::detail::NOT_FOUND;
    return str::pattern::is_contained_in(needle, *this);
  }
  constexpr bool contains(char32_t c) const noexcept { return find_index(c) != str::detail::NOT_FOUND; }
  // The characters, a bidirectional range of char32_t (see str::Chars).
  constexpr str::Chars chars() const noexcept;

  // Searching with a pattern: a Str needle, or a character pattern (a
  // char32_t, an ASCII char, a predicate such as char_::is_whitespace). The
  // ranges below are forward ranges (range-for, the standard algorithms)
  // that also step with next(); they borrow this text. Defined in
  // kelp/str/split.hpp, which kelp/str/str.hpp includes.
  template <str::CharPattern P>
  Option<typename str::detail::Deferred<std::size_t, P>::type> find(P pat) const;
  template <class D = void>
  Option<typename str::detail::Deferred<std::size_t, D>::type> rfind(Str needle) const noexcept;
  template <str::CharPattern P>
  Option<typename str::detail::Deferred<std::size_t, P>::type> rfind(P pat) const;
  template <str::CharPattern P>
  bool contains(P pat) const;
  template <str::CharPattern P>
  bool starts_with(P pat) const;
  template <str::CharPattern P>
  bool ends_with(P pat) const;

  // The pieces between matches, front to back (rsplit: back to front); an
  // empty piece before a leading and after a trailing match.
  str::Split<str::pattern::StrSearcher> split(Str sep) const noexcept;
  template <str::CharPattern P>
  str::Split<str::detail::searcher_t<P>> split(P sep) const;
  str::RSplit<str::pattern::StrSearcher> rsplit(Str sep) const noexcept;
  template <str::CharPattern P>
  str::RSplit<str::detail::searcher_t<P>> rsplit(P sep) const;
  // As split, without the empty piece after a trailing match.
  str::SplitTerminator<str::pattern::StrSearcher> split_terminator(Str sep) const noexcept;
  template <str::CharPattern P>
  str::SplitTerminator<str::detail::searcher_t<P>> split_terminator(P sep) const;
  str::RSplitTerminator<str::pattern::StrSearcher> rsplit_terminator(Str sep) const noexcept;
  template <str::CharPattern P>
  str::RSplitTerminator<str::detail::searcher_t<P>> rsplit_terminator(P sep) const;
  // At most n pieces, the last holding the rest of the text.
  str::SplitN<str::pattern::StrSearcher> splitn(std::size_t n, Str sep) const noexcept;
  template <str::CharPattern P>
  str::SplitN<str::detail::searcher_t<P>> splitn(std::size_t n, P sep) const;
  str::RSplitN<str::pattern::StrSearcher> rsplitn(std::size_t n, Str sep) const noexcept;
  template <str::CharPattern P>
  str::RSplitN<str::detail::searcher_t<P>> rsplitn(std::size_t n, P sep) const;
  // Each piece with the match that ends it.
  str::SplitInclusive<str::pattern::StrSearcher> split_inclusive(Str sep) const noexcept;
  template <str::CharPattern P>
  str::SplitInclusive<str::detail::searcher_t<P>> split_inclusive(P sep) const;
  // Around the first (last) match, or None.
  template <class D = void>
  Option<typename str::detail::Deferred<std::pair<Str, Str>, D>::type> split_once(Str sep) const noexcept;
  template <str::CharPattern P>
  Option<typename str::detail::Deferred<std::pair<Str, Str>, P>::type> split_once(P sep) const;
  template <class D = void>
  Option<typename str::detail::Deferred<std::pair<Str, Str>, D>::type> rsplit_once(Str sep) const noexcept;
  template <str::CharPattern P>
  Option<typename str::detail::Deferred<std::pair<Str, Str>, P>::type> rsplit_once(P sep) const;
  // The matches themselves (with their byte offsets), front to back or back
  // to front; matches do not overlap.
  str::Matches<str::pattern::StrSearcher> matches(Str pat) const noexcept;
  template <str::CharPattern P>
  str::Matches<str::detail::searcher_t<P>> matches(P pat) const;
  str::RMatches<str::pattern::StrSearcher> rmatches(Str pat) const noexcept;
  template <str::CharPattern P>
  str::RMatches<str::detail::searcher_t<P>> rmatches(P pat) const;
  str::MatchIndices<str::pattern::StrSearcher> match_indices(Str pat) const noexcept;
  template <str::CharPattern P>
  str::MatchIndices<str::detail::searcher_t<P>> match_indices(P pat) const;
  str::RMatchIndices<str::pattern::StrSearcher> rmatch_indices(Str pat) const noexcept;
  template <str::CharPattern P>
  str::RMatchIndices<str::detail::searcher_t<P>> rmatch_indices(P pat) const;

 private:
  constexpr Str(const char* ptr, std::size_t len) noexcept : ptr_(ptr), len_(len) {}

  constexpr std::size_t find_index(Str needle) const noexcept {
    if (std::is_constant_evaluated()) return str::detail::find_bytes_constexpr(ptr_, len_, needle.ptr_, needle.len_);
    return str::detail::find_bytes(ptr_, len_, needle.ptr_, needle.len_);
  }
  constexpr std::size_t find_index(char32_t c) const noexcept {
    if (!str::detail::is_scalar_value(c)) return str::detail::NOT_FOUND;
    if (std::is_constant_evaluated()) {
      for (const char* p = ptr_; p != ptr_ + len_;) {
        const char* at = p;
        if (str::detail::decode_front(p) == c) return static_cast<std::size_t>(at - ptr_);
      }
      return str::detail::NOT_FOUND;
    }
    return str::detail::find_char(ptr_, len_, c);
  }

  const char* ptr_;
  std::size_t len_;
};

static_assert(sizeof(Str) == 2 * sizeof(void*));

namespace str {

// The characters of a text as a bidirectional range of char32_t, decoded as
// they are read; it borrows the text.
//
//   for (char32_t c : text.chars()) ...
//   auto n = std::ranges::count_if(text.chars(), kelp::char_::is_whitespace);
//   for (char32_t c : text.chars() | std::views::reverse) ...
class Chars {
 public:
  class Iterator {
   public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using reference = char32_t;
    using iterator_concept = std::bidirectional_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // `*it` is no reference

    constexpr Iterator() noexcept = default;
    constexpr char32_t operator*() const noexcept {
      const char* p = p_;
      return detail::decode_front(p);
    }
    constexpr Iterator& operator++() noexcept {
      p_ += detail::utf8_width(static_cast<std::uint8_t>(*p_));
      return *this;
    }
    constexpr Iterator operator++(int) noexcept {
      Iterator old = *this;
      ++*this;
      return old;
    }
    constexpr Iterator& operator--() noexcept {
      do --p_;
      while (detail::utf8_is_continuation(static_cast<std::uint8_t>(*p_)));
      return *this;
    }
    constexpr Iterator operator--(int) noexcept {
      Iterator old = *this;
      --*this;
      return old;
    }
    // Where the character starts, for the byte offset `it.ptr() - text.data()`.
    constexpr const char* ptr() const noexcept { return p_; }
    friend constexpr bool operator==(Iterator a, Iterator b) noexcept { return a.p_ == b.p_; }

   private:
    friend class Chars;
    constexpr explicit Iterator(const char* p) noexcept : p_(p) {}
    const char* p_ = nullptr;
  };

  constexpr Chars() noexcept = default;
  constexpr explicit Chars(Str text) noexcept : text_(text) {}

  constexpr Iterator begin() const noexcept { return Iterator(text_.data()); }
  constexpr Iterator end() const noexcept { return Iterator(text_.data() + text_.len()); }
  // The text whose characters these are.
  constexpr Str as_str() const noexcept { return text_; }

 private:
  Str text_;
};

}  // namespace str

constexpr str::Chars Str::chars() const noexcept { return str::Chars(*this); }

template <class Loc>
constexpr Str Str::slice(std::size_t begin, std::size_t end, const Loc& loc) const {
  if (begin <= end && is_char_boundary(begin) && is_char_boundary(end)) [[likely]]
    return Str(ptr_ + begin, end - begin);
  if (std::is_constant_evaluated()) str::detail::failed_to_slice_string();
  str::slice_error_fail(*this, begin, end, loc);
}

}  // namespace kelp

// The hash of the bytes, std::hash<std::string_view>'s, so a Str, a String
// and a std::string_view of the same text hash alike. It is transparent:
// with std::equal_to<> an unordered container of Str (or String) finds a key
// from any of them without making one.
template <>
struct std::hash<kelp::Str> {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
// Chars borrows its text and is cheap to copy.
template <>
inline constexpr bool std::ranges::enable_borrowed_range<kelp::str::Chars> = true;
template <>
inline constexpr bool std::ranges::enable_view<kelp::str::Chars> = true;

#include <kelp/detail/epilogue.hpp>
