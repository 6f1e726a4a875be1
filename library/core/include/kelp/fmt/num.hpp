// Rendering of integers and pointers: Display, Debug (honouring `x?` and
// `X?`), LowerHex, UpperHex, Octal, Binary, LowerExp, UpperExp for every
// integer width including 128 bits, and Pointer for object pointers.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/num/int_traits.hpp>

namespace kelp::fmt::num_detail {
// Decimal digits of a magnitude, with the sign decided by the caller.
KELP_API Result fmt_u64(std::uint64_t magnitude, bool is_nonnegative, Formatter& f);
KELP_API Result fmt_u128(num::u128 magnitude, bool is_nonnegative, Formatter& f);
}  // namespace kelp::fmt::num_detail

namespace kelp::fmt {

template <num::Integer T>
struct Display<T> {
  static Result fmt(T v, Formatter& f) {
    if constexpr (num::bits_v<T> == 128)
      return num_detail::fmt_u128(num::unsigned_abs(v), !(v < 0), f);
    else
      return num_detail::fmt_u64(num::unsigned_abs(v), !(v < 0), f);
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
