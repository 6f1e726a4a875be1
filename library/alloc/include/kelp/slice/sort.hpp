// Sorting contiguous ranges: the stable sort (driftsort) and the unstable
// sort (ipnsort), with operator<, a strict less-than comparison or a key.
//
//   std::uint64_t v[5] = {5, 3, 4, 1, 2};
//   kelp::slice::sort(v);                        // 1 2 3 4 5
//   kelp::slice::sort_unstable_by(v, [](std::uint64_t a, std::uint64_t b) { return a > b; });
//   kelp::slice::sort_by_key(v, [](std::uint64_t x) { return x % 3; });
//   kelp::slice::sort_unstable(v, 3);           // the first three: pointer and length
//
// Each takes any contiguous range of mutable elements (std::vector,
// std::array, std::span, kelp::Vec, a C array) or a pointer and a length.
// The comparison is a strict less-than (as for std::sort); a key function's
// results are compared with operator<.
//
// The stable sort keeps equal elements in their order and uses a scratch of
// about half the length: a 4096-byte stack buffer when that suffices, else
// one heap block for the call (allocation failure aborts through the
// allocation-error hook). The unstable sort never allocates and is O(n log n)
// in the worst case.
//
// A comparison that is not a strict weak order never makes the sorts touch
// memory outside the range; the order is then unspecified, and a small sort
// that notices panics with "user-provided comparison function does not
// correctly implement a total order". A comparison that throws (or panics)
// leaves the range holding every one of its elements exactly once, in some
// order. Elements need noexcept moves and a noexcept destructor.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>
#include <kelp/slice/sorting/shared.hpp>
#include <kelp/slice/sorting/stable.hpp>
#include <kelp/slice/sorting/unstable.hpp>

namespace kelp::slice {

namespace sorting::stable {

inline constexpr std::size_t STACK_SCRATCH_BYTES = 4096;

// Frees the heap scratch on every way out.
struct HeapScratch {
  void* ptr;
  std::size_t bytes;
  std::size_t align;
  ~HeapScratch() { __kelp_dealloc(ptr, bytes, align); }
};

// The stable sort: scratch from a 4096-byte stack buffer when it holds the
// wanted length (all of it is used), else exactly that length on the heap.
template <class T, class F>
void driftsort_main(T* v, std::size_t len, F& is_less) {
  static_assert(sortable_element_v<T>, "sorted elements need noexcept moves and destructor");
  if (len < 2) return;
  const std::size_t want = scratch_len_for(len, sizeof(T));
  constexpr std::size_t stack_len = STACK_SCRATCH_BYTES / sizeof(T);
  if (want <= stack_len) {
    shared::StackScratch<T, stack_len> scratch;
    driftsort_with_scratch(v, len, scratch.get(), stack_len, is_less);
    return;
  }
  constexpr std::size_t align = alignof(T);
  if (want > (static_cast<std::size_t>(PTRDIFF_MAX) - (align - 1)) / sizeof(T)) raw_vec::capacity_overflow();
  const std::size_t bytes = want * sizeof(T);
  void* p = __kelp_alloc(bytes, align);
  if (p == nullptr) alloc::handle_alloc_error({bytes, align});
  HeapScratch guard{p, bytes, align};
  driftsort_with_scratch(v, len, static_cast<T*>(p), want, is_less);
}

}  // namespace sorting::stable

namespace detail {

// The elements of a contiguous range: a C array, or anything with data()
// and size() (std::vector, std::array, std::span, std::string, kelp::Vec).
// Without <iterator>, which would double the parse time of kelp/vec/vec.hpp.
template <class T, std::size_t N>
constexpr T* data_of(T (&a)[N]) noexcept {
  return a;
}
template <class T, std::size_t N>
constexpr std::size_t size_of(T (&)[N]) noexcept {
  return N;
}
template <class R>
  requires requires(R& r) { r.data(); }
constexpr auto data_of(R& r) noexcept(noexcept(r.data())) {
  return r.data();
}
template <class R>
  requires requires(R& r) { r.size(); }
constexpr std::size_t size_of(R& r) noexcept(noexcept(r.size())) {
  return r.size();
}

template <class R>
concept SortableRange = requires(R& r) {
  { detail::data_of(r) };
  { detail::size_of(r) };
} && std::is_pointer_v<decltype(detail::data_of(std::declval<R&>()))> &&
    sorting::sortable_element_v<std::remove_pointer_t<decltype(detail::data_of(std::declval<R&>()))>>;

template <class T>
struct OperatorLess {
  bool operator()(const T& a, const T& b) const { return a < b; }
};

// A number as an unsigned 64-bit word with the same order: unsigned ones
// as they are, signed ones with the sign bit flipped.
template <class I>
constexpr std::uint64_t ordered_bits(I x) noexcept {
  if constexpr (std::is_signed_v<I>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) ^ (std::uint64_t{1} << 63);
  } else {
    return static_cast<std::uint64_t>(x);
  }
}

template <class I>
inline constexpr bool word_integer_v = std::is_integral_v<I> && sizeof(I) <= 8;

// operator< of a pair of numbers without a branch. The short-circuit form
// branches on the first halves, which for random keys is a coin toss per
// comparison and undoes the branch-free partition and merges. Integers up to
// 64 bits become one 128-bit comparison (first half high); other numbers
// compare both halves and combine the answers with bit operations. The same
// answer in every case, NaN and signed zeros included: the second halves
// decide only when the first ones compare equal.
template <class T>
inline constexpr bool number_pair_v = false;
template <class A, class B>
inline constexpr bool number_pair_v<std::pair<A, B>> = std::is_arithmetic_v<A> && std::is_arithmetic_v<B>;

template <class A, class B>
  requires number_pair_v<std::pair<A, B>>
struct OperatorLess<std::pair<A, B>> {
  bool operator()(const std::pair<A, B>& a, const std::pair<A, B>& b) const {
    if constexpr (word_integer_v<A> && word_integer_v<B>) {
      using U = unsigned __int128;
      const U x = (static_cast<U>(ordered_bits(a.first)) << 64) | ordered_bits(a.second);
      const U y = (static_cast<U>(ordered_bits(b.first)) << 64) | ordered_bits(b.second);
      return x < y;
    } else {
      return static_cast<bool>(static_cast<int>(a.first < b.first) |
                               (static_cast<int>(a.first == b.first) & static_cast<int>(a.second < b.second)));
    }
  }
};

// A key that is a pair of numbers is compared by the branch-free form
// above; any other with its operator<.
template <class T, class K>
struct KeyLess {
  K& key;
  bool operator()(const T& a, const T& b) {
    using Key = std::remove_cvref_t<decltype(key(a))>;
    if constexpr (number_pair_v<Key>) {
      return OperatorLess<Key>{}(key(a), key(b));
    } else {
      return key(a) < key(b);
    }
  }
};

}  // namespace detail

