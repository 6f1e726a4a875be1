// The nodes of the B-tree map and the operations on them that know nothing
// of key order: allocation, shifting entries, splitting a full node, merging
// two siblings and moving entries between them.
//
//   using Node = kelp::collections::btree::node::LeafNode<int, int>;
//   static_assert(Node::CAPACITY == 11);
//
// A leaf holds up to 11 keys and 11 values in two arrays of uninitialised
// storage, entries 0 to len - 1 live and in key order, and the edge of its
// parent that points at it. An internal node adds 12 child pointers; edge i
// leads to the keys between key i - 1 and key i, and every child points back
// at its node and edge. Entries move by relocation (the move constructor,
// then the destructor; one memcpy for trivially copyable types), so keys and
// values need noexcept moves and destructors.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <kelp/detail/construct.hpp>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>
#include <kelp/slice/sorting/shared.hpp>

namespace kelp::collections::btree::node {

inline constexpr std::size_t B = 6;
inline constexpr std::size_t CAPACITY = 2 * B - 1;
inline constexpr std::size_t MIN_LEN = B - 1;

template <class K, class V>
struct InternalNode;

template <class K, class V>
struct LeafNode {
  static constexpr std::size_t CAPACITY = node::CAPACITY;

  InternalNode<K, V>* parent;
  std::uint16_t parent_idx;
  std::uint16_t len;
  alignas(K) unsigned char key_bytes[CAPACITY * sizeof(K)];
  alignas(V) unsigned char val_bytes[CAPACITY * sizeof(V)];

