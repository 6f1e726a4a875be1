// The layout of a reference-counted box: two word-sized counters (strong,
// weak) and then the value.
//
//   kelp::alloc::Layout box = kelp::rc::rc_inner_layout_for_value_layout({24, 8});
//   // box == {40, 8}; the value sits at offset 16
//
// The value starts at 16 rounded up to its alignment; the box is aligned to
// max(8, value alignment) and its size rounded up to that. A box beyond the
// layout rule panics with "called `Result::unwrap()` on an `Err` value".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>

namespace kelp::rc {

KELP_API alloc::Layout rc_inner_layout_for_value_layout(alloc::Layout value);
// Where the value starts within the box.
constexpr std::size_t rc_inner_value_offset(std::size_t value_align) noexcept {
  return (16 + value_align - 1) & ~(value_align - 1);
}

}  // namespace kelp::rc

#include <kelp/detail/epilogue.hpp>
