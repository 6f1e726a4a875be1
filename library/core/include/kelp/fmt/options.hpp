// kelp::fmt::FormattingOptions: the options of one placeholder, packed as
// the template bytes carry them (flags word, width, precision).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::fmt {

// Packs one placeholder's options into eight bytes: a 32-bit word with the fill character, the
// flags and the alignment, next to 16-bit width and precision fields. Setters change their own
// bits and return the object, so calls chain; getters mask the same word. Width and precision
// count only while their presence bits are set, which keeps an explicit 0 distinct from none.
// Alignment values go unchanged into two bits where 3 means unset, so enumerators must stay below
// 3.
enum class Alignment : std::uint8_t { Left = 0, Right = 1, Center = 2 };

namespace flags {
// The low 21 bits hold any code point up to U+10FFFF; the flags start right above, at bit 21.
inline constexpr std::uint32_t FILL_MASK = 0x001F'FFFF;
inline constexpr std::uint32_t SIGN_PLUS = 1u << 21;
inline constexpr std::uint32_t SIGN_MINUS = 1u << 22;
inline constexpr std::uint32_t ALTERNATE = 1u << 23;
inline constexpr std::uint32_t SIGN_AWARE_ZERO_PAD = 1u << 24;
inline constexpr std::uint32_t DEBUG_LOWER_HEX = 1u << 25;
inline constexpr std::uint32_t DEBUG_UPPER_HEX = 1u << 26;
inline constexpr std::uint32_t WIDTH = 1u << 27;
inline constexpr std::uint32_t PRECISION = 1u << 28;
inline constexpr std::uint32_t ALIGN_SHIFT = 29;
inline constexpr std::uint32_t ALIGN_MASK = 3u << ALIGN_SHIFT;
inline constexpr std::uint32_t ALIGN_UNKNOWN = 3u << ALIGN_SHIFT;
// No alignment and a space as fill: 0x60000000 | 0x20 = 0x60000020.
inline constexpr std::uint32_t DEFAULT = ALIGN_UNKNOWN | U' ';
}  // namespace flags

class FormattingOptions {
 public:
  constexpr FormattingOptions() noexcept = default;
  // Takes the fields as they are: a nonzero width or precision without its presence bit reads back
  // as None.
  constexpr FormattingOptions(std::uint32_t flags, std::uint16_t width, std::uint16_t precision) noexcept
      : flags_(flags), width_(width), precision_(precision) {}

  constexpr std::uint32_t flags() const noexcept { return flags_; }
  constexpr std::uint16_t width_field() const noexcept { return width_; }
  constexpr std::uint16_t precision_field() const noexcept { return precision_; }

  KELP_API char32_t get_fill() const noexcept;
  constexpr Option<Alignment> get_align() const noexcept {
    auto a = (flags_ & flags::ALIGN_MASK) >> flags::ALIGN_SHIFT;
    if (a == 3) return None;
    return static_cast<Alignment>(a);
  }
  constexpr bool get_sign_plus() const noexcept { return flags_ & flags::SIGN_PLUS; }
  constexpr bool get_sign_minus() const noexcept { return flags_ & flags::SIGN_MINUS; }
  constexpr bool get_alternate() const noexcept { return flags_ & flags::ALTERNATE; }
  constexpr bool get_sign_aware_zero_pad() const noexcept { return flags_ & flags::SIGN_AWARE_ZERO_PAD; }
  constexpr bool get_debug_lower_hex() const noexcept { return flags_ & flags::DEBUG_LOWER_HEX; }
  constexpr bool get_debug_upper_hex() const noexcept { return flags_ & flags::DEBUG_UPPER_HEX; }
  constexpr Option<std::uint16_t> get_width() const noexcept {
    if (flags_ & flags::WIDTH) return width_;
    return None;
  }
  constexpr Option<std::uint16_t> get_precision() const noexcept {
    if (flags_ & flags::PRECISION) return precision_;
    return None;
  }

  // A value that is no scalar value fills with U+FFFD.
  constexpr FormattingOptions& fill(char32_t c) noexcept {
    // The replacement happens before the OR, as a value wider than 21 bits would spill into the
    // flags.
    flags_ = (flags_ & ~flags::FILL_MASK) | static_cast<std::uint32_t>(str::detail::scalar_or_replacement(c));
    return *this;
  }
  constexpr FormattingOptions& align(Option<Alignment> a) noexcept {
    // Center gives 2 << 29 = 0x40000000; None gives 3, which get_align turns back into None.
    std::uint32_t bits = a.is_some() ? static_cast<std::uint32_t>(*a) : 3u;
    flags_ = (flags_ & ~flags::ALIGN_MASK) | (bits << flags::ALIGN_SHIFT);
    return *this;
  }
  // `flag` is a mask, not a bit index.
  constexpr FormattingOptions& set_flag(std::uint32_t flag, bool on) noexcept {
    flags_ = on ? (flags_ | flag) : (flags_ & ~flag);
    return *this;
  }
  constexpr FormattingOptions& width(Option<std::uint16_t> w) noexcept {
    set_flag(flags::WIDTH, w.is_some());
    // None also zeroes the field, so a width set and then removed leaves no trace for operator==
    // to find.
    width_ = w.unwrap_or(0);
    return *this;
  }
  constexpr FormattingOptions& precision(Option<std::uint16_t> p) noexcept {
    set_flag(flags::PRECISION, p.is_some());
    precision_ = p.unwrap_or(0);
    return *this;
  }

  // Compares raw fields, including a width or precision whose presence bit is clear.
  friend constexpr bool operator==(FormattingOptions, FormattingOptions) = default;

 private:
  std::uint32_t flags_ = flags::DEFAULT;
  std::uint16_t width_ = 0;
  std::uint16_t precision_ = 0;
};

static_assert(sizeof(FormattingOptions) == 8);

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
