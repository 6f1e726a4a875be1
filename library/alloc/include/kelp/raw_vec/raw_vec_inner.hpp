// The growable-buffer engine behind every growable array and String: a
// capacity (in elements) and a pointer. The element size and alignment come
// with every call, so one compiled engine serves all element types.
//
// Capacity 0 holds no memory and the pointer is the alignment itself. The
// first allocation of a growing buffer is at least 8 elements of size 1, 4 of
// size up to 1024, else 1; growth at least doubles.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::raw_vec {

// Why a buffer could not grow. Display: "memory allocation failed" and the
// reason (" because the computed capacity exceeded the collection's maximum"
// or " because the memory allocator returned an error").
struct TryReserveError {
  enum class Kind : std::uint8_t { CapacityOverflow, AllocError };
  Kind kind;
  alloc::Layout layout;  // the refused layout, for AllocError

  friend constexpr bool operator==(const TryReserveError&, const TryReserveError&) = default;
};

namespace detail {
KELP_API fmt::Result display_try_reserve_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_try_reserve_error(const void* value, fmt::Formatter& f);
}  // namespace detail

// "capacity overflow".
[[noreturn]] KELP_API void capacity_overflow();
[[noreturn]] KELP_API void handle_error(TryReserveError error);

class KELP_API RawVecInner {
 public:
  explicit RawVecInner(std::size_t align) noexcept
      : cap_(0), ptr_(reinterpret_cast<std::uint8_t*>(align)) {}

  // A buffer over a block of `capacity` elements that the global allocator
  // gave (the caller hands it over), for a type that allocates its block
  // itself.
  static RawVecInner from_raw_parts(std::uint8_t* ptr, std::size_t capacity) noexcept {
    RawVecInner b(1);
    b.cap_ = capacity;
    b.ptr_ = ptr;
    return b;
  }

  std::size_t capacity(std::size_t elem_size) const noexcept { return elem_size == 0 ? ~std::size_t{0} : cap_; }
  std::uint8_t* ptr() const noexcept { return ptr_; }
  // The words themselves, for a formatting sink that exposes its block
  // (fmt::SpareRoom); the capacity word counts elements.
  std::uint8_t* const* ptr_word() const noexcept { return &ptr_; }
  const std::size_t* cap_word() const noexcept { return &cap_; }

  // The fallible operations report the error and leave the buffer as it was.
  // Each returns true on success.
  bool try_allocate_in(std::size_t capacity, bool zeroed, std::size_t elem_size, std::size_t align,
                       TryReserveError& error) noexcept;
  bool grow_amortized(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align,
                      TryReserveError& error) noexcept;
  bool grow_exact(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align,
                  TryReserveError& error) noexcept;
  // Reallocates to exactly `capacity` elements (at most the current one);
  // capacity 0 frees the block.
  bool shrink_to(std::size_t capacity, std::size_t elem_size, std::size_t align, TryReserveError& error) noexcept;

  // The capacity grow_amortized / grow_exact would choose, checked against
  // the layout rule, without touching the buffer. Element types that cannot
  // be moved with realloc allocate a fresh buffer of this capacity and move
  // their elements themselves.
  bool amortized_capacity(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align,
                          std::size_t& new_cap, TryReserveError& error) const noexcept;
  static bool exact_capacity(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align,
                             std::size_t& new_cap, TryReserveError& error) noexcept;

  // The panicking forms: capacity overflow panics, allocation failure aborts.
  void reserve(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align) {
    if (additional > cap_ - len) reserve_slow(len, additional, elem_size, align);
  }
  void reserve_exact(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align);
  void grow_one(std::size_t elem_size, std::size_t align);

  // Frees the block, if any, and leaves the buffer empty.
  void deallocate(std::size_t elem_size, std::size_t align) noexcept {
    if (cap_ != 0 && elem_size != 0) __kelp_dealloc(ptr_, cap_ * elem_size, align);
    cap_ = 0;
    ptr_ = reinterpret_cast<std::uint8_t*>(align);
  }

  static constexpr std::size_t min_non_zero_cap(std::size_t elem_size) noexcept {
    return elem_size == 1 ? 8 : elem_size <= 1024 ? 4 : 1;
  }

 private:
  void reserve_slow(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align);
  bool finish_grow(std::size_t new_cap, std::size_t elem_size, std::size_t align, TryReserveError& error) noexcept;

  std::size_t cap_;
  std::uint8_t* ptr_;
};

static_assert(sizeof(RawVecInner) == 2 * sizeof(void*));

}  // namespace kelp::raw_vec

namespace kelp::collections {
using raw_vec::TryReserveError;
}

namespace kelp::fmt {
template <> struct Display<raw_vec::TryReserveError> {
  static constexpr RenderFn erased = &raw_vec::detail::display_try_reserve_error;
};
template <> struct Debug<raw_vec::TryReserveError> {
  static constexpr RenderFn erased = &raw_vec::detail::debug_try_reserve_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
