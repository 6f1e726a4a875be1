// The stable sort on a caller's scratch buffer: driftsort (runs found in the
// data or made by sorting, merged by a powersort-style merge policy) with a
// stable quicksort for the runs that are not sorted yet.
//
//   std::uint32_t v[4] = {4, 3, 1, 2};
//   kelp::slice::sorting::shared::StackScratch<std::uint32_t, 48> scratch;
//   auto less = [](std::uint32_t a, std::uint32_t b) { return a < b; };
//   kelp::slice::sorting::stable::driftsort_with_scratch(v, 4, scratch.get(), 48, less);
//
// The scratch holds at least max(len - len/2, 48) elements of uninitialised
// storage; kelp/slice/sort.hpp finds it (a 4096-byte stack buffer or the heap)
// and is what programs call.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

#include <kelp/slice/sorting/shared.hpp>

namespace kelp::slice::sorting::stable {

inline constexpr std::size_t MAX_FULL_ALLOC_BYTES = 8'000'000;
inline constexpr std::size_t MIN_SMALL_SORT_SCRATCH_LEN = 48;
inline constexpr std::size_t EAGER_SORT_THRESHOLD = 64;
inline constexpr std::size_t SQRT_RUN_THRESHOLD = 4096;

template <class T, class F>
void drift_sort(T* v, std::size_t len, T* scratch, std::size_t scratch_len, bool eager, F& is_less);

namespace quicksort {

inline constexpr std::size_t NONE = ~std::size_t{0};

// Stable partition of v[0..len) through the scratch (at least len): the
// elements for which `goes_left(e, pivot)` holds keep their order at the
// front, the rest keep theirs after them. The pivot itself goes left when
// `pivot_goes_left`. Returns the size of the left part; `track` (indices
// into v, or NONE) are rewritten with the new positions of those elements.
template <class T, class P>
std::size_t stable_partition(T* v, std::size_t len, T* scratch, std::size_t pivot_pos, bool pivot_goes_left,
                             P& goes_left, std::size_t (&track)[2]) {
  // Elements already scanned sit in the scratch: the left ones from its
  // front in order, the right ones from its back in reverse. Ending (or
  // unwinding from a comparison) puts them back in that order.
  struct State {
    T* v;
    T* scratch;
    std::size_t len;
    std::size_t num_left;
    std::size_t scanned;
    ~State() {
      shared::relocate_n(v, scratch, num_left);
      T* back = scratch + len - 1;
      const std::size_t num_right = scanned - num_left;
      for (std::size_t k = 0; k < num_right; ++k) shared::relocate(v + num_left + k, back - k);
    }
  } s{v, scratch, len, 0, 0};
  const T* pivot = v + pivot_pos;
  // The element scanned at i goes to scratch[num_left] or, to the right, to
  // scratch[len - 1 - (i - num_left)]: both are a base plus num_left, so the
  // choice is one select and no branch.
  T* rev = scratch + len;
  auto place = [&](std::size_t i, bool left) noexcept {
    --rev;
    if constexpr (shared::bitwise_v<T>) {
      // Bytes may be written twice: to both slots. The one the element does
      // not go to is the next free slot of its side, which the next element
      // written there overwrites (the two are one slot for the last
      // element), and nothing reads it before: the copy back takes only the
      // counted elements. One store more and no select.
      T* const to_left = scratch + s.num_left;
      T* const to_right = rev + s.num_left;
      shared::relocate(to_left, v + i);
      shared::relocate(to_right, v + i);
      s.num_left += left;
      s.scanned = i + 1;
      return left ? to_left : to_right;
    }
    // A select written as a mask: compilers turn the ?: form into a branch,
    // and a branch on a comparison of random data is mispredicted half the time.
    const std::uintptr_t mask = std::uintptr_t{0} - static_cast<std::uintptr_t>(left);
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(scratch);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(rev);
    T* dst = reinterpret_cast<T*>(b ^ ((a ^ b) & mask)) + s.num_left;
    shared::relocate(dst, v + i);
    s.num_left += left;
    s.scanned = i + 1;
    return dst;
  };
  // The pivot and the tracked elements are placed one by one; the runs
  // between them in the loop without a test.
  std::size_t special[3] = {pivot_pos, track[0], track[1]};
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (special[b] < special[a]) std::swap(special[a], special[b]);
  bool track_left[2] = {false, false};
  std::size_t track_rank[2] = {0, 0};
  std::size_t i = 0;
  for (std::size_t sp : special) {
    if (sp >= len || sp < i) continue;  // NONE, or the same index twice
    for (; i < sp; ++i) place(i, goes_left(v[i], *pivot));
    const bool left = sp == pivot_pos ? pivot_goes_left : goes_left(v[sp], *pivot);
    const std::size_t rank = left ? s.num_left : sp - s.num_left;
    for (int t = 0; t < 2; ++t) {
      if (track[t] == sp) {
        track_left[t] = left;
        track_rank[t] = rank;
      }
    }
    T* dst = place(sp, left);
    if (sp == pivot_pos) pivot = dst;
    i = sp + 1;
  }
  for (; i < len; ++i) place(i, goes_left(v[i], *pivot));
  const std::size_t num_left = s.num_left;
  for (int t = 0; t < 2; ++t)
    if (track[t] != NONE) track[t] = track_left[t] ? track_rank[t] : num_left + track_rank[t];
  return num_left;
}

// Sorts v[0..len) with the scratch (at least len and 48). `ancestor` is the
// index in v of the pivot of an enclosing call that is not greater than any
// element here, or NONE.
template <class T, class F>
void quicksort(T* v, std::size_t len, T* scratch, std::size_t scratch_len, std::size_t limit, std::size_t ancestor,
               F& is_less) {
  for (;;) {
    if (len <= shared::SMALL_SORT_THRESHOLD) {
      shared::small_sort(v, len, scratch, is_less);
      return;
    }
    if (limit == 0) {
      drift_sort(v, len, scratch, scratch_len, true, is_less);
      return;
    }
    --limit;
    const std::size_t pivot = shared::choose_pivot(v, len, is_less);
    if (ancestor != NONE && !is_less(v[ancestor], v[pivot])) {
      // No element here is less than the pivot: the ones equal to it go left
      // and are done.
      auto not_greater = [&is_less](const T& e, const T& p) { return !is_less(p, e); };
      std::size_t track[2] = {NONE, NONE};
      const std::size_t num_le = stable_partition(v, len, scratch, pivot, true, not_greater, track);
      if (num_le > len) [[unlikely]]
        panic_mid_past_len();
      v += num_le;
      len -= num_le;
      ancestor = NONE;
      continue;
    }
    std::size_t track[2] = {pivot, ancestor};
    const std::size_t num_lt = stable_partition(v, len, scratch, pivot, false, is_less, track);
    if (num_lt > len) [[unlikely]]
      panic_mid_past_len();
    // The pivot went right (it is not less than itself); the ancestor, being
    // less than the pivot, went left.
    quicksort(v + num_lt, len - num_lt, scratch, scratch_len, limit, track[0] - num_lt, is_less);
    len = num_lt;
    // A comparison that is not a total order may have sent it right.
    ancestor = track[1] < num_lt ? track[1] : NONE;
  }
}

}  // namespace quicksort

// A run: its length and whether it is sorted, in one word.
class DriftsortRun {
 public:
  static DriftsortRun new_sorted(std::size_t len) noexcept { return DriftsortRun((len << 1) | 1); }
  static DriftsortRun new_unsorted(std::size_t len) noexcept { return DriftsortRun(len << 1); }
  std::size_t len() const noexcept { return bits_ >> 1; }
  bool sorted() const noexcept { return (bits_ & 1) != 0; }
  DriftsortRun() noexcept = default;