  K* keys() noexcept { return std::launder(reinterpret_cast<K*>(key_bytes)); }
  V* vals() noexcept { return std::launder(reinterpret_cast<V*>(val_bytes)); }
  const K* keys() const noexcept { return std::launder(reinterpret_cast<const K*>(key_bytes)); }
  const V* vals() const noexcept { return std::launder(reinterpret_cast<const V*>(val_bytes)); }
};

template <class K, class V>
struct InternalNode : LeafNode<K, V> {
  LeafNode<K, V>* edges[CAPACITY + 1];
};

template <class K, class V>
inline InternalNode<K, V>* as_internal(LeafNode<K, V>* n) noexcept {
  return static_cast<InternalNode<K, V>*>(n);
}

// One node of either kind, empty and without a parent. Allocation failure
// ends the process through the allocation-error hook.
template <class N>
N* allocate() {
  void* p = __kelp_alloc(sizeof(N), alignof(N));
  if (p == nullptr) alloc::handle_alloc_error({sizeof(N), alignof(N)});
  N* n = ::new (p) N;
  n->parent = nullptr;
  n->parent_idx = 0;
  n->len = 0;
  return n;
}

template <class K, class V>
inline void free_node(LeafNode<K, V>* n, std::size_t height) noexcept {
  if (height == 0) __kelp_dealloc(n, sizeof(LeafNode<K, V>), alignof(LeafNode<K, V>));
  else __kelp_dealloc(n, sizeof(InternalNode<K, V>), alignof(InternalNode<K, V>));
}

// Asks for the cache lines of a leaf ahead of a walk over its entries (the
// first six lines of a large one); harmless on any address.
template <class K, class V>
inline void prefetch_leaf(const LeafNode<K, V>* n) noexcept {
  constexpr std::size_t span = sizeof(LeafNode<K, V>) < 6 * 64 ? sizeof(LeafNode<K, V>) : 6 * 64;
  const char* c = reinterpret_cast<const char*>(n);
  for (std::size_t off = 0; off < span; off += 64) __builtin_prefetch(c + off);
  __builtin_prefetch(c + span - 1);
}

using slice::sorting::shared::relocate;
using slice::sorting::shared::Slot;
using slice::sorting::shared::relocate_n;

// Entries of at most two words move one by one within a node: a node moves
// a handful of them at a time, fewer than a call of memmove is worth (the
// compiler would turn a plain loop back into that call; the index is hidden
// from it).
template <class T>
inline constexpr bool small_copy = slice::sorting::shared::bitwise_v<T> && sizeof(T) <= 16;
inline void hide_index(std::size_t& i) noexcept { asm("" : "+r"(i)); }

// Moves base[from..from + count) `by` places right (into holes).
template <class T>
inline void shift_right(T* base, std::size_t from, std::size_t count, std::size_t by) noexcept {
  if constexpr (small_copy<T>) {
    T* const src = base + from;
    T* const dst = src + by;
    for (std::size_t i = count; i-- > 0;) {
      hide_index(i);
      std::memcpy(static_cast<void*>(dst + i), static_cast<const void*>(src + i), sizeof(T));
    }
  } else if constexpr (slice::sorting::shared::bitwise_v<T>) {
    if (count != 0) std::memmove(static_cast<void*>(base + from + by), base + from, count * sizeof(T));
  } else {
    for (std::size_t i = count; i-- > 0;) relocate(base + from + i + by, base + from + i);
  }
}

// Moves base[from..from + count) `by` places left (into holes).
template <class T>
inline void shift_left(T* base, std::size_t from, std::size_t count, std::size_t by) noexcept {
  if constexpr (small_copy<T>) {
    T* const src = base + from;
    T* const dst = src - by;
    for (std::size_t i = 0; i < count; ++i) {
      hide_index(i);
      std::memcpy(static_cast<void*>(dst + i), static_cast<const void*>(src + i), sizeof(T));
    }
  } else if constexpr (slice::sorting::shared::bitwise_v<T>) {
    if (count != 0) std::memmove(static_cast<void*>(base + from - by), base + from, count * sizeof(T));
  } else {
    for (std::size_t i = 0; i < count; ++i) relocate(base + from + i - by, base + from + i);
  }
}

// The entries [from, from + count) of a node `by` places right or left:
// keys and values together in one loop when both move inline.
template <class K, class V>
inline void shift_entries_right(LeafNode<K, V>* n, std::size_t from, std::size_t count, std::size_t by) noexcept {
  if constexpr (small_copy<K> && small_copy<V>) {
    K* const k = n->keys() + from;
    V* const v = n->vals() + from;
    for (std::size_t i = count; i-- > 0;) {
      hide_index(i);
      std::memcpy(static_cast<void*>(k + i + by), static_cast<const void*>(k + i), sizeof(K));
      std::memcpy(static_cast<void*>(v + i + by), static_cast<const void*>(v + i), sizeof(V));
    }
  } else {
    shift_right(n->keys(), from, count, by);
    shift_right(n->vals(), from, count, by);
  }
}
template <class K, class V>
inline void shift_entries_left(LeafNode<K, V>* n, std::size_t from, std::size_t count, std::size_t by) noexcept {
  if constexpr (small_copy<K> && small_copy<V>) {
    K* const k = n->keys() + from;
    V* const v = n->vals() + from;
    for (std::size_t i = 0; i < count; ++i) {
      hide_index(i);
      std::memcpy(static_cast<void*>(k + i - by), static_cast<const void*>(k + i), sizeof(K));
      std::memcpy(static_cast<void*>(v + i - by), static_cast<const void*>(v + i), sizeof(V));
    }
  } else {
    shift_left(n->keys(), from, count, by);
    shift_left(n->vals(), from, count, by);
  }
}

template <class K, class V>
inline void correct_children(InternalNode<K, V>* n, std::size_t from, std::size_t to) noexcept {
  for (std::size_t i = from; i < to; ++i) {
    n->edges[i]->parent = n;
    n->edges[i]->parent_idx = static_cast<std::uint16_t>(i);
  }
}

// Where a full node splits for an insertion at `idx`: the middle entry, and
// the side and index the new entry goes to.
struct SplitPoint {
  std::size_t middle;
  bool goes_left;
  std::size_t insert_idx;
};
inline constexpr SplitPoint splitpoint(std::size_t idx) noexcept {
  if (idx < 5) return {4, true, idx};
  if (idx == 5) return {5, true, 5};
  if (idx == 6) return {5, false, 0};
  return {6, false, idx - 7};
}

// Inserts (key, value) at idx of a node with room; for an internal node
// `edge` becomes edge idx + 1.
template <class K, class V>
inline void insert_fit(LeafNode<K, V>* n, std::size_t idx, K* key, V* val, LeafNode<K, V>* edge) noexcept {
  const std::size_t len = n->len;
  shift_entries_right(n, idx, len - idx, 1);
  relocate(n->keys() + idx, key);
  relocate(n->vals() + idx, val);
  n->len = static_cast<std::uint16_t>(len + 1);
  if (edge != nullptr) {
    InternalNode<K, V>* in = as_internal(n);
    for (std::size_t i = len + 1; i > idx + 1; --i) in->edges[i] = in->edges[i - 1];
    in->edges[idx + 1] = edge;
    correct_children(in, idx + 1, len + 2);
  }
}

// Splits a full node at `middle`: the entries after it go to a new node of
// the same kind (with the edges after it), the middle entry is relocated to
// (mid_key, mid_val). Returns the new right node.
template <class K, class V>
LeafNode<K, V>* split(LeafNode<K, V>* n, std::size_t height, std::size_t middle, K* mid_key, V* mid_val) {
  LeafNode<K, V>* right = height == 0 ? allocate<LeafNode<K, V>>() : allocate<InternalNode<K, V>>();
  const std::size_t len = n->len;
  const std::size_t moved = len - middle - 1;
  relocate_n(right->keys(), n->keys() + middle + 1, moved);
  relocate_n(right->vals(), n->vals() + middle + 1, moved);
  relocate(mid_key, n->keys() + middle);
  relocate(mid_val, n->vals() + middle);
  n->len = static_cast<std::uint16_t>(middle);
  right->len = static_cast<std::uint16_t>(moved);
  if (height > 0) {
    InternalNode<K, V>* from = as_internal(n);
    InternalNode<K, V>* to = as_internal(right);
    for (std::size_t i = 0; i <= moved; ++i) to->edges[i] = from->edges[middle + 1 + i];
    correct_children(to, 0, moved + 1);
  }
  return right;
}

// Merges edge i + 1 of `parent` into edge i, with separator i between them;
// the right node is freed. `child_height` is the children's height.
template <class K, class V>
void merge(InternalNode<K, V>* parent, std::size_t i, std::size_t child_height) noexcept {
  LeafNode<K, V>* left = parent->edges[i];
  LeafNode<K, V>* right = parent->edges[i + 1];
  const std::size_t ll = left->len;
  const std::size_t rl = right->len;
  const std::size_t pl = parent->len;
  relocate(left->keys() + ll, parent->keys() + i);
  relocate(left->vals() + ll, parent->vals() + i);
  shift_entries_left<K, V>(parent, i + 1, pl - i - 1, 1);
  relocate_n(left->keys() + ll + 1, right->keys(), rl);
  relocate_n(left->vals() + ll + 1, right->vals(), rl);
  if (child_height > 0) {
    InternalNode<K, V>* l = as_internal(left);
    InternalNode<K, V>* r = as_internal(right);
    for (std::size_t e = 0; e <= rl; ++e) l->edges[ll + 1 + e] = r->edges[e];
    correct_children(l, ll + 1, ll + 2 + rl);
  }
  for (std::size_t e = i + 1; e < pl; ++e) parent->edges[e] = parent->edges[e + 1];
  correct_children(parent, i + 1, pl);
  parent->len = static_cast<std::uint16_t>(pl - 1);
  left->len = static_cast<std::uint16_t>(ll + 1 + rl);
  free_node(right, child_height);
}

// Moves `count` entries from edge i to edge i + 1 of `parent` through
// separator i.
template <class K, class V>
void bulk_steal_left(InternalNode<K, V>* parent, std::size_t i, std::size_t count, std::size_t child_height) noexcept {
  LeafNode<K, V>* left = parent->edges[i];
  LeafNode<K, V>* right = parent->edges[i + 1];
  const std::size_t ll = left->len;
  const std::size_t rl = right->len;
  shift_entries_right(right, 0, rl, count);
  relocate(right->keys() + count - 1, parent->keys() + i);
  relocate(right->vals() + count - 1, parent->vals() + i);
  relocate_n(right->keys(), left->keys() + ll - count + 1, count - 1);
  relocate_n(right->vals(), left->vals() + ll - count + 1, count - 1);
  relocate(parent->keys() + i, left->keys() + ll - count);
  relocate(parent->vals() + i, left->vals() + ll - count);
  if (child_height > 0) {
    InternalNode<K, V>* l = as_internal(left);
    InternalNode<K, V>* r = as_internal(right);
    for (std::size_t e = rl + 1; e-- > 0;) r->edges[e + count] = r->edges[e];
    for (std::size_t e = 0; e < count; ++e) r->edges[e] = l->edges[ll - count + 1 + e];
    correct_children(r, 0, rl + count + 1);
  }
  left->len = static_cast<std::uint16_t>(ll - count);
  right->len = static_cast<std::uint16_t>(rl + count);
}

// Moves `count` entries from edge i + 1 to edge i of `parent` through
// separator i.
template <class K, class V>
void bulk_steal_right(InternalNode<K, V>* parent, std::size_t i, std::size_t count, std::size_t child_height) noexcept {
  LeafNode<K, V>* left = parent->edges[i];
  LeafNode<K, V>* right = parent->edges[i + 1];
  const std::size_t ll = left->len;
  const std::size_t rl = right->len;
  relocate(left->keys() + ll, parent->keys() + i);
  relocate(left->vals() + ll, parent->vals() + i);
  relocate_n(left->keys() + ll + 1, right->keys(), count - 1);
  relocate_n(left->vals() + ll + 1, right->vals(), count - 1);
  relocate(parent->keys() + i, right->keys() + count - 1);
  relocate(parent->vals() + i, right->vals() + count - 1);
  shift_entries_left(right, count, rl - count, count);
  if (child_height > 0) {
    InternalNode<K, V>* l = as_internal(left);
    InternalNode<K, V>* r = as_internal(right);
    for (std::size_t e = 0; e < count; ++e) l->edges[ll + 1 + e] = r->edges[e];
    correct_children(l, ll + 1, ll + 1 + count);
    for (std::size_t e = 0; e + count <= rl; ++e) r->edges[e] = r->edges[e + count];
    correct_children(r, 0, rl - count + 1);
  }
  left->len = static_cast<std::uint16_t>(ll + count);
  right->len = static_cast<std::uint16_t>(rl - count);
}

// Drops every key and value of the subtree in key order and frees its nodes.
template <class K, class V>
void destroy_subtree(LeafNode<K, V>* n, std::size_t height) noexcept {
  const std::size_t len = n->len;
  for (std::size_t i = 0; i < len; ++i) {
    if (height > 0) destroy_subtree(as_internal(n)->edges[i], height - 1);
    std::destroy_at(n->keys() + i);
    std::destroy_at(n->vals() + i);
  }
  if (height > 0) destroy_subtree(as_internal(n)->edges[len], height - 1);
  free_node(n, height);
}

}  // namespace kelp::collections::btree::node

#include <kelp/detail/epilogue.hpp>
