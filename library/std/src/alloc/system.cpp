// The default global allocator on the C library's, and the allocation
// failure path. malloc's alignment suffices up to 16 bytes when the size is
// at least the alignment; anything else goes through posix_memalign.
#include <cstdlib>
#include <cstring>

#include <kelp/alloc/global.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/sys/stderr_raw.hpp>

namespace {

constexpr std::size_t MIN_ALIGN = 16;

void* aligned_malloc(std::size_t size, std::size_t align) noexcept {
  void* p = nullptr;
  if (::posix_memalign(&p, align > sizeof(void*) ? align : sizeof(void*), size) != 0) return nullptr;
  return p;
}

}  // namespace

extern "C" {

KELP_API void* __rdl_alloc(std::size_t size, std::size_t align) {
  if (align <= MIN_ALIGN && align <= size) return std::malloc(size);
  return aligned_malloc(size, align);
}

KELP_API void* __rdl_alloc_zeroed(std::size_t size, std::size_t align) {
  if (align <= MIN_ALIGN && align <= size) return std::calloc(size, 1);
  void* p = aligned_malloc(size, align);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

KELP_API void* __rdl_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size) {
  if (align <= MIN_ALIGN && align <= new_size) return std::realloc(ptr, new_size);
  void* p = aligned_malloc(new_size, align);
  if (p == nullptr) return nullptr;
  std::memcpy(p, ptr, old_size < new_size ? old_size : new_size);
  std::free(ptr);
  return p;
}

KELP_API void __rdl_dealloc(void* ptr, std::size_t, std::size_t) { std::free(ptr); }

void* __kelp_alloc(std::size_t size, std::size_t align) { return __rdl_alloc(size, align); }
void __kelp_dealloc(void* ptr, std::size_t size, std::size_t align) { __rdl_dealloc(ptr, size, align); }
void* __kelp_realloc(void* ptr, std::size_t old_size, std::size_t align, std::size_t new_size) {
  return __rdl_realloc(ptr, old_size, align, new_size);
}
void* __kelp_alloc_zeroed(std::size_t size, std::size_t align) { return __rdl_alloc_zeroed(size, align); }

// Until the allocation-error hook exists: the message, then abort.
void __kelp_alloc_error_handler(std::size_t size, std::size_t) {
  using namespace kelp::literals;
  kelp::sys::RawStderr err;
  (void)kelp::format_to(err, "memory allocation of {} bytes failed\n"_f, size);
  std::abort();
}

}  // extern "C"
