// The default global allocator on the C library's. malloc's alignment
// suffices up to 16 bytes when the size is at least the alignment; anything
// else goes through posix_memalign.
#include <cstdlib>
#include <cstring>

#include <kelp/alloc/error_hook.hpp>
#include <kelp/alloc/global.hpp>
#include <kelp/alloc/system.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>

namespace {

constexpr std::size_t MIN_ALIGN = 16;

void* aligned_malloc(std::size_t size, std::size_t align) noexcept {
  void* p = nullptr;
  if (::posix_memalign(&p, align > sizeof(void*) ? align : sizeof(void*), size) != 0) return nullptr;
  return p;
}

// The defaults are exported (and so interposable) themselves; the entry
// points use these bodies directly rather than another trip through the PLT.
inline void* system_alloc(std::size_t size, std::size_t align) noexcept {
  if (align <= MIN_ALIGN && align <= size) return std::malloc(size);
  return aligned_malloc(size, align);
}

inline void* system_alloc_zeroed(std::size_t size, std::size_t align) noexcept {
  if (align <= MIN_ALIGN && align <= size) return std::calloc(size, 1);
  void* p = aligned_malloc(size, align);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

inline void* system_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size) noexcept {
  if (align <= MIN_ALIGN && align <= new_size) return std::realloc(ptr, new_size);
  void* p = aligned_malloc(new_size, align);
  if (p == nullptr) return nullptr;
  std::memcpy(p, ptr, old_size < new_size ? old_size : new_size);
  std::free(ptr);
  return p;
}

}  // namespace

extern "C" {

void* __rdl_alloc(std::size_t size, std::size_t align) { return system_alloc(size, align); }
void* __rdl_alloc_zeroed(std::size_t size, std::size_t align) { return system_alloc_zeroed(size, align); }
void* __rdl_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size) {
  return system_realloc(ptr, old_size, align, new_size);
}
void __rdl_dealloc(void* ptr, std::size_t, std::size_t) { std::free(ptr); }

void __rdl_alloc_error_handler(std::size_t size, std::size_t) {
  using namespace kelp::literals;
  kelp::panicking::panic_nounwind_fmt(kelp::format_args("memory allocation of {} bytes failed"_f, size), false);
}

void* __kelp_alloc(std::size_t size, std::size_t align) { return system_alloc(size, align); }
void __kelp_dealloc(void* ptr, std::size_t, std::size_t) { std::free(ptr); }
void* __kelp_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size) {
  return system_realloc(ptr, old_size, align, new_size);
}
void* __kelp_alloc_zeroed(std::size_t size, std::size_t align) { return system_alloc_zeroed(size, align); }

void __kelp_alloc_error_handler(std::size_t size, std::size_t align) { kelp::alloc::kelp_oom({size, align}); }

}  // extern "C"