// ---- Stable ----------------------------------------------------------------

// Sorts v[0..len) by `is_less`, keeping equal elements in order.
template <class T, class F>
void sort_by(T* v, std::size_t len, F is_less) {
  sorting::stable::driftsort_main(v, len, is_less);
}
template <class T>
void sort(T* v, std::size_t len) {
  detail::OperatorLess<T> less;
  sorting::stable::driftsort_main(v, len, less);
}
template <class T, class K>
void sort_by_key(T* v, std::size_t len, K key) {
  detail::KeyLess<T, K> less{key};
  sorting::stable::driftsort_main(v, len, less);
}
template <detail::SortableRange R>
void sort(R&& range) {
  sort(detail::data_of(range), detail::size_of(range));
}
template <detail::SortableRange R, class F>
void sort_by(R&& range, F is_less) {
  sort_by(detail::data_of(range), detail::size_of(range), std::move(is_less));
}
template <detail::SortableRange R, class K>
void sort_by_key(R&& range, K key) {
  sort_by_key(detail::data_of(range), detail::size_of(range), std::move(key));
}

// ---- Unstable --------------------------------------------------------------

// Sorts v[0..len) by `is_less`; equal elements end in any order.
template <class T, class F>
void sort_unstable_by(T* v, std::size_t len, F is_less) {
  sorting::unstable::ipnsort(v, len, is_less);
}
template <class T>
void sort_unstable(T* v, std::size_t len) {
  detail::OperatorLess<T> less;
  sorting::unstable::ipnsort(v, len, less);
}
template <class T, class K>
void sort_unstable_by_key(T* v, std::size_t len, K key) {
  detail::KeyLess<T, K> less{key};
  sorting::unstable::ipnsort(v, len, less);
}
template <detail::SortableRange R>
void sort_unstable(R&& range) {
  sort_unstable(detail::data_of(range), detail::size_of(range));
}
template <detail::SortableRange R, class F>
void sort_unstable_by(R&& range, F is_less) {
  sort_unstable_by(detail::data_of(range), detail::size_of(range), std::move(is_less));
}
template <detail::SortableRange R, class K>
void sort_unstable_by_key(R&& range, K key) {
  sort_unstable_by_key(detail::data_of(range), detail::size_of(range), std::move(key));
}

}  // namespace kelp::slice

#include <kelp/detail/epilogue.hpp>
