/*
 * Manages an untyped, growable heap block held as a pointer and a capacity counted in elements.
 * Element size and alignment come in with each call, so one block must see the same pair for its
 * whole life. Growth has two steps: a capacity is picked, amortized or exact, and finish_grow then
 * gets the memory and stores pointer and capacity together. Steps that can fail report through a
 * TryReserveError and leave the buffer as it was; the reserve calls pass that error on to
 * handle_error.
 */
#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>

namespace kelp::raw_vec {

namespace {

constexpr std::size_t ISIZE_MAX = ~std::size_t{0} >> 1;

// The byte size of `count` elements, if the layout rule allows it.
bool layout_size(std::size_t count, std::size_t elem_size, std::size_t align, std::size_t& size) noexcept {
  if (__builtin_mul_overflow(count, elem_size, &size)) return false;
  // The size rounded up to the alignment must still fit in ISIZE_MAX: with align 8 the largest
  // size accepted is ISIZE_MAX - 7.
  return size <= ISIZE_MAX - (align - 1);
}

}  // namespace

void capacity_overflow() { panicking::panic("capacity overflow"); }

void handle_error(TryReserveError error) {
  // An overflow error carries the layout {0, 0}, so it has to be sorted out before the layout is
  // used.
  if (error.kind == TryReserveError::Kind::CapacityOverflow) capacity_overflow();
  alloc::handle_alloc_error(error.layout);
}

bool RawVecInner::try_allocate_in(std::size_t capacity, bool zeroed, std::size_t elem_size, std::size_t align,
                                  TryReserveError& error) noexcept {
  std::size_t size;
  if (!layout_size(capacity, elem_size, align, size)) {
    error = {TryReserveError::Kind::CapacityOverflow, {0, 0}};
    return false;
  }
  // Zero bytes, from a zero capacity or zero-sized elements, need no allocation. The pointer takes
  // the alignment as its value, non-null and aligned but not to be read through, and cap_ 0
  // records that there is no block.
  if (size == 0) {
    cap_ = 0;
    ptr_ = reinterpret_cast<std::uint8_t*>(align);
    return true;
  }
  void* p = zeroed ? __kelp_alloc_zeroed(size, align) : __kelp_alloc(size, align);
  if (p == nullptr) {
    error = {TryReserveError::Kind::AllocError, {size, align}};
    return false;
  }
  cap_ = capacity;
  ptr_ = static_cast<std::uint8_t*>(p);
  return true;
}

bool RawVecInner::finish_grow(std::size_t new_cap, std::size_t elem_size, std::size_t align,
                              TryReserveError& error) noexcept {
  std::size_t new_size;
  if (!layout_size(new_cap, elem_size, align, new_size)) {
    error = {TryReserveError::Kind::CapacityOverflow, {0, 0}};
    return false;
  }
  void* p;
  // A nonzero cap_ means a block exists, and realloc needs its old byte size. The product cannot
  // overflow, since that capacity passed layout_size with the same element size.
  if (cap_ != 0) {
    p = __kelp_realloc(ptr_, cap_ * elem_size, align, new_size);
  } else if (new_size != 0) {
    p = __kelp_alloc(new_size, align);
  } else {
    p = reinterpret_cast<void*>(align);
  }
  // Tested before the fields are written, so after a failure ptr_ and cap_ still describe the old
  // block.
  if (p == nullptr) {
    error = {TryReserveError::Kind::AllocError, {new_size, align}};
    return false;
  }
  ptr_ = static_cast<std::uint8_t*>(p);
  cap_ = new_cap;
  return true;
}

bool RawVecInner::amortized_capacity(std::size_t len, std::size_t additional, std::size_t elem_size,
                                     std::size_t align, std::size_t& new_cap, TryReserveError& error) const noexcept {
  std::size_t required;
  // Growing for zero-sized elements counts as overflow, because no larger block could give them
  // more room.
  if (elem_size == 0 || __builtin_add_overflow(len, additional, &required)) {
    error = {TryReserveError::Kind::CapacityOverflow, {0, 0}};
    return false;
  }
  // Doubling keeps the cost of repeated pushes low, and it saturates instead of wrapping. With
  // cap_ 4 and len 4, one more element needs 5 and gets 8, while ten more need 14 and get 14,
  // unless the minimum is higher.
  std::size_t doubled = cap_ > ~std::size_t{0} / 2 ? ~std::size_t{0} : cap_ * 2;
  std::size_t cap = doubled > required ? doubled : required;
  std::size_t min = min_non_zero_cap(elem_size);
  if (cap < min) cap = min;
  std::size_t size;
  // The limit applies to the chosen capacity, so a doubling beyond it fails even where `required`
  // alone would fit.
  if (!layout_size(cap, elem_size, align, size)) {
    error = {TryReserveError::Kind::CapacityOverflow, {0, 0}};
    return false;
  }
  new_cap = cap;
  return true;
}

bool RawVecInner::exact_capacity(std::size_t len, std::size_t additional, std::size_t elem_size,
                                 std::size_t align, std::size_t& new_cap, TryReserveError& error) noexcept {
  std::size_t required, size;
  if (elem_size == 0 || __builtin_add_overflow(len, additional, &required) ||
      !layout_size(required, elem_size, align, size)) {
    error = {TryReserveError::Kind::CapacityOverflow, {0, 0}};
    return false;
  }
  // Neither doubled nor raised to a minimum, so a series of small exact requests can reallocate
  // each time.
  new_cap = required;
  return true;
}

bool RawVecInner::grow_amortized(std::size_t len, std::size_t additional, std::size_t elem_size,
                                 std::size_t align, TryReserveError& error) noexcept {
  std::size_t new_cap;
  return amortized_capacity(len, additional, elem_size, align, new_cap, error) &&
         finish_grow(new_cap, elem_size, align, error);
}

bool RawVecInner::grow_exact(std::size_t len, std::size_t additional, std::size_t elem_size, std::size_t align,
                             TryReserveError& error) noexcept {
  std::size_t new_cap;
  return exact_capacity(len, additional, elem_size, align, new_cap, error) &&
         finish_grow(new_cap, elem_size, align, error);
}

bool RawVecInner::shrink_to(std::size_t capacity, std::size_t elem_size, std::size_t align,
                            TryReserveError& error) noexcept {
  // A buffer without a block has cap_ 0 and returns here too, so the code below has a real block
  // to free or resize.
  if (capacity >= cap_ || elem_size == 0) return true;
  if (capacity == 0) {
    deallocate(elem_size, align);
    return true;
  }
  // The new size needs no overflow check, being smaller than the current one.
  void* p = __kelp_realloc(ptr_, cap_ * elem_size, align, capacity * elem_size);
  if (p == nullptr) {
    error = {TryReserveError::Kind::AllocError, {capacity * elem_size, align}};
    return false;
  }
  ptr_ = static_cast<std::uint8_t*>(p);
  cap_ = capacity;
  return true;
}

void RawVecInner::reserve_slow(std::size_t len, std::size_t additional, std::size_t elem_size,
                               std::size_t align) {
  TryReserveError error;
  if (!grow_amortized(len, additional, elem_size, align, error)) handle_error(error);
}

void RawVecInner::reserve_exact(std::size_t len, std::size_t additional, std::size_t elem_size,
                                std::size_t align) {
  // Needs len <= capacity, or the subtraction wraps. Comparing with the free room avoids computing
  // len + additional before its overflow check.
  if (additional <= capacity(elem_size) - len) return;
  TryReserveError error;
  if (!grow_exact(len, additional, elem_size, align, error)) handle_error(error);
}

// Treats the buffer as full by passing cap_ as the length: from 8 elements the need is 9, and
// doubling gives at least 16.
void RawVecInner::grow_one(std::size_t elem_size, std::size_t align) { reserve_slow(cap_, 1, elem_size, align); }

namespace detail {

fmt::Result display_try_reserve_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const TryReserveError*>(value);
  if (auto r = f.write_str("memory allocation failed"); r.is_err()) return r;
  return f.write_str(e.kind == TryReserveError::Kind::CapacityOverflow
                         ? Str(" because the computed capacity exceeded the collection's maximum")
                         : Str(" because the memory allocator returned an error"));
}

fmt::Result debug_try_reserve_error(const void* value, fmt::Formatter& f) {
  using namespace kelp::literals;
  const auto& e = *static_cast<const TryReserveError*>(value);
  if (e.kind == TryReserveError::Kind::CapacityOverflow)
    return f.write_str("TryReserveError { kind: CapacityOverflow }");
  // An alignment is a power of two, so its trailing zero bits are the exponent: align 8 prints as
  // 8 (1 << 3).
  unsigned log2 = static_cast<unsigned>(__builtin_ctzll(e.layout.align));
  return f.write_fmt(format_args(
      "TryReserveError {{ kind: AllocError {{ layout: Layout {{ size: {}, align: {} (1 << {}) }}, "
      "non_exhaustive: () }} }}"_f,
      e.layout.size, e.layout.align, log2).args());
}

}  // namespace detail

}  // namespace kelp::raw_vec

namespace kelp::alloc {

void handle_alloc_error(Layout layout) { __kelp_alloc_error_handler(layout.size, layout.align); }

}  // namespace kelp::alloc
