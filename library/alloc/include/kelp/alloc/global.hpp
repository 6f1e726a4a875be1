// The global allocation entry points. Every allocation of the library goes
// through them; a program may interpose its own definitions (they are called
// through the PLT). Sizes passed to the allocating entry points are never 0.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/config.hpp>

extern "C" {
KELP_API void* __kelp_alloc(std::size_t size, std::size_t align);
KELP_API void __kelp_dealloc(void* ptr, std::size_t size, std::size_t align);
KELP_API void* __kelp_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size);
KELP_API void* __kelp_alloc_zeroed(std::size_t size, std::size_t align);
[[noreturn]] KELP_API void __kelp_alloc_error_handler(std::size_t size, std::size_t align);
}

namespace kelp::alloc {

// A size in bytes and a power-of-two alignment, with
// size <= isize::MAX - (align - 1).
struct Layout {
  std::size_t size;
  std::size_t align;

  friend constexpr bool operator==(Layout, Layout) = default;
};

// Allocation failure never returns: the error handler runs the hook and aborts.
[[noreturn]] KELP_API void handle_alloc_error(Layout layout);

}  // namespace kelp::alloc

#include <kelp/detail/epilogue.hpp>
