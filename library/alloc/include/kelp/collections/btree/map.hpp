// kelp::BTreeMap<K, V>: an ordered map on a B-tree of nodes with up to 11
// entries each.
//
//   kelp::BTreeMap<std::uint64_t, kelp::Str> m;
//   m.insert_or_assign(3, "three");
//   kelp::Option<kelp::Str> old = m.insert(1, "one");  // None: 1 is new
//   if (const kelp::Str* s = m.get(1)) kelp::format("{}", *s);
//   m.entry(2).or_insert("two");
//   for (auto [key, value] : m) kelp::format("{}={} ", key, value);  // 1=one 2=two 3=three
//   for (auto [key, value] : m.range(2, 10)) (void)key, (void)value;
//   kelp::format("{:?}", m);                                       // {1: "one", 2: "two", 3: "three"}
//   kelp::format("{:?}", m.range(2, 10));                          // [(2, "two"), (3, "three")]
//
// Keys are ordered by a strict less-than: operator< by default (the default
// comparison compares any two types with operator<, so lookups may pass a
// key of another type, a std::string_view for std::string keys say), or a
// comparator given as the third parameter. Iterators are bidirectional and
// dereference to a pair of references (key, value), as with a std::map
// whose entries are a pair of references; `it.key()` and `it.value()` name
// the parts. Insertion and removal invalidate every iterator.
//
// Every comparison happens before the tree changes: a comparison that throws
// (or panics) leaves the map as it was. Keys and values need noexcept moves
// and destructors; node allocation failure aborts through the
// allocation-error hook.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
// std::reverse_iterator and the iterator tags without all of <iterator>
// (a third of the lines), as kelp/detail/construct.hpp does for construct_at.
#if __has_include(<bits/stl_iterator.h>) && __has_include(<bits/stl_iterator_base_types.h>)
#include <bits/stl_iterator_base_types.h>
#include <bits/stl_iterator.h>
#else
#include <iterator>
#endif
#include <type_traits>
#include <utility>

#include <kelp/collections/btree/node.hpp>
#include <kelp/config.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panicking.hpp>

namespace kelp::collections::btree::map {

namespace detail {
// "range start is greater than range end in BTreeMap".
[[noreturn]] KELP_API void range_start_after_end(const panic::Location& loc = panic::Location::caller());
// "called `Entry::occupied()` on a vacant entry" (or the vacant form).
[[noreturn]] KELP_API void entry_kind_mismatch(bool wanted_occupied,
                                              const panic::Location& loc = panic::Location::caller());
}  // namespace detail

// The default order: a < b.
struct Less {
  using is_transparent = void;
  template <class A, class B>
  constexpr bool operator()(const A& a, const B& b) const {
    return a < b;
  }
};

template <class K, class V, class Compare = Less>
class BTreeMap;

template <class K, class V, class Compare>
bool validate(const BTreeMap<K, V, Compare>& map, const char** fault) noexcept;

// A position: a node, its height and an index (of an entry, or of an edge).
template <class K, class V>
struct Handle {
  node::LeafNode<K, V>* node;
  std::size_t height;
  std::size_t idx;
};

// A bidirectional iterator over the entries; `Const` for the read-only one.
template <class K, class V, bool Const>
class Iterator {
  using Leaf = node::LeafNode<K, V>;
  using Value = std::conditional_t<Const, const V, V>;

 public:
  using value_type = std::pair<const K&, Value&>;
  using reference = std::pair<const K&, Value&>;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::bidirectional_iterator_tag;
  using iterator_category = std::bidirectional_iterator_tag;

  Iterator() noexcept = default;
  // The read-only iterator from the other.
  template <bool C = Const, class = std::enable_if_t<C>>
  Iterator(const Iterator<K, V, false>& o) noexcept : root_(o.root_), root_height_(o.root_height_), at_(o.at_) {}

  reference operator*() const noexcept { return {at_.node->keys()[at_.idx], at_.node->vals()[at_.idx]}; }
  const K& key() const noexcept { return at_.node->keys()[at_.idx]; }
  Value& value() const noexcept { return at_.node->vals()[at_.idx]; }

