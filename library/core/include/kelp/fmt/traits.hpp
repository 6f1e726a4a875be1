// The rendering kinds and their customisation points.
//
// A type opts into a kind by specialising the kind's trait with a static
// `fmt` function:
//
//   struct Point { int x, y; };
//   template <> struct kelp::fmt::Display<Point> {
//     static kelp::fmt::Result fmt(const Point& p, kelp::fmt::Formatter& f);
//   };
// (example: not a function body)
//
// Display renders `{}`, Debug `{:?}` (and `{:x?}`, `{:X?}`), LowerHex `{:x}`,
// UpperHex `{:X}`, Octal `{:o}`, Binary `{:b}`, LowerExp `{:e}`, UpperExp
// `{:E}`, Pointer `{:p}`. Using a kind the argument's type does not provide
// is a compile error.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <concepts>
#include <cstdint>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/num/int_traits.hpp>

namespace kelp::fmt {

template <class T> struct Display;
template <class T> struct Debug;
template <class T> struct LowerHex;
template <class T> struct UpperHex;
template <class T> struct Octal;
template <class T> struct Binary;
template <class T> struct LowerExp;
template <class T> struct UpperExp;
template <class T> struct Pointer;

enum class Kind : std::uint8_t {
  Display,
  Debug,
  LowerHex,
  UpperHex,
  Octal,
  Binary,
  LowerExp,
  UpperExp,
  Pointer,
};
inline constexpr std::size_t KIND_COUNT = 9;

namespace detail {

template <class T, Kind K> struct TraitOf;
template <class T> struct TraitOf<T, Kind::Display> { using type = Display<T>; };
template <class T> struct TraitOf<T, Kind::Debug> { using type = Debug<T>; };
template <class T> struct TraitOf<T, Kind::LowerHex> { using type = LowerHex<T>; };
template <class T> struct TraitOf<T, Kind::UpperHex> { using type = UpperHex<T>; };
template <class T> struct TraitOf<T, Kind::Octal> { using type = Octal<T>; };
template <class T> struct TraitOf<T, Kind::Binary> { using type = Binary<T>; };
template <class T> struct TraitOf<T, Kind::LowerExp> { using type = LowerExp<T>; };
template <class T> struct TraitOf<T, Kind::UpperExp> { using type = UpperExp<T>; };
template <class T> struct TraitOf<T, Kind::Pointer> { using type = Pointer<T>; };

template <class T, Kind K>
concept SupportsByFunction = requires(const T& v, Formatter& f) {
  { TraitOf<T, K>::type::fmt(v, f) } -> std::same_as<Result>;
};
template <class T, Kind K>
concept SupportsErased = requires {
  { TraitOf<T, K>::type::erased } -> std::convertible_to<RenderFn>;
};
template <class T, Kind K>
concept Supports = SupportsByFunction<T, K> || SupportsErased<T, K>;

template <class T, Kind K>
Result render(const void* value, Formatter& f) {
  return TraitOf<T, K>::type::fmt(*static_cast<const T*>(value), f);
}

// A trait may name an exported, type-erased function to store in the entry
// directly (`static constexpr RenderFn erased`), which saves a thunk.
template <class T, Kind K>
consteval RenderFn render_fn() {
  if constexpr (!Supports<T, K>) {
    return nullptr;
  } else if constexpr (SupportsErased<T, K>) {
    return TraitOf<T, K>::type::erased;
  } else {
    return &render<T, K>;
  }
}

template <class T>
consteval std::uint16_t supported_kinds() {
  return static_cast<std::uint16_t>(
      (Supports<T, Kind::Display> << 0) | (Supports<T, Kind::Debug> << 1) |
      (Supports<T, Kind::LowerHex> << 2) | (Supports<T, Kind::UpperHex> << 3) |
      (Supports<T, Kind::Octal> << 4) | (Supports<T, Kind::Binary> << 5) |
      (Supports<T, Kind::LowerExp> << 6) | (Supports<T, Kind::UpperExp> << 7) |
      (Supports<T, Kind::Pointer> << 8));
}

template <class T>
consteval RenderFn render_fn(Kind k) {
  switch (k) {
    case Kind::Display: return render_fn<T, Kind::Display>();
    case Kind::Debug: return render_fn<T, Kind::Debug>();
    case Kind::LowerHex: return render_fn<T, Kind::LowerHex>();
    case Kind::UpperHex: return render_fn<T, Kind::UpperHex>();
    case Kind::Octal: return render_fn<T, Kind::Octal>();
    case Kind::Binary: return render_fn<T, Kind::Binary>();
    case Kind::LowerExp: return render_fn<T, Kind::LowerExp>();
    case Kind::UpperExp: return render_fn<T, Kind::UpperExp>();
    case Kind::Pointer: return render_fn<T, Kind::Pointer>();
  }
  return nullptr;
}

// The value of an argument used as a width or precision. Negative values
// map to a value the count check rejects.
using CountFn = std::uint64_t (*)(const void* value);

template <class T>
std::uint64_t count_of(const void* value) {
  T v = *static_cast<const T*>(value);
  if constexpr (num::is_signed_v<T>) {
    if (v < 0) return ~std::uint64_t{0};
  }
  if (static_cast<num::make_unsigned_t<T>>(v) > 0xFFFF) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(v);
}

template <class T>
consteval CountFn count_fn() {
  if constexpr (num::is_integer_v<T>) return &count_of<T>;
  else return nullptr;
}

}  // namespace detail
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
