// kelp::alloc::LayoutError: a size and alignment that break the layout rule
// (alignment a power of two, size <= isize::MAX - (alignment - 1)).
//
//   std::size_t size = 24, align = 8;
//   auto r = kelp::alloc::layout_from_size_align(size, align);
//   kelp::alloc::Layout l = r.unwrap();   // panics on a bad pair
//
// Display: "invalid parameters to Layout::from_size_align"; Debug:
// "LayoutError".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/result/result.hpp>

namespace kelp::alloc {

struct LayoutError {
  friend constexpr bool operator==(LayoutError, LayoutError) = default;
};

// The layout, if the pair follows the rule.
constexpr Result<Layout, LayoutError> layout_from_size_align(std::size_t size, std::size_t align) noexcept {
  if (align == 0 || (align & (align - 1)) != 0 || size > (~std::size_t{0} >> 1) - (align - 1))
    return Err(LayoutError{});
  return Layout{size, align};
}

}  // namespace kelp::alloc

namespace kelp::fmt {
template <> struct Display<alloc::LayoutError> {
  static Result fmt(const alloc::LayoutError&, Formatter& f) {
    return f.write_str("invalid parameters to Layout::from_size_align");
  }
};
template <> struct Debug<alloc::LayoutError> {
  static Result fmt(const alloc::LayoutError&, Formatter& f) { return f.write_str("LayoutError"); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
