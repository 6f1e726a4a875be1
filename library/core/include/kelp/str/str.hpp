// kelp::Str: a borrowed view of valid UTF-8 text.
//
//   kelp::Str s = "héllo";            // checked at compile time
//   std::string_view v = s;           // views as the rest of C++ expects
//
// A Str is made only from text already known to be valid UTF-8: a literal
// (checked at compile time), the validation functions of the str module, or
// an explicitly unchecked constructor.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <kelp/config.hpp>

namespace kelp {

namespace panic {
class Location;
}
template <class T>
class Option;
class Str;

namespace str {
// Panics with the message for a failed slice of `text` (out of bounds, a
// reversed range, or an end that is not a character boundary), at `loc`.
[[noreturn]] KELP_API void slice_error_fail(Str text, std::size_t begin, std::size_t end, const panic::Location& loc);
}  // namespace str

namespace str::detail {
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
    auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x80) { ++i; continue; }
    std::size_t w = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (w == 0 || i + w > n) return false;
    auto b1 = static_cast<unsigned char>(p[i + 1]);
    unsigned lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    if (b1 < lo || b1 > hi) return false;
    for (std::size_t k = 2; k < w; ++k) {
      auto c = static_cast<unsigned char>(p[i + k]);
      if (c < 0x80 || c > 0xBF) return false;
    }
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
    if (index < len_) return static_cast<signed char>(ptr_[index]) >= -0x40;
    return index == len_;
  }

  // The bytes [begin, end). Both ends must be character boundaries within
  // the text, begin <= end; otherwise panics at the caller's location with
  // the reason (in a constant expression: "failed to slice string").
  template <class Loc = panic::Location>
  constexpr Str slice(std::size_t begin, std::size_t end, const Loc& loc = Loc::caller()) const;

  // The bytes [begin, end), or None where `slice` would panic. (Needs
  // <kelp/option/option.hpp> at the call.)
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

 private:
  constexpr Str(const char* ptr, std::size_t len) noexcept : ptr_(ptr), len_(len) {}

  const char* ptr_;
  std::size_t len_;
};

static_assert(sizeof(Str) == 2 * sizeof(void*));

template <class Loc>
constexpr Str Str::slice(std::size_t begin, std::size_t end, const Loc& loc) const {
  if (begin <= end && is_char_boundary(begin) && is_char_boundary(end)) [[likely]]
    return Str(ptr_ + begin, end - begin);
  if (std::is_constant_evaluated()) str::detail::failed_to_slice_string();
  str::slice_error_fail(*this, begin, end, loc);
}

}  // namespace kelp

// Str::slice takes the caller's location; the location type holds a Str.
#include <kelp/panic/location.hpp>

#include <kelp/detail/epilogue.hpp>
