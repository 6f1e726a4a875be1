// The box layout shared by the two reference-counted boxes.
#pragma once

#include <kelp/alloc/layout_error.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::alloc::detail {

inline Layout counted_box_layout(Layout value, const panic::Location& loc) {
  constexpr std::size_t HEADER = 16;  // strong and weak counters
  std::size_t align = value.align > 8 ? value.align : 8;
  std::size_t offset = (HEADER + value.align - 1) & ~(value.align - 1);
  std::size_t size;
  bool overflow = __builtin_add_overflow(offset, value.size, &size);
  // Rounding up cannot overflow once the size passes the rule's check.
  auto checked = overflow ? Result<Layout, LayoutError>(Err(LayoutError{})) : layout_from_size_align(size, align);
  Layout unpadded = std::move(checked).unwrap(loc);
  return {(unpadded.size + align - 1) & ~(align - 1), align};
}

}  // namespace kelp::alloc::detail
