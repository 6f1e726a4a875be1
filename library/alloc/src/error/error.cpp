/*
 * Takes storage for heap-allocated errors from the library's global allocator and supplies the
 * defaults for an error with no underlying source. Each delete repeats the size and alignment
 * adjustments of its matching new, so a block is freed with the layout it was allocated with.
 */
#include <kelp/alloc/global.hpp>
#include <kelp/error/error.hpp>

namespace kelp::error {

namespace {

constexpr std::size_t DEFAULT_ALIGN = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* allocate(std::size_t size, std::size_t align) {
  // Both deletes mirror this: a size of 0 is freed as 1.
  if (size == 0) size = 1;
  void* p = __kelp_alloc(size, align);
  if (p == nullptr) [[unlikely]]
    alloc::handle_alloc_error({size, align});
  return p;
}

}  // namespace

Error::~Error() KELP_MAY_PANIC = default;

const Error* Error::source() const noexcept { return nullptr; }
const Error* Error::cause() const noexcept { return source(); }

void* Error::operator new(std::size_t size) { return allocate(size, DEFAULT_ALIGN); }
void* Error::operator new(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  // Raises small alignments only: 8 under a default of 16 becomes 16.
  return allocate(size, a < DEFAULT_ALIGN ? DEFAULT_ALIGN : a);
}
void Error::operator delete(void* ptr, std::size_t size) noexcept {
  if (ptr != nullptr) __kelp_dealloc(ptr, size == 0 ? 1 : size, DEFAULT_ALIGN);
}
void Error::operator delete(void* ptr, std::size_t size, std::align_val_t align) noexcept {
  const auto a = static_cast<std::size_t>(align);
  if (ptr != nullptr) __kelp_dealloc(ptr, size == 0 ? 1 : size, a < DEFAULT_ALIGN ? DEFAULT_ALIGN : a);
}

}  // namespace kelp::error
