// The case mappings of a character as iterators of one to three characters.
//
//   for (char32_t c : kelp::char_::to_uppercase(U'ß')) std::printf("%c", char(c));   // SS
//   kelp::format("{}", kelp::char_::to_uppercase(U'ß'));     // "SS"
//   kelp::char_::to_titlecase(U'ǆ').next();                 // Some('ǅ')
//
// Each is a double-ended iterator (next, next_back, advance_by, count, last)
// and a contiguous range of char32_t (begin/end over the characters not yet
// taken), and Display writes the characters left.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <array>
#include <cstddef>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/unicode/conversions.hpp>

namespace kelp::char_ {

// The shared body of ToLowercase, ToUppercase and ToTitlecase: the three
// code points of a mapping and the range [start, end) not yet taken.
class CaseMappingIter {
 public:
  // From a mapping result: 1, 2 or 3 characters by where the first 0 is.
  explicit constexpr CaseMappingIter(std::array<char32_t, 3> chars) noexcept
      : chars_(chars), start_(0), end_(chars[1] == 0 ? 1 : chars[2] == 0 ? 2 : 3) {}

  // The next character from the front, or None when all are taken.
  constexpr Option<char32_t> next() noexcept {
    if (start_ == end_) return None;
    return chars_[start_++];
  }
  // The next character from the back.
  constexpr Option<char32_t> next_back() noexcept {
    if (start_ == end_) return None;
    return chars_[--end_];
  }
  // Skips up to n characters from the front; returns how many of the n were
  // missing (0 when all n were there).
  constexpr std::size_t advance_by(std::size_t n) noexcept {
    const std::size_t step = n < end_ - start_ ? n : end_ - start_;
    start_ += step;
    return n - step;
  }
  // The number of characters left.
  constexpr std::size_t count() const noexcept { return end_ - start_; }
  constexpr std::size_t len() const noexcept { return end_ - start_; }
  // The last character left, if any.
  constexpr Option<char32_t> last() const noexcept {
    if (start_ == end_) return None;
    return chars_[end_ - 1];
  }

  constexpr const char32_t* begin() const noexcept { return chars_.data() + start_; }
  constexpr const char32_t* end() const noexcept { return chars_.data() + end_; }

 private:
  std::array<char32_t, 3> chars_;
  std::size_t start_;
  std::size_t end_;
};

namespace detail {
// Writes each character left in `it` to the formatter's sink (no padding).
KELP_API fmt::Result display_case_mapping(const CaseMappingIter& it, fmt::Formatter& f);
}  // namespace detail

// The lowercase mapping of a character (from char_::to_lowercase).
class ToLowercase : public CaseMappingIter {
 public:
  using CaseMappingIter::CaseMappingIter;
};
// The uppercase mapping of a character (from char_::to_uppercase).
class ToUppercase : public CaseMappingIter {
 public:
  using CaseMappingIter::CaseMappingIter;
};
// The titlecase mapping of a character (from char_::to_titlecase).
class ToTitlecase : public CaseMappingIter {
 public:
  using CaseMappingIter::CaseMappingIter;
};

// The mappings of a character; ASCII is mapped inline.
inline ToLowercase to_lowercase(char32_t c) noexcept {
  if (c < 0x80) return ToLowercase({c - U'A' < 26 ? c | 0x20 : c, 0, 0});
  return ToLowercase(unicode::conversions::to_lower(c));
}
inline ToUppercase to_uppercase(char32_t c) noexcept {
  if (c < 0x80) return ToUppercase({c - U'a' < 26 ? c & ~char32_t{0x20} : c, 0, 0});
  return ToUppercase(unicode::conversions::to_upper(c));
}
inline ToTitlecase to_titlecase(char32_t c) noexcept {
  if (c < 0x80) return ToTitlecase({c - U'a' < 26 ? c & ~char32_t{0x20} : c, 0, 0});
  return ToTitlecase(unicode::conversions::to_title(c));
}

}  // namespace kelp::char_

namespace kelp::fmt {
namespace detail {
struct DisplayCaseMapping {
  static Result fmt(const char_::CaseMappingIter& it, Formatter& f) {
    return char_::detail::display_case_mapping(it, f);
  }
};
}  // namespace detail
template <> struct Display<char_::CaseMappingIter> : detail::DisplayCaseMapping {};
template <> struct Display<char_::ToLowercase> : detail::DisplayCaseMapping {};
template <> struct Display<char_::ToUppercase> : detail::DisplayCaseMapping {};
template <> struct Display<char_::ToTitlecase> : detail::DisplayCaseMapping {};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