  Iterator& operator++() noexcept {
    if (at_.height == 0) {
      // Within a leaf, or past its last entry up to the entry after it.
      if (++at_.idx < at_.node->len) return *this;
      climb_to_next();
      return *this;
    }
    // From an entry of an internal node to the first entry of the leftmost
    // leaf after it: a node below the root is never empty.
    node::InternalNode<K, V>* in = node::as_internal(at_.node);
    if (at_.height == 1) {
      // On to the next leaf of this parent; in a tree that outgrows the
      // caches the leaf some steps ahead is asked for now, so that a walk
      // waits for the memory of several leaves at once.
      if (root_height_ >= PREFETCH_MIN_HEIGHT && at_.idx + 1 + LEAVES_AHEAD <= in->len) {
        node::prefetch_leaf(in->edges[at_.idx + 1 + LEAVES_AHEAD]);
      }
      at_ = {in->edges[at_.idx + 1], 0, 0};
    } else {
      at_ = first_leaf_edge(in->edges[at_.idx + 1], at_.height - 1, root_height_ >= PREFETCH_MIN_HEIGHT);
    }
    return *this;
  }
  Iterator operator++(int) noexcept {
    Iterator old = *this;
    ++*this;
    return old;
  }
  Iterator& operator--() noexcept {
    if (at_.node == nullptr) {
      // From the end: the last entry.
      at_ = last_leaf_edge(root_, root_height_);
    } else if (at_.height > 0) {
      at_ = last_leaf_edge(node::as_internal(at_.node)->edges[at_.idx], at_.height - 1);
    }
    // Now an edge position in a leaf: the entry before it.
    while (at_.idx == 0 && at_.node->parent != nullptr) {
      at_.idx = at_.node->parent_idx;
      at_.node = at_.node->parent;
      ++at_.height;
    }
    --at_.idx;
    return *this;
  }
  Iterator operator--(int) noexcept {
    Iterator old = *this;
    --*this;
    return old;
  }

  friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
    return a.at_.node == b.at_.node && (a.at_.node == nullptr || a.at_.idx == b.at_.idx);
  }

 private:
  template <class, class, class>
  friend class BTreeMap;
  template <class, class, bool>
  friend class Iterator;

  Iterator(Leaf* root, std::size_t root_height, Handle<K, V> at) noexcept
      : root_(root), root_height_(root_height), at_(at) {}

  // How far ahead a walk asks for leaves, and from which height of the tree
  // on (a tree of height 3 holds at least a few hundred entries, typically
  // thousands; below that the leaves are in the caches anyway).
  static constexpr std::size_t LEAVES_AHEAD = 8;
  static constexpr std::size_t PREFETCH_MIN_HEIGHT = 3;

  // The leftmost leaf below n; with `prefetch` the first leaves after it
  // (under the same parent) are asked for too.
  static Handle<K, V> first_leaf_edge(Leaf* n, std::size_t height, bool prefetch = false) noexcept {
    while (height > 0) {
      node::InternalNode<K, V>* in = node::as_internal(n);
      if (height == 1 && prefetch) {
        const std::size_t last = in->len < LEAVES_AHEAD ? in->len : LEAVES_AHEAD;
        for (std::size_t e = 1; e <= last; ++e) node::prefetch_leaf(in->edges[e]);
      }
      n = in->edges[0];
      --height;
    }
    return {n, 0, 0};
  }
  static Handle<K, V> last_leaf_edge(Leaf* n, std::size_t height) noexcept {
    while (height > 0) {
      n = node::as_internal(n)->edges[n->len];
      --height;
    }
    return {n, 0, n->len};
  }
  // From an edge position in a leaf: up while it is the node's last edge;
  // past the root it is the end.
  void climb_to_next() noexcept {
    while (at_.idx == at_.node->len) {
      if (at_.node->parent == nullptr) {
        at_ = {nullptr, 0, 0};
        return;
      }
      at_.idx = at_.node->parent_idx;
      at_.node = at_.node->parent;
      ++at_.height;
    }
  }

  Leaf* root_ = nullptr;
  std::size_t root_height_ = 0;
  Handle<K, V> at_{nullptr, 0, 0};
};

// A pair of iterators, for range-for.
template <class It>
struct Range {
  It first;
  It last;
  It begin() const noexcept { return first; }
  It end() const noexcept { return last; }
  bool is_empty() const noexcept { return first == last; }
};

template <class K, class V, class Compare>
class OccupiedEntry;
template <class K, class V, class Compare>
class VacantEntry;
template <class K, class V>
class IntoIter;
template <class K, class V, class Compare>
class Entry;

template <class K, class V, class Compare>
class KELP_GSL_OWNER BTreeMap {
  static_assert(std::is_nothrow_move_constructible_v<K> && std::is_nothrow_destructible_v<K> &&
                    std::is_nothrow_move_constructible_v<V> && std::is_nothrow_move_assignable_v<V> &&
                    std::is_nothrow_destructible_v<V>,
                "BTreeMap keys and values need noexcept moves and destructors");
  using Leaf = node::LeafNode<K, V>;
  using Internal = node::InternalNode<K, V>;

 public:
  using key_type = K;
  using mapped_type = V;
  using size_type = std::size_t;
  using key_compare = Compare;
  using iterator = Iterator<K, V, false>;
  using const_iterator = Iterator<K, V, true>;

