// kelp::wtf8::Wtf8: a view of WTF-8, UTF-8 extended to the code points
// U+D800-U+DFFF (surrogates, encoded ED A0-BF xx), as platform strings that
// may hold unpaired surrogates need.
//
//   kelp::wtf8::Wtf8 w = kelp::wtf8::Wtf8::from_str("abc");
//   kelp::format("{}", w);   // each surrogate shows as U+FFFD
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::wtf8 {

class Wtf8;

// Panics with the message for a failed slice: "start byte index {} is out of
// bounds for string of length {}", "end byte index {} ...", "byte range
// starts at {} but ends at {}" or "byte index {} is not a code point boundary".
[[noreturn]] KELP_API void slice_error_fail(const Wtf8& text, std::size_t begin, std::size_t end,
                                            const panic::Location& loc);

class KELP_GSL_POINTER Wtf8 {
 public:
  constexpr Wtf8() noexcept = default;
  static Wtf8 from_str(Str s) noexcept { return Wtf8(s.as_bytes().data(), s.len()); }
  // The caller promises that the bytes are WTF-8.
  static constexpr Wtf8 from_bytes_unchecked(std::span<const std::uint8_t> bytes) noexcept {
    return Wtf8(bytes.data(), bytes.size());
  }

  constexpr std::size_t len() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr std::span<const std::uint8_t> as_bytes() const noexcept { return {ptr_, len_}; }

  // The position of the first encoded surrogate at or after `from`.
  KELP_API Option<std::size_t> next_surrogate(std::size_t from = 0) const noexcept;
  // The text, when it holds no surrogate.
  Option<Str> as_str() const noexcept {
    if (next_surrogate().is_some()) return None;
    return Str::from_utf8_unchecked(as_bytes());
  }

  // True at 0, at the length, and before any byte that is not a
  // continuation byte.
  constexpr bool is_code_point_boundary(std::size_t index) const noexcept {
    if (index == 0) return true;
    if (index < len_) return !str::detail::utf8_is_continuation(ptr_[index]);
    return index == len_;
  }

  // The bytes [begin, end); panics at the caller's location unless both are
  // code point boundaries within the text and begin <= end.
  Wtf8 slice(std::size_t begin, std::size_t end, const panic::Location& loc = panic::Location::caller()) const {
    if (begin <= end && is_code_point_boundary(begin) && is_code_point_boundary(end)) [[likely]]
      return Wtf8(ptr_ + begin, end - begin);
    slice_error_fail(*this, begin, end, loc);
  }

 private:
  constexpr Wtf8(const std::uint8_t* ptr, std::size_t len) noexcept : ptr_(ptr), len_(len) {}

  const std::uint8_t* ptr_ = nullptr;
  std::size_t len_ = 0;
};

namespace detail {
KELP_API fmt::Result display_wtf8(const void* value, fmt::Formatter& f);
}

}  // namespace kelp::wtf8

namespace kelp::fmt {
// Padded like text when there is no surrogate; otherwise the runs between
// surrogates and one U+FFFD per surrogate, without padding.
template <> struct Display<wtf8::Wtf8> { static constexpr RenderFn erased = &wtf8::detail::display_wtf8; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
