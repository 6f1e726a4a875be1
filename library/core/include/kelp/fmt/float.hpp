// Rendering of floating-point numbers: float, double, and _Float16 where the
// compiler has it.
//
//   kelp::String a = kelp::format("{} {:?} {:e} {:E}", 0.1, 1.0, 1234.5, 0.00012);
//   // "0.1 1.0 1.2345e3 1.2E-4"
//   kelp::String b = kelp::format("{:.3} {:+010.2} {:.2e} {:?}", 2.0f, -1.5, 0.0, 1e16);
//   // "2.000 -000001.50 0.00e0 1e16"
//
// Display prints the shortest digits that read back as the same value, in
// decimal (no exponent); with a precision it prints exactly that many
// fraction digits, rounded from the exact binary value (ties to even).
// Debug is Display with at least one fraction digit ("1.0"), switching to
// the exponential form below 1e-4 and from 1e16 on. LowerExp and UpperExp
// print d.ddd e x; with a precision, that many fraction digits. NaN prints
// "NaN" (never with a sign), infinity "inf"; -0.0 prints "-0". `+` adds a
// sign to non-negative values, `0` pads with zeros after the sign, and
// width, fill and alignment treat the number as one unit (right-aligned by
// default). The radix kinds and `{:p}` do not apply to floats: they are
// compile errors.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::num::imp::flt2dec {
struct F16Bits;
}

namespace kelp::fmt {

namespace float_ {

using F16Bits = num::imp::flt2dec::F16Bits;

// The four forms behind the renderers. `sign_plus` is the `+` flag; each
// builds the formatted parts and pads them with pad_formatted_parts.
// Decimal with the shortest digits and at least `min_frac_digits` fraction
// digits.
KELP_API Result float_to_decimal_common_shortest(Formatter& f, bool sign_plus, std::size_t min_frac_digits, double v);
KELP_API Result float_to_decimal_common_shortest(Formatter& f, bool sign_plus, std::size_t min_frac_digits, float v);
KELP_API Result float_to_decimal_common_shortest(Formatter& f, bool sign_plus, std::size_t min_frac_digits, F16Bits v);
// Decimal with exactly `frac_digits` fraction digits.
KELP_API Result float_to_decimal_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, double v);
KELP_API Result float_to_decimal_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, float v);
KELP_API Result float_to_decimal_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, F16Bits v);
// Exponential with the shortest digits.
KELP_API Result float_to_exponential_common_shortest(Formatter& f, bool sign_plus, bool upper, double v);
KELP_API Result float_to_exponential_common_shortest(Formatter& f, bool sign_plus, bool upper, float v);
KELP_API Result float_to_exponential_common_shortest(Formatter& f, bool sign_plus, bool upper, F16Bits v);
// Exponential with exactly `frac_digits` fraction digits.
KELP_API Result float_to_exponential_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, bool upper,
                                                  double v);
KELP_API Result float_to_exponential_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, bool upper,
                                                  float v);
KELP_API Result float_to_exponential_common_exact(Formatter& f, bool sign_plus, std::size_t frac_digits, bool upper,
                                                  F16Bits v);

}  // namespace float_

namespace float_detail {

// The type-erased renderers of the 16-, 32- and 64-bit floats (the value
// pointer points at the float's bytes).
template <int Bits>
struct KELP_API FloatRender {
  static Result display(const void* value, Formatter& f);
  static Result debug(const void* value, Formatter& f);
  static Result lower_exp(const void* value, Formatter& f);
  static Result upper_exp(const void* value, Formatter& f);
};

extern template struct FloatRender<16>;
extern template struct FloatRender<32>;
extern template struct FloatRender<64>;

// The same four forms with default options, from the value's bits (in the
// low bits) straight into `sink`: a format string that is one placeholder
// calls these without building a Formatter. The text goes into the sink's
// exposed room when it has enough, else out in one write.
template <int Bits>
struct KELP_API FloatPlain {
  static Result display(Write& sink, std::uint64_t bits);
  static Result debug(Write& sink, std::uint64_t bits);
  static Result lower_exp(Write& sink, std::uint64_t bits);
  static Result upper_exp(Write& sink, std::uint64_t bits);
};

extern template struct FloatPlain<16>;
extern template struct FloatPlain<32>;
extern template struct FloatPlain<64>;

template <class T>
KELP_ALWAYS_INLINE std::uint64_t bits_of(T v) noexcept {
  if constexpr (sizeof(T) == 8) {
    return __builtin_bit_cast(std::uint64_t, v);
  } else if constexpr (sizeof(T) == 4) {
    return __builtin_bit_cast(std::uint32_t, v);
  } else {
    return __builtin_bit_cast(std::uint16_t, v);
  }
}

template <class T>
concept Float = std::is_same_v<T, float> || std::is_same_v<T, double>
#if KELP_HAS_FLOAT16
                || std::is_same_v<T, _Float16>
#endif
    ;

}  // namespace float_detail

template <float_detail::Float T>
struct Display<T> {
  static constexpr RenderFn erased = &float_detail::FloatRender<8 * sizeof(T)>::display;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
  static Result plain(Write& sink, T v) {
    return float_detail::FloatPlain<8 * sizeof(T)>::display(sink, float_detail::bits_of(v));
  }
};
template <float_detail::Float T>
struct Debug<T> {
  static constexpr RenderFn erased = &float_detail::FloatRender<8 * sizeof(T)>::debug;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
  static Result plain(Write& sink, T v) {
    return float_detail::FloatPlain<8 * sizeof(T)>::debug(sink, float_detail::bits_of(v));
  }
};
template <float_detail::Float T>
struct LowerExp<T> {
  static constexpr RenderFn erased = &float_detail::FloatRender<8 * sizeof(T)>::lower_exp;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
  static Result plain(Write& sink, T v) {
    return float_detail::FloatPlain<8 * sizeof(T)>::lower_exp(sink, float_detail::bits_of(v));
  }
};
template <float_detail::Float T>
struct UpperExp<T> {
  static constexpr RenderFn erased = &float_detail::FloatRender<8 * sizeof(T)>::upper_exp;
  static Result fmt(T v, Formatter& f) { return erased(&v, f); }
  static Result plain(Write& sink, T v) {
    return float_detail::FloatPlain<8 * sizeof(T)>::upper_exp(sink, float_detail::bits_of(v));
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
