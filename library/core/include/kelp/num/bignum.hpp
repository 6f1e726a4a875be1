// Big32x40: an unsigned integer of up to 40 digits of 32 bits (1280 bits),
// the arithmetic behind the exact float-to-decimal fallback:
//
//   using kelp::num::imp::bignum::Big32x40;
//   Big32x40 x = Big32x40::from_u64(1);
//   x.mul_pow2(32);                                     // 2^32
//   kelp::String s = kelp::format("{:?}", x);           // "0x1_00000000"
//   bool smaller = Big32x40::from_small(7) < x;         // true
//
// The digits are little-endian; `digits()` shows the ones in use (at least
// one, the most significant one non-zero unless the value is 0). An
// operation whose result needs more than 40 digits, and a subtraction of a
// larger value, panic: the float formatter sizes its values so that neither
// happens.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::num::imp::bignum {

namespace detail {
[[noreturn]] KELP_API void bignum_overflow();
[[noreturn]] KELP_API void bignum_sub_underflow();
}  // namespace detail

class Big32x40 {
 public:
  static constexpr std::size_t CAPACITY = 40;

  // Zero.
  constexpr Big32x40() noexcept = default;
  static constexpr Big32x40 from_small(std::uint32_t v) noexcept {
    Big32x40 b;
    b.base_[0] = v;
    return b;
  }
  static constexpr Big32x40 from_u64(std::uint64_t v) noexcept {
    Big32x40 b;
    b.base_[0] = static_cast<std::uint32_t>(v);
    b.base_[1] = static_cast<std::uint32_t>(v >> 32);
    b.size_ = b.base_[1] != 0 ? 2 : 1;
    return b;
  }

  // The digits in use, least significant first.
  constexpr std::span<const std::uint32_t> digits() const noexcept { return {base_, size_}; }
  constexpr bool get_bit(std::size_t i) const noexcept {
    return i / 32 < size_ && ((base_[i / 32] >> (i % 32)) & 1) != 0;
  }
  constexpr bool is_zero() const noexcept { return size_ == 1 && base_[0] == 0; }
  // The number of bits needed to write the value (0 for 0).
  constexpr std::size_t bit_length() const noexcept {
    const std::uint32_t top = base_[size_ - 1];
    if (top == 0) return 0;
    return (size_ - 1) * 32 + 32 - static_cast<std::size_t>(__builtin_clz(top));
  }

