// kelp::num::NonZero<T>: an integer that is known not to be zero.
//
//   auto n = kelp::num::NonZero<std::uint32_t>::new_(5);       // Some
//   auto z = kelp::num::NonZero<std::uint32_t>::new_(0);       // None
//   std::uint32_t v = n.unwrap().get();
//
// kelp::str::parse<NonZero<T>> parses as T does, then gives
// ParseIntError with kind Zero for 0. Display and Debug render the value as
// T does.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/traits.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>

namespace kelp::num {

template <Integer T>
class NonZero {
 public:
  using value_type = T;

  // The value, or None for 0.
  static constexpr Option<NonZero> new_(T value) noexcept {
    if (value == 0) return {};
    return NonZero(value);
  }
  // The caller promises that `value` is not 0.
  static constexpr NonZero new_unchecked(T value) noexcept { return NonZero(value); }

  constexpr T get() const noexcept { return value_; }

  friend constexpr bool operator==(NonZero, NonZero) noexcept = default;
  friend constexpr auto operator<=>(NonZero, NonZero) noexcept = default;

 private:
  constexpr explicit NonZero(T value) noexcept : value_(value) {}
  T value_;
};

}  // namespace kelp::num

namespace kelp::fmt {
template <class T> struct Display<num::NonZero<T>> {
  static Result fmt(const num::NonZero<T>& v, Formatter& f) {
    const T value = v.get();
    return detail::render_fn<T, Kind::Display>()(&value, f);
  }
};
template <class T> struct Debug<num::NonZero<T>> {
  static Result fmt(const num::NonZero<T>& v, Formatter& f) {
    const T value = v.get();
    return detail::render_fn<T, Kind::Debug>()(&value, f);
  }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
