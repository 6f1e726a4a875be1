// Debug of the standard containers and wrappers, built on the Debug
// builders: sequences as lists, std::optional as Some(..) or None, pairs
// and tuples as anonymous tuples, std::monostate and std::tuple<> as ().
//
//   std::array<int, 2> a{1, 2};
//   kelp::format("{:?}", a);                              // [1, 2]
//   kelp::format("{:?}", std::optional<int>(5));          // Some(5)
//   kelp::format("{:?}", std::pair<int, char32_t>(1, U'x'));  // (1, 'x')
//   kelp::format("{:?}", std::tuple<int>(5));             // (5,)
//
// Each is there only when the element types have Debug themselves.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>

namespace kelp::fmt {

namespace detail {
template <class R>
Result debug_sequence(const R& range, Formatter& f) {
  return f.debug_list().entries(range).finish();
}
}  // namespace detail

template <class T, std::size_t Extent>
  requires detail::HasDebug<T>
struct Debug<std::span<T, Extent>> {
  static Result fmt(std::span<T, Extent> s, Formatter& f) { return detail::debug_sequence(s, f); }
};

template <class T, std::size_t N>
  requires detail::HasDebug<T>
struct Debug<std::array<T, N>> {
  static Result fmt(const std::array<T, N>& a, Formatter& f) { return detail::debug_sequence(a, f); }
};

// Arrays other than char arrays (those are text).
template <class T, std::size_t N>
  requires(detail::HasDebug<T> && !std::is_same_v<std::remove_cv_t<T>, char>)
struct Debug<T[N]> {
  static Result fmt(const T (&a)[N], Formatter& f) { return detail::debug_sequence(a, f); }
};

template <class T, class Alloc>
  requires detail::HasDebug<T>
struct Debug<std::vector<T, Alloc>> {
  static Result fmt(const std::vector<T, Alloc>& v, Formatter& f) { return detail::debug_sequence(v, f); }
};

template <class T>
  requires detail::HasDebug<T>
struct Debug<std::optional<T>> {
  static Result fmt(const std::optional<T>& o, Formatter& f) {
    return o.has_value() ? detail::debug_some(*o, f) : f.write_str("None");
  }
};

template <class A, class B>
  requires(detail::HasDebug<A> && detail::HasDebug<B>)
struct Debug<std::pair<A, B>> {
  static Result fmt(const std::pair<A, B>& p, Formatter& f) {
    return f.debug_tuple("").field(p.first).field(p.second).finish();
  }
};

template <class... T>
  requires(detail::HasDebug<T> && ...)
struct Debug<std::tuple<T...>> {
  static Result fmt(const std::tuple<T...>& t, Formatter& f) {
    if constexpr (sizeof...(T) == 0) {
      return f.pad("()");
    } else {
      DebugTuple b = f.debug_tuple("");
      std::apply([&](const auto&... xs) { (b.field(xs), ...); }, t);
      return b.finish();
    }
  }
};

// The unit value.
template <> struct Debug<std::monostate> {
  static Result fmt(std::monostate, Formatter& f) { return f.pad("()"); }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
