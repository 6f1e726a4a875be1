// The pieces both slice sorts share: moving elements between the slice and
// a scratch buffer, the insertion sort, the small sort with its four- and
// eight-element pre-sorts, the merge of two sorted runs and the pivot choice.
//
//   std::uint32_t v[3] = {3, 1, 2};
//   auto less = [](std::uint32_t a, std::uint32_t b) { return a < b; };
//   kelp::slice::sorting::shared::insertion_sort_shift_left(v, 3, 1, less);
//
// Elements move by relocation: construct the destination from the source,
// then end the source. For bitwise types (trivial copy and move constructors
// and destructor, bitwise_v below) that is one memcpy and the source keeps
// its bytes; for the others it is the move constructor and the destructor,
// so every element lives in exactly one place at any moment.
// Every comparison may throw (a panic unwinds like an exception): the guards
// below put the elements back so that the slice holds each of them exactly
// once when a comparison leaves early.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <kelp/detail/construct.hpp>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::slice::sorting {

// "user-provided comparison function does not correctly implement a total order".
[[noreturn]] KELP_API void panic_on_ord_violation(const panic::Location& loc = panic::Location::caller());
// "mid > len": a partition reported more elements on its left than it has.
[[noreturn]] KELP_API void panic_mid_past_len(const panic::Location& loc = panic::Location::caller());

// What an element type needs: moves and destruction that cannot throw, so
// that putting elements back while a comparison unwinds cannot fail.
template <class T>
inline constexpr bool sortable_element_v = std::is_object_v<T> && !std::is_const_v<T> &&
                                           std::is_nothrow_move_constructible_v<T> &&
                                           std::is_nothrow_move_assignable_v<T> &&
                                           std::is_nothrow_destructible_v<T>;

namespace shared {

inline constexpr std::size_t SMALL_SORT_THRESHOLD = 32;
// The small sort's scratch: the range plus room for two eight-element pre-sorts.
inline constexpr std::size_t SMALL_SORT_SCRATCH = SMALL_SORT_THRESHOLD + 16;

// Element types whose copy and move constructors and destructor are all
// trivial. Constructing one from another copies its bytes and ending one does
// nothing, so a memcpy gives the object a copy or a move would, the bytes
// left at the source are a valid copy too, and either of the two may be
// dropped without running anything. This is wider than trivially copyable:
// std::pair and std::tuple of such types qualify, though their user-provided
// assignments make them not trivially copyable. The sorts never assign
// through these copies, so what an assignment would do does not matter.
template <class T>
inline constexpr bool bitwise_v = std::is_trivially_copy_constructible_v<T> &&
                                  std::is_trivially_move_constructible_v<T> && std::is_trivially_destructible_v<T>;

// The general small sort works on bitwise copies: only for bitwise types,
// and only small ones (its stack scratch is 48 elements). Other types take
// the insertion sort in place.
template <class T>
inline constexpr bool general_small_sort_v = bitwise_v<T> && sizeof(T) <= 96;

template <class T>
KELP_ALWAYS_INLINE void relocate(T* dst, T* src) noexcept {
  if constexpr (bitwise_v<T>) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T));
  } else {
    std::construct_at(dst, std::move(*src));
    std::destroy_at(src);
  }
}

