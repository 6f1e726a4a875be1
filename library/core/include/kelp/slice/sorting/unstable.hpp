// The unstable sort: ipnsort (a run at the start is taken as it is, else a
// pattern-defeating quicksort with a branch-free cyclic partition) that falls
// back to heapsort past 2 log2(n) bad pivots. It never allocates.
//
//   std::uint32_t v[4] = {4, 3, 1, 2};
//   auto less = [](std::uint32_t a, std::uint32_t b) { return a < b; };
//   kelp::slice::sorting::unstable::ipnsort(v, 4, less);
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstring>
#include <utility>

#include <kelp/slice/sorting/shared.hpp>

namespace kelp::slice::sorting::unstable {

// Sifts v[node] down the max-heap v[0..len).
template <class T, class F>
inline void sift_down(T* v, std::size_t len, std::size_t node, F& is_less) {
  using std::swap;
  for (;;) {
    std::size_t child = 2 * node + 1;
    if (child >= len) break;
    if (child + 1 < len) child += is_less(v[child], v[child + 1]);
    if (!is_less(v[node], v[child])) break;
    swap(v[node], v[child]);
    node = child;
  }
}

template <class T, class F>
void heapsort(T* v, std::size_t len, F& is_less) {
  using std::swap;
  for (std::size_t i = len + len / 2; i-- > 0;) {
    if (i < len) {
      swap(v[0], v[i]);
      sift_down(v, i, 0, is_less);
    } else {
      sift_down(v, len, i - len, is_less);
    }
  }
}

// Partitions v[0..len) by `goes_left(e, pivot)` (pivot outside the range)
// and returns the size of the left part. The first element is held out and
// the gap it leaves walks right: each step moves the first right-side
// element into the gap and the scanned one into its place, and counts it on
// the left when it passes; no branch depends on the answer.
template <class T, class P>
std::size_t partition_lomuto_branchless_cyclic(T* v, std::size_t len, const T& pivot, P& goes_left) {
  if (len == 0) return 0;
  shared::Slot<T> tmp;
  shared::relocate(tmp.get(), v);
  shared::GapGuard<T> gap{v, tmp.get()};
  std::size_t num_left = 0;
  T* const end = v + len;
  auto move_into_gap = [](T* hole, T* from) noexcept {
    if constexpr (shared::bitwise_v<T>) {
      std::memmove(static_cast<void*>(hole), static_cast<const void*>(from), sizeof(T));
    } else if (hole != from) {
      shared::relocate(hole, from);
    }
  };
  for (T* right = v + 1; right != end; ++right) {
    const bool right_left = goes_left(*right, pivot);
    T* left = v + num_left;
    move_into_gap(gap.gap, left);
    shared::relocate(left, right);
    gap.gap = right;
    num_left += right_left;
  }
  // The held element last: the guard puts it at the first right-side slot.
  const bool held_left = goes_left(*tmp.get(), pivot);
  T* left = v + num_left;
  move_into_gap(gap.gap, left);
  gap.gap = left;
  return num_left + held_left;
}

// Moves the pivot to the front, partitions the rest and swaps the pivot to
// the partition point, which is returned.
template <class T, class P>
std::size_t partition(T* v, std::size_t len, std::size_t pivot, P& goes_left) {
  using std::swap;
  swap(v[0], v[pivot]);
  std::size_t num_left;
  if constexpr (shared::bitwise_v<T>) {
    // Compared against a copy on the stack: the scan's stores into the
    // slice cannot reach it, so it stays in registers instead of being
    // loaded again for every element.
    shared::Slot<T> copy;
    std::memcpy(static_cast<void*>(copy.bytes), static_cast<const void*>(v), sizeof(T));
    num_left = partition_lomuto_branchless_cyclic(v + 1, len - 1, *copy.get(), goes_left);
  } else {
    num_left = partition_lomuto_branchless_cyclic(v + 1, len - 1, v[0], goes_left);
  }
  if (num_left >= len) [[unlikely]]
    panic_mid_past_len();
  swap(v[0], v[num_left]);
  return num_left;
}

template <class T, class F>
inline void small_sort(T* v, std::size_t len, F& is_less) {
  if constexpr (shared::general_small_sort_v<T>) {
    shared::StackScratch<T, shared::SMALL_SORT_SCRATCH> scratch;
    shared::small_sort(v, len, scratch.get(), is_less);
  } else {
    shared::small_sort(v, len, static_cast<T*>(nullptr), is_less);
  }
}

// Sorts v[0..len). `ancestor`, when not null, is a pivot of an enclosing
// call, outside this range, that no element here is less than.
template <class T, class F>
void quicksort(T* v, std::size_t len, const T* ancestor, std::size_t limit, F& is_less) {
  while (len > shared::SMALL_SORT_THRESHOLD) {
    if (limit == 0) {
      heapsort(v, len, is_less);
      return;
    }
    --limit;
    const std::size_t pivot = shared::choose_pivot(v, len, is_less);
    if (ancestor != nullptr && !is_less(*ancestor, v[pivot])) {
      // Equal to the ancestor: they go left with the pivot and are done.
      auto not_greater = [&is_less](const T& e, const T& p) { return !is_less(p, e); };
      const std::size_t mid = partition(v, len, pivot, not_greater);
      v += mid + 1;
      len -= mid + 1;
      ancestor = nullptr;
      continue;
    }
    const std::size_t mid = partition(v, len, pivot, is_less);
    quicksort(v, mid, ancestor, limit, is_less);
    ancestor = v + mid;
    v += mid + 1;
    len -= mid + 1;
  }
  small_sort(v, len, is_less);
}

// Sorts v[0..len) without keeping the order of equal elements.
template <class T, class F>
void ipnsort(T* v, std::size_t len, F& is_less) {
  static_assert(sortable_element_v<T>, "sorted elements need noexcept moves and destructor");
  if (len < 2) return;
  bool descending;
  const std::size_t run = shared::find_existing_run(v, len, descending, is_less);
  if (run == len) {
    if (descending) shared::reverse(v, len);
    return;
  }
  quicksort(v, len, static_cast<const T*>(nullptr), 2 * shared::ilog2(len), is_less);
}

}  // namespace kelp::slice::sorting::unstable

#include <kelp/detail/epilogue.hpp>
