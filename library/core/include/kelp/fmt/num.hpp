// Rendering of integers and pointers.
//
//   kelp::format("{} {:+} {:#x} {:08b} {:e}", 42, 7, 255u, -1, 1200);
//   // "42 +7 0xff 11111111 1.2e3"
//   const void* ptr = reinterpret_cast<const void*>(0x1000);
//   kelp::format("{:p} {:#p}", ptr, ptr);   // "0x1000 0x0000000000001000"
//
// Every integer type, 128-bit ones included, renders with Display, Debug
// (`x?` and `X?` give hexadecimal), LowerHex, UpperHex, Octal, Binary,
// LowerExp and UpperExp. The radix kinds show the bit pattern of the type's
// width (-1 as an 8-bit value is "ff") and count as non-negative, so `+`
// still prints a "+"; `#` adds the prefix "0x", "0o" or "0b". Object pointers
// and `void*` render with Pointer only.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/num/fmt_int.hpp>
#include <kelp/num/int_traits.hpp>

namespace kelp::fmt {

// Renders `address` as '{:p}' does: "0x" and the lower-case hexadecimal
// digits. With `#` the digits are zero-padded to the width, or to 16 digits
// when no width is set. The formatter's options are restored afterwards.
KELP_API Result pointer_fmt_inner(std::uintptr_t address, Formatter& f);

namespace num_detail {

// Decimal digits of a magnitude, with the sign decided by the caller.
KELP_API Result fmt_u64(std::uint64_t magnitude, bool is_nonnegative, Formatter& f);
KELP_API Result fmt_u128(num::u128 magnitude, bool is_nonnegative, Formatter& f);

// The type-erased renderers of a fixed-width integer type T, stored directly
// in argument entries. Instantiated for the ten fixed-width types only.
template <class T>
struct KELP_API IntRender {
  static Result display(const void* value, Formatter& f);
  static Result debug(const void* value, Formatter& f);
  static Result lower_hex(const void* value, Formatter& f);
  static Result upper_hex(const void* value, Formatter& f);
  static Result octal(const void* value, Formatter& f);
  static Result binary(const void* value, Formatter& f);
  static Result lower_exp(const void* value, Formatter& f);
  static Result upper_exp(const void* value, Formatter& f);
};

extern template struct IntRender<std::int8_t>;
extern template struct IntRender<std::int16_t>;
extern template struct IntRender<std::int32_t>;
extern template struct IntRender<std::int64_t>;
extern template struct IntRender<num::i128>;
extern template struct IntRender<std::uint8_t>;
extern template struct IntRender<std::uint16_t>;
extern template struct IntRender<std::uint32_t>;
extern template struct IntRender<std::uint64_t>;
extern template struct IntRender<num::u128>;

// Any object pointer (all have the representation of `const void*`).
KELP_API Result pointer(const void* value, Formatter& f);

template <class T>
using IntRenderOf = IntRender<num::fixed_width_t<T>>;

}  // namespace num_detail

// Each trait stores the exported renderer in the entry; `fmt` serves code
// that delegates to it.
template <num::Integer T>
struct Display<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::display;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct Debug<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::debug;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct LowerHex<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::lower_hex;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct UpperHex<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::upper_hex;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct Octal<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::octal;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct Binary<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::binary;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct LowerExp<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::lower_exp;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};
template <num::Integer T>
struct UpperExp<T> {
  static constexpr RenderFn erased = &num_detail::IntRenderOf<T>::upper_exp;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
};

template <class T>
  requires(!std::is_function_v<T>)
struct Pointer<T*> {
  static constexpr RenderFn erased = &num_detail::pointer;
  static Result fmt(const T* p, Formatter& f) {
    return pointer_fmt_inner(reinterpret_cast<std::uintptr_t>(p), f);
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