 private:
  explicit DriftsortRun(std::size_t bits) noexcept : bits_(bits) {}
  std::size_t bits_ = 0;
};

inline std::size_t sqrt_approx(std::size_t n) noexcept {
  const std::size_t s = (shared::ilog2(n) + 1) / 2;
  return ((std::size_t{1} << s) + (n >> s)) / 2;
}

// The merge power between the run before p (length prev_len) and the new
// one at p (length next_len).
inline std::uint8_t merge_tree_depth(std::size_t left, std::size_t mid, std::size_t right,
                                     std::uint64_t scale) noexcept {
  const std::uint64_t x = static_cast<std::uint64_t>(left + mid) * scale;
  const std::uint64_t y = static_cast<std::uint64_t>(mid + right) * scale;
  const std::uint64_t z = x ^ y;
  return static_cast<std::uint8_t>(z == 0 ? 64 : __builtin_clzll(z));
}

template <class T, class F>
inline void stable_quicksort(T* v, std::size_t len, T* scratch, std::size_t scratch_len, F& is_less) {
  quicksort::quicksort(v, len, scratch, scratch_len, 2 * shared::ilog2(len), quicksort::NONE, is_less);
}

template <class T, class F>
DriftsortRun create_run(T* v, std::size_t len, T* scratch, std::size_t min_good_run_len, bool eager, F& is_less) {
  if (len >= min_good_run_len) {
    bool descending;
    const std::size_t run = shared::find_existing_run(v, len, descending, is_less);
    if (run >= min_good_run_len) {
      if (descending) shared::reverse(v, run);
      return DriftsortRun::new_sorted(run);
    }
  }
  if (eager) {
    const std::size_t n = len < shared::SMALL_SORT_THRESHOLD ? len : shared::SMALL_SORT_THRESHOLD;
    shared::small_sort(v, n, scratch, is_less);
    return DriftsortRun::new_sorted(n);
  }
  return DriftsortRun::new_unsorted(len < min_good_run_len ? len : min_good_run_len);
}

template <class T, class F>
DriftsortRun logical_merge(T* v, std::size_t len, T* scratch, std::size_t scratch_len, DriftsortRun left,
                           DriftsortRun right, F& is_less) {
  if (!left.sorted() && !right.sorted() && len <= scratch_len) return DriftsortRun::new_unsorted(len);
  const std::size_t mid = left.len();
  if (!left.sorted()) stable_quicksort(v, mid, scratch, scratch_len, is_less);
  if (!right.sorted()) stable_quicksort(v + mid, len - mid, scratch, scratch_len, is_less);
  shared::merge(v, len, scratch, scratch_len, mid, is_less);
  return DriftsortRun::new_sorted(len);
}

template <class T, class F>
void drift_sort(T* v, std::size_t len, T* scratch, std::size_t scratch_len, bool eager, F& is_less) {
  if (len < 2) return;
  const std::uint64_t scale = ((std::uint64_t{1} << 62) + len - 1) / len;
  std::size_t min_good_run_len;
  if (len <= SQRT_RUN_THRESHOLD) {
    const std::size_t half_up = len - len / 2;
    min_good_run_len = half_up < EAGER_SORT_THRESHOLD ? half_up : EAGER_SORT_THRESHOLD;
  } else {
    min_good_run_len = sqrt_approx(len);
  }
  // One entry per bit of the length, and two more.
  DriftsortRun runs[66];
  std::uint8_t depths[66];
  std::size_t stack_len = 0;
  std::size_t scan = 0;
  DriftsortRun prev = DriftsortRun::new_sorted(0);
  for (;;) {
    DriftsortRun next;
    std::uint8_t depth;
    if (scan < len) {
      next = create_run(v + scan, len - scan, scratch, min_good_run_len, eager, is_less);
      depth = merge_tree_depth(scan - prev.len(), scan, scan + next.len(), scale);
    } else {
      next = DriftsortRun::new_sorted(0);
      depth = 0;
    }
    while (stack_len > 1 && depths[stack_len - 1] >= depth) {
      const DriftsortRun left = runs[stack_len - 1];
      const std::size_t merged = left.len() + prev.len();
      prev = logical_merge(v + (scan - merged), merged, scratch, scratch_len, left, prev, is_less);
      --stack_len;
    }
    runs[stack_len] = prev;
    depths[stack_len] = depth;
    ++stack_len;
    if (scan >= len) break;
    scan += next.len();
    prev = next;
  }
  if (!prev.sorted()) stable_quicksort(v, len, scratch, scratch_len, is_less);
}

// The scratch length driftsort wants for `len` elements of `elem_size` bytes:
// max(len - len/2, min(len, 8 MB worth)), and at least 48.
inline constexpr std::size_t scratch_len_for(std::size_t len, std::size_t elem_size) noexcept {
  const std::size_t full = MAX_FULL_ALLOC_BYTES / elem_size;
  const std::size_t capped = len < full ? len : full;
  const std::size_t half_up = len - len / 2;
  const std::size_t want = half_up > capped ? half_up : capped;
  return want > MIN_SMALL_SORT_SCRATCH_LEN ? want : MIN_SMALL_SORT_SCRATCH_LEN;
}

// Sorts v[0..len) stably with the scratch (scratch_len_for(len) or more).
template <class T, class F>
void driftsort_with_scratch(T* v, std::size_t len, T* scratch, std::size_t scratch_len, F& is_less) {
  static_assert(sortable_element_v<T>, "sorted elements need noexcept moves and destructor");
  if (len < 2) return;
  drift_sort(v, len, scratch, scratch_len, len <= EAGER_SORT_THRESHOLD, is_less);
}

}  // namespace kelp::slice::sorting::stable

#include <kelp/detail/epilogue.hpp>
