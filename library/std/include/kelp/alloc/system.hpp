// The default global allocator, on the C library's. The __kelp_* entry
// points forward here unless a program defines its own.
//
// Requests with alignment at most 16 and not above the size go to malloc,
// calloc or realloc; the rest to posix_memalign (alignment at least 8), a
// realloc of them copying min(old size, new size) bytes into a new block.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/config.hpp>

extern "C" {
KELP_API void* __rdl_alloc(std::size_t size, std::size_t align);
KELP_API void __rdl_dealloc(void* ptr, std::size_t size, std::size_t align);
KELP_API void* __rdl_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size);
KELP_API void* __rdl_alloc_zeroed(std::size_t size, std::size_t align);
// For programs without the std layer's hook: a panic that cannot unwind,
// "memory allocation of {size} bytes failed".
[[noreturn]] KELP_API void __rdl_alloc_error_handler(std::size_t size, std::size_t align);
}

#include <kelp/detail/epilogue.hpp>