// `n` elements between buffers that do not overlap.
template <class T>
KELP_ALWAYS_INLINE void relocate_n(T* dst, T* src, std::size_t n) noexcept {
  if constexpr (bitwise_v<T>) {
    if (n != 0) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else {
    for (std::size_t i = 0; i < n; ++i) relocate(dst + i, src + i);
  }
}

// Room for one element outside the slice.
template <class T>
struct Slot {
  alignas(T) unsigned char bytes[sizeof(T)];
  T* get() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
};

// Uninitialised storage for `N` elements on the stack.
template <class T, std::size_t N>
struct StackScratch {
  alignas(alignof(T) > 16 ? alignof(T) : 16) unsigned char bytes[N * sizeof(T)];
  T* get() noexcept { return reinterpret_cast<T*>(bytes); }
};

inline constexpr std::size_t ilog2(std::size_t n) noexcept {
  return static_cast<std::size_t>(63 - __builtin_clzll(n | 1));
}

// One element held outside the slice, and the hole it goes back into when
// the guard ends (on the way out of the loop or while unwinding).
template <class T>
struct GapGuard {
  T* gap;
  T* value;
  ~GapGuard() { relocate(gap, value); }
};

// [begin, tail) is sorted: moves *tail to its place among them.
template <class T, class F>
inline void insert_tail(T* begin, T* tail, F& is_less) {
  T* sift = tail - 1;
  if (!is_less(*tail, *sift)) return;
  Slot<T> tmp;
  relocate(tmp.get(), tail);
  GapGuard<T> gap{tail, tmp.get()};
  for (;;) {
    relocate(gap.gap, sift);
    gap.gap = sift;
    if (sift == begin) break;
    --sift;
    if (!is_less(*tmp.get(), *sift)) break;
  }
}

// Sorts v[0..len) when v[0..offset) is sorted already (1 <= offset <= len).
template <class T, class F>
inline void insertion_sort_shift_left(T* v, std::size_t len, std::size_t offset, F& is_less) {
  for (std::size_t i = offset; i < len; ++i) insert_tail(v, v + i, is_less);
}

// Copies src[0..4) into dst[0..4) in order; equal elements keep their order.
// Every comparison comes before the first copy. Bitwise types only.
template <class T, class F>
inline void sort4_stable(const T* src, T* dst, F& is_less) {
  const bool c1 = is_less(src[1], src[0]);
  const bool c2 = is_less(src[3], src[2]);
  const T* a = src + c1;
  const T* b = src + !c1;
  const T* c = src + 2 + c2;
  const T* d = src + 2 + !c2;
  // a <= b and c <= d; then the least and the greatest.
  const bool c3 = is_less(*c, *a);
  const bool c4 = is_less(*d, *b);
  const T* min = c3 ? c : a;
  const T* max = c4 ? b : d;
  const T* unknown_left = c3 ? a : (c4 ? c : b);
  const T* unknown_right = c4 ? d : (c3 ? b : c);
  const bool c5 = is_less(*unknown_right, *unknown_left);
  const T* lo = c5 ? unknown_right : unknown_left;
  const T* hi = c5 ? unknown_left : unknown_right;
  std::memcpy(static_cast<void*>(dst + 0), min, sizeof(T));
  std::memcpy(static_cast<void*>(dst + 1), lo, sizeof(T));
  std::memcpy(static_cast<void*>(dst + 2), hi, sizeof(T));
  std::memcpy(static_cast<void*>(dst + 3), max, sizeof(T));
}

// Merges the sorted halves src[0..len/2) and src[len/2..len) into dst from
// both ends at once; bitwise types only. The cursors must meet
// exactly, or the comparison is not a total order and this panics. Reads
// stay inside src whatever the comparison answers.
template <class T, class F>
inline void bidirectional_merge(const T* src, std::size_t len, T* dst, F& is_less) {
  const std::size_t half = len / 2;
  const T* left = src;
  const T* right = src + half;
  T* out = dst;
  const T* left_rev = src + half - 1;
  const T* right_rev = src + len - 1;
  T* out_rev = dst + len - 1;
  for (std::size_t i = 0; i < half; ++i) {
    // From the front: the right element only when it is strictly less.
    const bool take_left = !is_less(*right, *left);
    std::memcpy(static_cast<void*>(out), take_left ? left : right, sizeof(T));
    right += !take_left;
    left += take_left;
    ++out;
    // From the back: the left element only when it is strictly greater.
    const bool take_left_rev = is_less(*right_rev, *left_rev);
    std::memcpy(static_cast<void*>(out_rev), take_left_rev ? left_rev : right_rev, sizeof(T));
    right_rev -= !take_left_rev;
    left_rev -= take_left_rev;
    --out_rev;
  }
  const T* left_end = left_rev + 1;
  const T* right_end = right_rev + 1;
  if (len % 2 != 0) {
    const bool left_nonempty = left < left_end;
    std::memcpy(static_cast<void*>(out), left_nonempty ? left : right, sizeof(T));
    left += left_nonempty;
    right += !left_nonempty;
  }
  if (!(left == left_end && right == right_end)) [[unlikely]]
    panic_on_ord_violation();
}

template <class T, class F>
inline void sort8_stable(const T* src, T* dst, T* tmp, F& is_less) {
  sort4_stable(src, tmp, is_less);
  sort4_stable(src + 4, tmp + 4, is_less);
  bidirectional_merge(tmp, 8, dst, is_less);
}

// Copies the scratch back over the slice when the final merge unwinds.
template <class T>
struct CopyBackGuard {
  const T* src;
  T* dst;
  std::size_t len;
  ~CopyBackGuard() {
    if (len != 0) std::memcpy(static_cast<void*>(dst), src, len * sizeof(T));
  }
};

// Sorts v[0..len), 2 <= len <= 32, with `scratch` of at least len + 16
// elements. The halves are pre-sorted into the scratch (8 or 4 elements by a
// network, or one), extended there by insertion and merged back from both
// ends. Until that merge the slice itself is untouched.
template <class T, class F>
void small_sort_general(T* v, std::size_t len, T* scratch, F& is_less) {
  static_assert(general_small_sort_v<T>);
  const std::size_t half = len / 2;
  std::size_t presorted;
  if (sizeof(T) <= 16 && len >= 16) {
    sort8_stable(v, scratch, scratch + len, is_less);
    sort8_stable(v + half, scratch + half, scratch + len + 8, is_less);
    presorted = 8;
  } else if (len >= 8) {
    sort4_stable(v, scratch, is_less);
    sort4_stable(v + half, scratch + half, is_less);
    presorted = 4;
  } else {
    std::memcpy(static_cast<void*>(scratch), v, sizeof(T));
    std::memcpy(static_cast<void*>(scratch + half), v + half, sizeof(T));
    presorted = 1;
  }
  for (std::size_t offset : {std::size_t{0}, half}) {
    T* src = v + offset;
    T* dst = scratch + offset;
    const std::size_t want = offset == 0 ? half : len - half;
    for (std::size_t i = presorted; i < want; ++i) {
      std::memcpy(static_cast<void*>(dst + i), src + i, sizeof(T));
      insert_tail(dst, dst + i, is_less);
    }
  }
  CopyBackGuard<T> guard{scratch, v, len};
  bidirectional_merge(scratch, len, v, is_less);
  guard.len = 0;
}

// The small sort of both sorts: len <= 32 and, for the general form, a
// scratch of at least len + 16 elements.
template <class T, class F>
inline void small_sort(T* v, std::size_t len, T* scratch, F& is_less) {
  if (len < 2) return;
  if constexpr (general_small_sort_v<T>) {
    small_sort_general(v, len, scratch, is_less);
  } else {
    (void)scratch;
    insertion_sort_shift_left(v, len, 1, is_less);
  }
}

// Merges the sorted runs v[0..mid) and v[mid..len): the shorter one goes to
// the scratch (at least that long) and is merged back from the front (left
// shorter) or from the back (right shorter); equal elements keep their order.
// While a comparison unwinds, the rest of the scratch goes into the hole.
template <class T, class F>
void merge(T* v, std::size_t len, T* scratch, std::size_t scratch_len, std::size_t mid, F& is_less) {
  if (mid == 0 || mid >= len) return;
  const std::size_t right_len = len - mid;
  if ((mid < right_len ? mid : right_len) > scratch_len) return;
  if (mid <= right_len) {
    relocate_n(scratch, v, mid);
    struct State {
      T* buf;
      T* buf_end;
      T* dst;
      ~State() { relocate_n(dst, buf, static_cast<std::size_t>(buf_end - buf)); }
    } s{scratch, scratch + mid, v};
    T* right = v + mid;
    T* const right_end = v + len;
    while (s.buf != s.buf_end && right != right_end) {
      const bool take_right = is_less(*right, *s.buf);
      relocate(s.dst, take_right ? right : s.buf);
      right += take_right;
      s.buf += !take_right;
      ++s.dst;
    }
  } else {
    relocate_n(scratch, v + mid, right_len);
    struct State {
      T* buf;
      T* buf_end;
      T* left_end;
      ~State() { relocate_n(left_end, buf, static_cast<std::size_t>(buf_end - buf)); }
    } s{scratch, scratch + right_len, v + mid};
    T* out = v + len;
    while (s.buf != s.buf_end && s.left_end != v) {
      const bool take_left = is_less(*(s.buf_end - 1), *(s.left_end - 1));
      --out;
      if (take_left) {
        --s.left_end;
        relocate(out, s.left_end);
      } else {
        --s.buf_end;
        relocate(out, s.buf_end);
      }
    }
  }
}

// The median of three: x when (x < y) differs from (x < z), else z when
// (x < y) differs from (y < z), else y.
template <class T, class F>
inline const T* median3(const T* a, const T* b, const T* c, F& is_less) {
  const bool x = is_less(*a, *b);
  const bool y = is_less(*a, *c);
  if (x != y) return a;
  const bool z = is_less(*b, *c);
  return x != z ? c : b;
}

// With n >= 8, each of a, b, c first becomes the recursive median of the
// elements at offsets 0, 4(n/8) and 7(n/8) from it.
template <class T, class F>
const T* median3_rec(const T* a, const T* b, const T* c, std::size_t n, F& is_less) {
  if (n >= 8) {
    const std::size_t n8 = n / 8;
    a = median3_rec(a, a + n8 * 4, a + n8 * 7, n8, is_less);
    b = median3_rec(b, b + n8 * 4, b + n8 * 7, n8, is_less);
    c = median3_rec(c, c + n8 * 4, c + n8 * 7, n8, is_less);
  }
  return median3(a, b, c, is_less);
}

inline constexpr std::size_t PSEUDO_MEDIAN_REC_THRESHOLD = 64;

// The pivot's index in v[0..len), len >= 8: the median of the elements at 0,
// 4(len/8) and 7(len/8), recursive from 64 elements on.
template <class T, class F>
std::size_t choose_pivot(const T* v, std::size_t len, F& is_less) {
  const std::size_t n8 = len / 8;
  const T* a = v;
  const T* b = v + n8 * 4;
  const T* c = v + n8 * 7;
  const T* m = len < PSEUDO_MEDIAN_REC_THRESHOLD ? median3(a, b, c, is_less) : median3_rec(a, b, c, n8, is_less);
  return static_cast<std::size_t>(m - v);
}

// Reverses v[0..len) by swaps.
template <class T>
inline void reverse(T* v, std::size_t len) noexcept {
  if (len < 2) return;
  for (std::size_t i = 0, j = len - 1; i < j; ++i, --j) {
    using std::swap;
    swap(v[i], v[j]);
  }
}

// The length of the run at the start of v[0..len) and whether it is
// strictly descending (otherwise it is non-descending).
template <class T, class F>
inline std::size_t find_existing_run(const T* v, std::size_t len, bool& strictly_descending, F& is_less) {
  strictly_descending = false;
  if (len < 2) return len;
  std::size_t run = 2;
  strictly_descending = is_less(v[1], v[0]);
  if (strictly_descending) {
    while (run < len && is_less(v[run], v[run - 1])) ++run;
  } else {
    while (run < len && !is_less(v[run], v[run - 1])) ++run;
  }
  return run;
}

}  // namespace shared
}  // namespace kelp::slice::sorting

#include <kelp/detail/epilogue.hpp>