  constexpr Big32x40& add(const Big32x40& other) {
    const std::size_t n = size_ > other.size_ ? size_ : other.size_;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      carry += std::uint64_t{base_[i]} + other.base_[i];
      base_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    size_ = n;
    if (carry != 0) push_digit(static_cast<std::uint32_t>(carry));
    return *this;
  }
  constexpr Big32x40& add_small(std::uint32_t v) {
    std::uint64_t carry = v;
    for (std::size_t i = 0; carry != 0; ++i) {
      if (i == size_) {
        push_digit(static_cast<std::uint32_t>(carry));
        break;
      }
      carry += base_[i];
      base_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    return *this;
  }
  // Subtracts `other`, which must not be larger.
  constexpr Big32x40& sub(const Big32x40& other) {
    if (other.size_ > size_) detail::bignum_sub_underflow();
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint64_t d = std::uint64_t{base_[i]} - other.base_[i] - borrow;
      base_[i] = static_cast<std::uint32_t>(d);
      borrow = (d >> 63) & 1;
    }
    if (borrow != 0) detail::bignum_sub_underflow();
    trim();
    return *this;
  }
  constexpr Big32x40& mul_small(std::uint32_t v) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      carry += std::uint64_t{base_[i]} * v;
      base_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) push_digit(static_cast<std::uint32_t>(carry));
    if (v == 0) trim();
    return *this;
  }
  constexpr Big32x40& mul_pow2(std::size_t bits) {
    if (is_zero()) return *this;
    const std::size_t words = bits / 32;
    const unsigned shift = static_cast<unsigned>(bits % 32);
    if (words >= CAPACITY) detail::bignum_overflow();
    if (words > 0) {
      if (size_ + words > CAPACITY) detail::bignum_overflow();
      for (std::size_t i = size_; i-- > 0;) base_[i + words] = base_[i];
      for (std::size_t i = 0; i < words; ++i) base_[i] = 0;
      size_ += words;
    }
    if (shift > 0) {
      const std::uint32_t out = base_[size_ - 1] >> (32 - shift);
      for (std::size_t i = size_ - 1; i > words; --i)
        base_[i] = (base_[i] << shift) | (base_[i - 1] >> (32 - shift));
      base_[words] <<= shift;
      if (out != 0) push_digit(out);
    }
    return *this;
  }
  constexpr Big32x40& mul_pow5(std::size_t e) {
    // 5^13 is the largest power of five in 32 bits.
    constexpr std::uint32_t POW5_13 = 1220703125;
    for (; e >= 13; e -= 13) mul_small(POW5_13);
    std::uint32_t rest = 1;
    for (; e > 0; --e) rest *= 5;
    return mul_small(rest);
  }
  constexpr Big32x40& mul_pow10(std::size_t e) {
    mul_pow5(e);
    return mul_pow2(e);
  }
  // Multiplies by the value whose little-endian digits are `other`.
  constexpr Big32x40& mul_digits(std::span<const std::uint32_t> other) {
    std::size_t other_len = other.size();
    while (other_len > 0 && other[other_len - 1] == 0) --other_len;
    if (other_len == 0 || is_zero()) {
      *this = Big32x40();
      return *this;
    }
    if (other_len > CAPACITY) detail::bignum_overflow();
    std::uint32_t out[2 * CAPACITY] = {};
    for (std::size_t i = 0; i < size_; ++i) {
      std::uint64_t carry = 0;
      const std::uint64_t a = base_[i];
      for (std::size_t j = 0; j < other_len; ++j) {
        carry += a * other[j] + out[i + j];
        out[i + j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
      out[i + other_len] = static_cast<std::uint32_t>(carry);
    }
    std::size_t out_len = size_ + other_len;
    while (out_len > 1 && out[out_len - 1] == 0) --out_len;
    if (out_len > CAPACITY) detail::bignum_overflow();
    for (std::size_t i = 0; i < CAPACITY; ++i) base_[i] = out[i];
    size_ = out_len;
    return *this;
  }
  // Divides by `d` (not 0) in place and returns the remainder.
  constexpr std::uint32_t div_rem_small(std::uint32_t d) noexcept {
    std::uint64_t rem = 0;
    for (std::size_t i = size_; i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | base_[i];
      base_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }

  friend constexpr std::strong_ordering operator<=>(const Big32x40& a, const Big32x40& b) noexcept {
    if (a.size_ != b.size_) return a.size_ <=> b.size_;
    for (std::size_t i = a.size_; i-- > 0;)
      if (a.base_[i] != b.base_[i]) return a.base_[i] <=> b.base_[i];
    return std::strong_ordering::equal;
  }
  friend constexpr bool operator==(const Big32x40& a, const Big32x40& b) noexcept {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  constexpr void push_digit(std::uint32_t d) {
    if (size_ == CAPACITY) detail::bignum_overflow();
    base_[size_++] = d;
  }
  constexpr void trim() noexcept {
    while (size_ > 1 && base_[size_ - 1] == 0) --size_;
  }

  // base_[size_..] are zero; size_ >= 1.
  std::uint32_t base_[CAPACITY] = {};
  std::size_t size_ = 1;
};

// The most significant digit as '{:#x}', then each lower one as "_{:08x}".
KELP_API ::kelp::fmt::Result debug_fmt(const Big32x40& value, ::kelp::fmt::Formatter& f);

namespace detail {
KELP_API ::kelp::fmt::Result debug_erased(const void* value, ::kelp::fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::num::imp::bignum

template <>
struct kelp::fmt::Debug<kelp::num::imp::bignum::Big32x40> {
  static constexpr RenderFn erased = &kelp::num::imp::bignum::detail::debug_erased;
};

#include <kelp/detail/epilogue.hpp>