  BTreeMap() noexcept(std::is_nothrow_default_constructible_v<Compare>) = default;
  explicit BTreeMap(Compare compare) noexcept(std::is_nothrow_move_constructible_v<Compare>)
      : compare_(std::move(compare)) {}
  // A copy with the same entries (keys and values copied in order).
  BTreeMap(const BTreeMap& other) : BTreeMap(other.compare_) {
    for (auto [k, v] : other) push_back_unchecked(K(k), V(v));
  }
  BTreeMap(BTreeMap&& other) noexcept
      : root_(other.root_), height_(other.height_), length_(other.length_), compare_(std::move(other.compare_)) {
    other.forget();
  }
  BTreeMap& operator=(const BTreeMap& other) {
    if (this != &other) {
      BTreeMap copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  BTreeMap& operator=(BTreeMap&& other) noexcept {
    if (this != &other) {
      clear();
      root_ = other.root_;
      height_ = other.height_;
      length_ = other.length_;
      compare_ = std::move(other.compare_);
      other.forget();
    }
    return *this;
  }
  ~BTreeMap() { clear(); }

  std::size_t len() const noexcept { return length_; }
  std::size_t size() const noexcept { return length_; }
  bool is_empty() const noexcept { return length_ == 0; }
  // The tree itself, for inspection: the root node (null when nothing was
  // ever inserted) and the number of internal levels above the leaves.
  const node::LeafNode<K, V>* root_node() const noexcept { return root_; }
  std::size_t height() const noexcept { return height_; }

  // Drops every entry in key order and frees every node.
  void clear() noexcept {
    if (root_ != nullptr) node::destroy_subtree(root_, height_);
    forget();
  }

  // Inserts or replaces. An existing key keeps its stored key object (`key`
  // is dropped) and the previous value is returned.
  Option<V> insert(K key, V value) {
    auto [found, h] = search(key);
    if (found) {
      Option<V> old(std::move(h.node->vals()[h.idx]));
      h.node->vals()[h.idx] = std::move(value);
      return old;
    }
    insert_at(h, std::move(key), std::move(value));
    return None;
  }

  // insert without the previous value: true when the key was new.
  bool insert_or_assign(K key, V value) {
    auto [found, h] = search(key);
    if (found) {
      h.node->vals()[h.idx] = std::move(value);
      return false;
    }
    insert_at(h, std::move(key), std::move(value));
    return true;
  }

  // The value for `key`, or null.
  template <class Q>
  V* get(const Q& key) {
    auto [found, h] = search(key);
    return found ? h.node->vals() + h.idx : nullptr;
  }
  template <class Q>
  const V* get(const Q& key) const {
    return const_cast<BTreeMap*>(this)->get(key);
  }
  template <class Q>
  bool contains_key(const Q& key) const {
    return search(key).first;
  }

  // Removes the entry for `key` and returns its value.
  template <class Q>
  Option<V> remove(const Q& key) {
    auto [found, h] = search(key);
    if (!found) return None;
    node::Slot<K> k;
    node::Slot<V> v;
    remove_kv(h, k.get(), v.get());
    std::destroy_at(k.get());
    Option<V> out(std::move(*v.get()));
    std::destroy_at(v.get());
    return out;
  }
  // Removes the entry for `key` and returns both parts.
  template <class Q>
  Option<std::pair<K, V>> remove_entry(const Q& key) {
    auto [found, h] = search(key);
    if (!found) return None;
    return take(h);
  }

  // The first and last entries (removed by pop_first / pop_last).
  Option<std::pair<K, V>> pop_first() {
    if (length_ == 0) return None;
    return take(begin().at_);
  }
  Option<std::pair<K, V>> pop_last() {
    if (length_ == 0) return None;
    return take((--end()).at_);
  }

  Entry<K, V, Compare> entry(K key);

  // Takes the entries out in key order, leaving this map empty; the nodes
  // are freed as the walk leaves them.
  IntoIter<K, V> into_iter() noexcept {
    IntoIter<K, V> it(root_, height_, length_);
    forget();
    return it;
  }

  // ---- Iteration -----------------------------------------------------------

  iterator begin() noexcept { return make<iterator>(first_entry()); }
  iterator end() noexcept { return make<iterator>({nullptr, 0, 0}); }
  const_iterator begin() const noexcept { return const_cast<BTreeMap*>(this)->begin(); }
  const_iterator end() const noexcept { return const_cast<BTreeMap*>(this)->end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  std::reverse_iterator<iterator> rbegin() noexcept { return std::reverse_iterator<iterator>(end()); }
  std::reverse_iterator<iterator> rend() noexcept { return std::reverse_iterator<iterator>(begin()); }
  std::reverse_iterator<const_iterator> rbegin() const noexcept { return std::reverse_iterator<const_iterator>(end()); }
  std::reverse_iterator<const_iterator> rend() const noexcept {
    return std::reverse_iterator<const_iterator>(begin());
  }

  // The entry for `key`, or end().
  template <class Q>
  iterator find(const Q& key) {
    auto [found, h] = search(key);
    return found ? make<iterator>(h) : end();
  }
  template <class Q>
  const_iterator find(const Q& key) const {
    return const_cast<BTreeMap*>(this)->find(key);
  }
  // The first entry whose key is not less than (greater than) `key`.
  template <class Q>
  iterator lower_bound(const Q& key) {
    return bound(key, false);
  }
  template <class Q>
  iterator upper_bound(const Q& key) {
    return bound(key, true);
  }
  template <class Q>
  const_iterator lower_bound(const Q& key) const {
    return const_cast<BTreeMap*>(this)->bound(key, false);
  }
  template <class Q>
  const_iterator upper_bound(const Q& key) const {
    return const_cast<BTreeMap*>(this)->bound(key, true);
  }

  // The entries with lo <= key < hi (range_inclusive: key <= hi). A start
  // after the end panics with "range start is greater than range end in
  // BTreeMap". The bounds are keys (a literal for a std::string key becomes
  // one), so that they compare with each other as keys do.
  Range<iterator> range(const K& lo, const K& hi) {
    if (compare_(hi, lo)) detail::range_start_after_end();
    return {lower_bound(lo), lower_bound(hi)};
  }
  Range<const_iterator> range(const K& lo, const K& hi) const {
    auto r = const_cast<BTreeMap*>(this)->range(lo, hi);
    return {r.first, r.last};
  }
  Range<iterator> range_inclusive(const K& lo, const K& hi) {
    if (compare_(hi, lo)) detail::range_start_after_end();
    return {lower_bound(lo), upper_bound(hi)};
  }
  Range<const_iterator> range_inclusive(const K& lo, const K& hi) const {
    auto r = const_cast<BTreeMap*>(this)->range_inclusive(lo, hi);
    return {r.first, r.last};
  }

  // Removes the entry at `it` (not end()) and returns the next position.
  iterator erase(const_iterator it) noexcept {
    node::Slot<K> k;
    node::Slot<V> v;
    iterator next = remove_kv(it.at_, k.get(), v.get());
    std::destroy_at(k.get());
    std::destroy_at(v.get());
    return next;
  }

 private:
  template <class, class, class>
  friend class OccupiedEntry;
  template <class, class, class>
  friend class VacantEntry;
  template <class, class, class>
  friend class Entry;
  template <class K2, class V2, class C2>
  friend bool validate(const BTreeMap<K2, V2, C2>& map, const char** fault) noexcept;

  void forget() noexcept {
    root_ = nullptr;
    height_ = 0;
    length_ = 0;
  }

  template <class It>
  It make(Handle<K, V> h) noexcept {
    return It(root_, height_, h);
  }

  Handle<K, V> first_entry() noexcept {
    if (length_ == 0) return {nullptr, 0, 0};
    return iterator::first_leaf_edge(root_, height_, height_ >= iterator::PREFETCH_MIN_HEIGHT);
  }

  // (found, the entry) or (not found, the leaf edge where the key would go).
  template <class Q>
  std::pair<bool, Handle<K, V>> search(const Q& key) const {
    Leaf* n = root_;
    if (n == nullptr) return {false, {nullptr, 0, 0}};
    std::size_t height = height_;
    for (;;) {
      const std::size_t len = n->len;
      std::size_t i = 0;
      const K* keys = n->keys();
      for (; i < len; ++i) {
        if (compare_(keys[i], key)) continue;
        if (!compare_(key, keys[i])) return {true, {n, height, i}};
        break;
      }
      if (height == 0) return {false, {n, 0, i}};
      n = node::as_internal(n)->edges[i];
      --height;
    }
  }

  template <class Q>
  iterator bound(const Q& key, bool strictly_greater) {
    if (length_ == 0) return end();
    Leaf* n = root_;
    std::size_t height = height_;
    for (;;) {
      const std::size_t len = n->len;
      std::size_t i = 0;
      const K* keys = n->keys();
      for (; i < len; ++i) {
        if (compare_(keys[i], key)) continue;
        if (!compare_(key, keys[i])) {
          if (!strictly_greater) return make<iterator>({n, height, i});
          iterator it = make<iterator>({n, height, i});
          return ++it;
        }
        break;
      }
      if (height == 0) {
        iterator it = make<iterator>({n, 0, i});
        it.climb_to_next();
        return it;
      }
      n = node::as_internal(n)->edges[i];
      --height;
    }
  }

  // Appends past the last entry without comparing; the caller keeps the order.
  void push_back_unchecked(K key, V value) {
    if (root_ == nullptr) {
      insert_at({nullptr, 0, 0}, std::move(key), std::move(value));
      return;
    }
    Leaf* n = root_;
    for (std::size_t h = height_; h > 0; --h) n = node::as_internal(n)->edges[n->len];
    insert_at({n, 0, n->len}, std::move(key), std::move(value));
  }

  // Inserts at a leaf edge (or into the empty map) and returns the entry.
  Handle<K, V> insert_at(Handle<K, V> at, K&& key, V&& value) {
    if (root_ == nullptr) {
      root_ = node::allocate<Leaf>();
      height_ = 0;
      at = {root_, 0, 0};
    }
    // The tree takes its entries by relocation: from slots of our own, so
    // that the caller's objects stay alive (moved from) for their owners.
    node::Slot<K> k;
    node::Slot<V> v;
    std::construct_at(k.get(), std::move(key));
    std::construct_at(v.get(), std::move(value));
    Handle<K, V> result = insert_recursing(at, k.get(), v.get());
    ++length_;
    return result;
  }

  // Insertion at a leaf edge with the split rule; splits propagate up.
  // Relocates *key and *value into the tree (they are holes afterwards).
  Handle<K, V> insert_recursing(Handle<K, V> at, K* key, V* value) {
    Leaf* n = at.node;
    if (n->len < node::CAPACITY) {
      node::insert_fit<K, V>(n, at.idx, key, value, nullptr);
      return {n, 0, at.idx};
    }
    const node::SplitPoint sp = node::splitpoint(at.idx);
    node::Slot<K> mid_key;
    node::Slot<V> mid_val;
    Leaf* right = node::split(n, 0, sp.middle, mid_key.get(), mid_val.get());
    Leaf* side = sp.goes_left ? n : right;
    node::insert_fit<K, V>(side, sp.insert_idx, key, value, nullptr);
    const Handle<K, V> result{side, 0, sp.insert_idx};
    // The middle entry and the new node go up.
    std::size_t height = 0;
    for (;;) {
      Internal* parent = n->parent;
      if (parent == nullptr) {
        Internal* root = node::allocate<Internal>();
        node::relocate(root->keys(), mid_key.get());
        node::relocate(root->vals(), mid_val.get());
        root->len = 1;
        root->edges[0] = n;
        root->edges[1] = right;
        node::correct_children(root, 0, 2);
        root_ = root;
        height_ = height + 1;
        return result;
      }
      const std::size_t idx = n->parent_idx;
      if (parent->len < node::CAPACITY) {
        node::insert_fit<K, V>(parent, idx, mid_key.get(), mid_val.get(), right);
        return result;
      }
      const node::SplitPoint psp = node::splitpoint(idx);
      node::Slot<K> up_key;
      node::Slot<V> up_val;
      Leaf* pright = node::split<K, V>(parent, height + 1, psp.middle, up_key.get(), up_val.get());
      Leaf* pside = psp.goes_left ? static_cast<Leaf*>(parent) : pright;
      node::insert_fit<K, V>(pside, psp.insert_idx, mid_key.get(), mid_val.get(), right);
      node::relocate(mid_key.get(), up_key.get());
      node::relocate(mid_val.get(), up_val.get());
      n = parent;
      right = pright;
      ++height;
    }
  }

  // Removes the entry at `h`, relocating its key and value to the slots;
  // returns the position of the entry after it.
  iterator remove_kv(Handle<K, V> h, K* key_out, V* val_out) noexcept {
    iterator next;
    if (h.height == 0) {
      Handle<K, V> pos = remove_leaf_kv(h, key_out, val_out);
      next = make<iterator>(pos);
      next.climb_to_next();
    } else {
      // The predecessor: the last entry of the subtree left of it.
      Leaf* n = node::as_internal(h.node)->edges[h.idx];
      for (std::size_t height = h.height - 1; height > 0; --height) n = node::as_internal(n)->edges[n->len];
      node::Slot<K> pk;
      node::Slot<V> pv;
      Handle<K, V> pos = remove_leaf_kv({n, 0, static_cast<std::size_t>(n->len - 1u)}, pk.get(), pv.get());
      // The entry after the predecessor's old place is the one to remove.
      while (pos.idx == pos.node->len) {
        pos.idx = pos.node->parent_idx;
        pos.node = pos.node->parent;
        ++pos.height;
      }
      node::relocate(key_out, pos.node->keys() + pos.idx);
      node::relocate(val_out, pos.node->vals() + pos.idx);
      node::relocate(pos.node->keys() + pos.idx, pk.get());
      node::relocate(pos.node->vals() + pos.idx, pv.get());
      // The predecessor took its place; the next entry follows it.
      next = make<iterator>(pos);
      ++next;
    }
    --length_;
    return next;
  }

  // Removes entry h.idx of a leaf and rebalances; returns the leaf edge where
  // the entry was, tracked through the rebalancing.
  Handle<K, V> remove_leaf_kv(Handle<K, V> h, K* key_out, V* val_out) noexcept {
    Leaf* leaf = h.node;
    const std::size_t len = leaf->len;
    node::relocate(key_out, leaf->keys() + h.idx);
    node::relocate(val_out, leaf->vals() + h.idx);
    node::shift_entries_left(leaf, h.idx + 1, len - h.idx - 1, 1);
    leaf->len = static_cast<std::uint16_t>(len - 1);
    Handle<K, V> pos{leaf, 0, h.idx};
    Internal* parent = leaf->parent;
    if (leaf->len < node::MIN_LEN && parent != nullptr) {
      const std::size_t p = leaf->parent_idx;
      if (p > 0) {
        Leaf* left = parent->edges[p - 1];
        if (left->len + 1u + leaf->len <= node::CAPACITY) {
          pos = {left, 0, left->len + 1u + pos.idx};
          node::merge(parent, p - 1, 0);
        } else {
          node::bulk_steal_left(parent, p - 1, 1, 0);
          ++pos.idx;
        }
      } else {
        Leaf* right = parent->edges[1];
        if (leaf->len + 1u + right->len <= node::CAPACITY) node::merge(parent, 0, 0);
        else node::bulk_steal_right(parent, 0, 1, 0);
      }
      fix_ancestors(parent, 1);
    }
    return pos;
  }

  // Refills the ancestors from `n` (at `height`) up, then drops an empty
  // internal root.
  void fix_ancestors(Internal* n, std::size_t height) noexcept {
    while (n->len < node::MIN_LEN) {
      Internal* parent = n->parent;
      if (parent == nullptr) break;
      const std::size_t p = n->parent_idx;
      if (p > 0) {
        Leaf* left = parent->edges[p - 1];
        if (left->len + 1u + n->len <= node::CAPACITY) {
          node::merge(parent, p - 1, height);
        } else {
          node::bulk_steal_left(parent, p - 1, node::MIN_LEN - n->len, height);
          break;
        }
      } else {
        Leaf* right = parent->edges[1];
        if (n->len + 1u + right->len <= node::CAPACITY) {
          node::merge(parent, 0, height);
        } else {
          node::bulk_steal_right(parent, 0, node::MIN_LEN - n->len, height);
          break;
        }
      }
      n = parent;
      ++height;
    }
    if (height_ > 0 && root_->len == 0) {
      Leaf* old = root_;
      root_ = node::as_internal(old)->edges[0];
      root_->parent = nullptr;
      node::free_node(old, height_);
      --height_;
    }
  }

  std::pair<K, V> take(Handle<K, V> h) noexcept {
    node::Slot<K> k;
    node::Slot<V> v;
    remove_kv(h, k.get(), v.get());
    std::pair<K, V> out(std::move(*k.get()), std::move(*v.get()));
    std::destroy_at(k.get());
    std::destroy_at(v.get());
    return out;
  }

  Leaf* root_ = nullptr;
  std::size_t height_ = 0;
  std::size_t length_ = 0;
  [[no_unique_address]] Compare compare_{};
};

// ---- Consuming iteration -------------------------------------------------------

// The entries of a map moved out one by one in key order (`next`), with the
// count of those left. Each node is freed once the walk has left it; the
// entries not taken are dropped, in key order, when the iterator is.
template <class K, class V>
class IntoIter {
  using Leaf = node::LeafNode<K, V>;

 public:
  IntoIter(IntoIter&& o) noexcept : front_(o.front_), root_(o.root_), root_height_(o.root_height_), length_(o.length_) {
    o.root_ = nullptr;
    o.length_ = 0;
  }
  IntoIter(const IntoIter&) = delete;
  IntoIter& operator=(const IntoIter&) = delete;
  IntoIter& operator=(IntoIter&&) = delete;
  ~IntoIter() {
    while (length_ > 0) {
      Handle<K, V> kv = dying_next();
      std::destroy_at(kv.node->keys() + kv.idx);
      std::destroy_at(kv.node->vals() + kv.idx);
    }
    deallocate_rest();
  }

  std::size_t len() const noexcept { return length_; }

  // The next entry, or None after the last one.
  Option<std::pair<K, V>> next() noexcept {
    if (length_ == 0) {
      deallocate_rest();
      return None;
    }
    Handle<K, V> kv = dying_next();
    K* k = kv.node->keys() + kv.idx;
    V* v = kv.node->vals() + kv.idx;
    Option<std::pair<K, V>> out(std::pair<K, V>(std::move(*k), std::move(*v)));
    std::destroy_at(k);
    std::destroy_at(v);
    return out;
  }

 private:
  template <class, class, class>
  friend class BTreeMap;
  IntoIter(Leaf* root, std::size_t height, std::size_t length) noexcept
      : front_{nullptr, 0, 0}, root_(root), root_height_(height), length_(length) {}

  // The entry at the front, still to be moved out; the front moves past it
  // and every node it climbs out of is freed.
  Handle<K, V> dying_next() noexcept {
    if (front_.node == nullptr) front_ = first_leaf(root_, root_height_);
    while (front_.idx == front_.node->len) {
      Leaf* n = front_.node;
      front_ = {n->parent, front_.height + 1, n->parent_idx};
      node::free_node(n, front_.height - 1);
    }
    const Handle<K, V> kv = front_;
    if (kv.height == 0) {
      front_.idx = kv.idx + 1;
    } else {
      front_ = first_leaf(node::as_internal(kv.node)->edges[kv.idx + 1], kv.height - 1);
    }
    --length_;
    return kv;
  }
  static Handle<K, V> first_leaf(Leaf* n, std::size_t height) noexcept {
    while (height > 0) {
      n = node::as_internal(n)->edges[0];
      --height;
    }
    return {n, 0, 0};
  }
  // Frees the nodes from the front up to the root.
  void deallocate_rest() noexcept {
    if (root_ == nullptr) return;
    if (front_.node == nullptr) front_ = first_leaf(root_, root_height_);
    Leaf* n = front_.node;
    std::size_t height = front_.height;
    while (n != nullptr) {
      Leaf* parent = n->parent;
      node::free_node(n, height);
      n = parent;
      ++height;
    }
    root_ = nullptr;
  }

  Handle<K, V> front_;
  Leaf* root_;
  std::size_t root_height_;
  std::size_t length_;
};

// ---- Entries -----------------------------------------------------------------

// An entry that is in the map.
template <class K, class V, class Compare>
class OccupiedEntry {
 public:
  const K& key() const noexcept { return h_.node->keys()[h_.idx]; }
  V& get() const noexcept { return h_.node->vals()[h_.idx]; }
  // The value, for as long as the map lives unchanged.
  V& into_mut() const noexcept { return get(); }
  // Replaces the value and returns the previous one.
  V insert(V value) noexcept {
    V old(std::move(get()));
    get() = std::move(value);
    return old;
  }
  // Removes the entry and returns its value.
  V remove() noexcept { return std::move(map_->take(h_).second); }
  std::pair<K, V> remove_entry() noexcept { return map_->take(h_); }

 private:
  template <class, class, class>
  friend class BTreeMap;
  template <class, class, class>
  friend class VacantEntry;
  template <class, class, class>
  friend class Entry;
  OccupiedEntry(BTreeMap<K, V, Compare>* map, Handle<K, V> h) noexcept : map_(map), h_(h) {}
  BTreeMap<K, V, Compare>* map_;
  Handle<K, V> h_;
};

// A key that is not in the map, with the place where it would go.
template <class K, class V, class Compare>
class VacantEntry {
 public:
  const K& key() const noexcept { return key_; }
  K into_key() noexcept { return std::move(key_); }
  // Inserts the value and returns it.
  V& insert(V value) { return insert_entry(std::move(value)).into_mut(); }
  OccupiedEntry<K, V, Compare> insert_entry(V value) {
    Handle<K, V> h = map_->insert_at(at_, std::move(key_), std::move(value));
    return OccupiedEntry<K, V, Compare>(map_, h);
  }

 private:
  template <class, class, class>
  friend class BTreeMap;
  template <class, class, class>
  friend class Entry;
  VacantEntry(BTreeMap<K, V, Compare>* map, Handle<K, V> at, K&& key) noexcept
      : map_(map), at_(at), key_(std::move(key)) {}
  BTreeMap<K, V, Compare>* map_;
  Handle<K, V> at_;
  K key_;
};

// The place of a key: occupied or vacant.
template <class K, class V, class Compare>
class Entry {
 public:
  bool is_occupied() const noexcept { return occupied_.is_some(); }
  bool is_vacant() const noexcept { return vacant_.is_some(); }
  // The entry of one kind; asking for the other kind panics.
  OccupiedEntry<K, V, Compare>& occupied() {
    if (!occupied_.is_some()) detail::entry_kind_mismatch(true);
    return *occupied_;
  }
  VacantEntry<K, V, Compare>& vacant() {
    if (!vacant_.is_some()) detail::entry_kind_mismatch(false);
    return *vacant_;
  }
  const K& key() const noexcept { return occupied_.is_some() ? occupied_->key() : vacant_->key(); }

  V& or_insert(V value) {
    if (occupied_.is_some()) return occupied_->into_mut();
    return vacant_->insert(std::move(value));
  }
  template <class F>
  V& or_insert_with(F make) {
    if (occupied_.is_some()) return occupied_->into_mut();
    return vacant_->insert(make());
  }
  V& or_default() {
    if (occupied_.is_some()) return occupied_->into_mut();
    return vacant_->insert(V());
  }
  template <class F>
  Entry& and_modify(F change) {
    if (occupied_.is_some()) change(occupied_->get());
    return *this;
  }

 private:
  template <class, class, class>
  friend class BTreeMap;
  explicit Entry(OccupiedEntry<K, V, Compare> o) noexcept : occupied_(o) {}
  explicit Entry(VacantEntry<K, V, Compare>&& v) noexcept : vacant_(std::move(v)) {}
  Option<OccupiedEntry<K, V, Compare>> occupied_;
  Option<VacantEntry<K, V, Compare>> vacant_;
};

template <class K, class V, class Compare>
Entry<K, V, Compare> BTreeMap<K, V, Compare>::entry(K key) {
  auto [found, h] = search(key);
  if (found) return Entry<K, V, Compare>(OccupiedEntry<K, V, Compare>(this, h));
  return Entry<K, V, Compare>(VacantEntry<K, V, Compare>(this, h, std::move(key)));
}

// Checks the invariants of the tree: node fill (at most 11 entries, at
// least 5 below the root, at least 1 in an internal root), every leaf at
// the same depth, parent links, strictly increasing keys and the length.
// On a fault returns false with a description in *fault.
template <class K, class V, class Compare>
bool validate(const BTreeMap<K, V, Compare>& map, const char** fault) noexcept {
  using Leaf = node::LeafNode<K, V>;
  const char* why = nullptr;
  std::size_t count = 0;
  const K* prev = nullptr;
  struct Walk {
    const BTreeMap<K, V, Compare>& map;
    const char*& why;
    std::size_t& count;
    const K*& prev;
    void operator()(Leaf* n, std::size_t height, bool is_root) {
      if (why != nullptr) return;
      if (n->len > node::CAPACITY) why = "node holds more than 11 entries";
      else if (!is_root && n->len < node::MIN_LEN) why = "non-root node holds fewer than 5 entries";
      else if (is_root && height > 0 && n->len == 0) why = "internal root holds no entry";
      if (why != nullptr) return;
      for (std::size_t i = 0; i <= n->len; ++i) {
        if (height > 0) {
          Leaf* child = node::as_internal(n)->edges[i];
          if (child->parent != n || child->parent_idx != i) {
            why = "child does not point back at its parent edge";
            return;
          }
          (*this)(child, height - 1, false);
          if (why != nullptr) return;
        }
        if (i == n->len) break;
        const K& k = n->keys()[i];
        if (prev != nullptr && !map.compare_(*prev, k)) {
          why = "keys are not strictly increasing";
          return;
        }
        prev = &k;
        ++count;
      }
    }
  } walk{map, why, count, prev};
  if (map.root_ == nullptr) {
    if (map.length_ != 0) why = "no root but a length";
  } else {
    if (map.root_->parent != nullptr) why = "root has a parent";
    walk(map.root_, map.height_, true);
    if (why == nullptr && count != map.length_) why = "length differs from the number of entries";
  }
  if (why != nullptr && fault != nullptr) *fault = why;
  return why == nullptr;
}

}  // namespace kelp::collections::btree::map

namespace kelp::collections {
using btree::map::BTreeMap;
}
namespace kelp {
using collections::BTreeMap;
}

// Debug of a map: {key: value, ...} in key order.
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::fmt {
template <class K, class V, class C>
  requires detail::Supports<K, Kind::Debug> && detail::Supports<V, Kind::Debug>
struct Debug<collections::btree::map::BTreeMap<K, V, C>> {
  static Result fmt(const collections::btree::map::BTreeMap<K, V, C>& m, Formatter& f) {
    return f.debug_map().entries(m).finish();
  }
};
// Debug of a range of entries: a list of (key, value) pairs.
template <class K, class V, bool C>
  requires detail::Supports<K, Kind::Debug> && detail::Supports<V, Kind::Debug>
struct Debug<collections::btree::map::Range<collections::btree::map::Iterator<K, V, C>>> {
  static Result fmt(const collections::btree::map::Range<collections::btree::map::Iterator<K, V, C>>& r,
                    Formatter& f) {
    DebugList list = f.debug_list();
    for (auto it = r.begin(); it != r.end(); ++it) {
      const K& k = it.key();
      const V& v = it.value();
      list.entry_with([&k, &v](Formatter& g) { return g.debug_tuple("").field(k).field(v).finish(); });
    }
    return list.finish();
  }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
