// kelp::Vec<T>: a growable array on the buffer engine.
//
//   kelp::Vec<std::uint64_t> v;
//   v.push(1);
//   v.push(2);
//   std::uint64_t sum = 0;
//   for (auto x : v) sum += x;
//   std::span<const std::uint64_t> s = v;
//
// Growth follows the engine's rule (the first allocation holds 8 elements of
// 1 byte, 4 of up to 1024 bytes, else 1; then at least doubling). A capacity
// overflow panics and allocation failure aborts; the try_ forms return the
// error and leave the vector as it was. Trivially copyable elements move with
// the allocator's realloc; any other element type is moved into a fresh block
// by its move constructor and destroyed in the old one.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <kelp/detail/construct.hpp>
#include <span>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panicking.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>
#include <kelp/result/result.hpp>
#include <kelp/slice/sort.hpp>

namespace kelp::vec {

namespace detail {
// "insertion index (is {}) should be <= len (is {})".
[[noreturn]] KELP_API void insert_out_of_bounds(std::size_t index, std::size_t len,
                                               const panic::Location& loc = panic::Location::caller());
// "removal index (is {}) should be < len (is {})".
[[noreturn]] KELP_API void remove_out_of_bounds(std::size_t index, std::size_t len,
                                               const panic::Location& loc = panic::Location::caller());
}  // namespace detail

template <class T>
class KELP_GSL_OWNER Vec {
  static_assert(std::is_object_v<T> && !std::is_const_v<T>, "Vec holds mutable objects");
  static constexpr std::size_t SIZE = sizeof(T);
  static constexpr std::size_t ALIGN = alignof(T);
  // Elements that realloc may move byte by byte.
  static constexpr bool BITWISE = std::is_trivially_copyable_v<T>;

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vec() noexcept : buf_(ALIGN), len_(0) {}
  // The items, with capacity exactly their count.
  Vec(std::initializer_list<T> items) : Vec() {
    reserve_exact(items.size());
    extend_from_slice(std::span<const T>(items.begin(), items.size()));
  }
  // A copy whose capacity is exactly the length.
  Vec(const Vec& other) : Vec() {
    reserve_exact(other.len_);
    extend_from_slice(other.as_span());
  }
  Vec(Vec&& other) noexcept : buf_(other.buf_), len_(other.len_) { other.forget(); }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      extend_from_slice(other.as_span());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept(std::is_nothrow_destructible_v<T>) {
    if (this != &other) {
      release();
      buf_ = other.buf_;
      len_ = other.len_;
      other.forget();
    }
    return *this;
  }
  ~Vec() noexcept(std::is_nothrow_destructible_v<T>) { release(); }

  // An empty vector with room for exactly `capacity` elements.
  static Vec with_capacity(std::size_t capacity) {
    Vec v;
    raw_vec::TryReserveError error;
    if (!v.buf_.try_allocate_in(capacity, false, SIZE, ALIGN, error)) raw_vec::handle_error(error);
    return v;
  }

  std::size_t len() const noexcept { return len_; }
  std::size_t size() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }
  std::size_t capacity() const noexcept { return buf_.capacity(SIZE); }
  T* data() noexcept { return reinterpret_cast<T*>(buf_.ptr()); }
  const T* data() const noexcept { return reinterpret_cast<const T*>(buf_.ptr()); }

  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + len_; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + len_; }

  std::span<T> as_mut_span() noexcept { return {data(), len_}; }
  std::span<const T> as_span() const noexcept { return {data(), len_}; }
  operator std::span<T>() noexcept { return as_mut_span(); }
  operator std::span<const T>() const noexcept { return as_span(); }

  // Bounds-checked: an index at or past the length panics.
  T& operator[](std::size_t index) {
    if (index >= len_) [[unlikely]]
      panicking::panic_bounds_check(index, len_);
    return data()[index];
  }
  const T& operator[](std::size_t index) const {
    if (index >= len_) [[unlikely]]
      panicking::panic_bounds_check(index, len_);
    return data()[index];
  }

  // Appends one element; grows by the amortized rule when full.
  void push(const T& value) {
    std::size_t len = len_;
    if (len == buf_.capacity(SIZE)) [[unlikely]] {
      T copy(value);  // `value` may live in this vector
      grow_one();
      std::construct_at(data() + len, std::move(copy));
    } else {
      std::construct_at(data() + len, value);
    }
    len_ = len + 1;
  }
  void push(T&& value) {
    std::size_t len = len_;
    if (len == buf_.capacity(SIZE)) [[unlikely]] {
      T moved(std::move(value));
      grow_one();
      std::construct_at(data() + len, std::move(moved));
    } else {
      std::construct_at(data() + len, std::move(value));
    }
    len_ = len + 1;
  }
  // Constructs an element in place at the end and returns it.
  template <class... A>
  T& emplace(A&&... args) {
    if (len_ == buf_.capacity(SIZE)) [[unlikely]] {
      T made(std::forward<A>(args)...);
      grow_one();
      std::construct_at(data() + len_, std::move(made));
    } else {
      std::construct_at(data() + len_, std::forward<A>(args)...);
    }
    return data()[len_++];
  }

  // The last element, removed; None when empty.
  Option<T> pop() {
    if (len_ == 0) return None;
    T* last = data() + --len_;
    Option<T> out(std::move(*last));
    std::destroy_at(last);
    return out;
  }

  // Inserts at `index` (at most the length), shifting the rest up.
  void insert(std::size_t index, T value) {
    if (index > len_) [[unlikely]]
      detail::insert_out_of_bounds(index, len_);
    if (len_ == buf_.capacity(SIZE)) grow_one();
    T* p = data();
    if constexpr (BITWISE) {
      std::memmove(p + index + 1, p + index, (len_ - index) * SIZE);
      std::construct_at(p + index, std::move(value));
    } else if (index == len_) {
      std::construct_at(p + index, std::move(value));
    } else {
      std::construct_at(p + len_, std::move(p[len_ - 1]));
      for (std::size_t i = len_ - 1; i > index; --i) p[i] = std::move(p[i - 1]);
      p[index] = std::move(value);
    }
    ++len_;
  }
  // Removes and returns the element at `index`, shifting the rest down.
  T remove(std::size_t index) {
    if (index >= len_) [[unlikely]]
      detail::remove_out_of_bounds(index, len_);
    T* p = data();
    T out(std::move(p[index]));
    for (std::size_t i = index; i + 1 < len_; ++i) p[i] = std::move(p[i + 1]);
    std::destroy_at(p + --len_);
    return out;
  }

  // Drops the elements from `new_len` on; nothing when already shorter.
  void truncate(std::size_t new_len) noexcept(std::is_nothrow_destructible_v<T>) {
    if (new_len >= len_) return;
    std::size_t old = len_;
    len_ = new_len;
    std::destroy(data() + new_len, data() + old);
  }
  void clear() noexcept(std::is_nothrow_destructible_v<T>) { truncate(0); }

  // Copies `items` to the end; they may lie in this vector itself.
  void extend_from_slice(std::span<const T> items) {
    const T* from = items.data();
    if (items.size() > buf_.capacity(SIZE) - len_) [[unlikely]]
      from = grow_keeping(from, items.size());
    T* p = data() + len_;
    if constexpr (BITWISE) {
      if (!items.empty()) std::memmove(static_cast<void*>(p), from, items.size() * SIZE);
      len_ += items.size();
    } else {
      for (std::size_t i = 0; i < items.size(); ++i) {
        std::construct_at(p++, from[i]);
        ++len_;
      }
    }
  }

  // Room for `additional` more elements; amortized growth.
  void reserve(std::size_t additional) {
    if (additional > buf_.capacity(SIZE) - len_) [[unlikely]]
      grow_or_fail(additional, false);
  }
  // Room for exactly `additional` more elements when it must grow.
  void reserve_exact(std::size_t additional) {
    if (additional > buf_.capacity(SIZE) - len_) grow_or_fail(additional, true);
  }
  Result<void, raw_vec::TryReserveError> try_reserve(std::size_t additional) {
    return try_grow_if_needed(additional, false);
  }
  Result<void, raw_vec::TryReserveError> try_reserve_exact(std::size_t additional) {
    return try_grow_if_needed(additional, true);
  }
  // Gives back the room past the length.
  void shrink_to_fit() {
    if (buf_.capacity(SIZE) == len_) return;
    raw_vec::TryReserveError error;
    bool ok;
    if constexpr (BITWISE) ok = buf_.shrink_to(len_, SIZE, ALIGN, error);
    else ok = move_to_fresh(len_, error);
    if (!ok) raw_vec::handle_error(error);
  }

  // The engine buffer and length; for types built on Vec (String, CString).
  // The caller takes over the elements and the block.
  raw_vec::RawVecInner into_raw_parts_unchecked(std::size_t& len) noexcept {
    raw_vec::RawVecInner b = buf_;
    len = len_;
    forget();
    return b;
  }
  // A vector over a buffer of T holding `len` live elements.
  static Vec from_raw_parts_unchecked(raw_vec::RawVecInner buf, std::size_t len) noexcept {
    Vec v;
    v.buf_ = buf;
    v.len_ = len;
    return v;
  }

  // Sorting in place (kelp/slice/sort.hpp): stable by operator<, by a
  // strict less-than or by a key, and the unstable forms.
  void sort() { slice::sort(data(), len_); }
  template <class F>
  void sort_by(F is_less) {
    slice::sort_by(data(), len_, std::move(is_less));
  }
  template <class K>
  void sort_by_key(K key) {
    slice::sort_by_key(data(), len_, std::move(key));
  }
  void sort_unstable() { slice::sort_unstable(data(), len_); }
  template <class F>
  void sort_unstable_by(F is_less) {
    slice::sort_unstable_by(data(), len_, std::move(is_less));
  }
  template <class K>
  void sort_unstable_by_key(K key) {
    slice::sort_unstable_by_key(data(), len_, std::move(key));
  }

  friend bool operator==(const Vec& a, const Vec& b) {
    if (a.len_ != b.len_) return false;
    for (std::size_t i = 0; i < a.len_; ++i)
      if (!(a.data()[i] == b.data()[i])) return false;
    return true;
  }

 private:
  void forget() noexcept {
    buf_ = raw_vec::RawVecInner(ALIGN);
    len_ = 0;
  }
  void release() noexcept(std::is_nothrow_destructible_v<T>) {
    clear();
    buf_.deallocate(SIZE, ALIGN);
  }

  // Grows by the amortized rule for `additional` more elements and returns
  // `from` again: when it points into this vector, the same element in the
  // new block (realloc carried it over, or move_to_fresh moved it there).
  const T* grow_keeping(const T* from, std::size_t additional) {
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(from) - reinterpret_cast<std::uintptr_t>(data());
    const bool inside = offset < buf_.capacity(SIZE) * SIZE;
    grow_or_fail(additional, false);
    return inside ? reinterpret_cast<const T*>(buf_.ptr() + offset) : from;
  }
  void grow_one() {
    if constexpr (BITWISE) buf_.grow_one(SIZE, ALIGN);
    else grow_or_fail(1, false);
  }
  void grow_or_fail(std::size_t additional, bool exact) {
    raw_vec::TryReserveError error;
    if (!try_grow(additional, exact, error)) raw_vec::handle_error(error);
  }
  Result<void, raw_vec::TryReserveError> try_grow_if_needed(std::size_t additional, bool exact) {
    if (additional <= buf_.capacity(SIZE) - len_) return {};
    raw_vec::TryReserveError error;
    if (!try_grow(additional, exact, error)) return Err(error);
    return {};
  }
  bool try_grow(std::size_t additional, bool exact, raw_vec::TryReserveError& error) {
    if constexpr (BITWISE) {
      return exact ? buf_.grow_exact(len_, additional, SIZE, ALIGN, error)
                   : buf_.grow_amortized(len_, additional, SIZE, ALIGN, error);
    } else {
      std::size_t new_cap;
      bool ok = exact ? raw_vec::RawVecInner::exact_capacity(len_, additional, SIZE, ALIGN, new_cap, error)
                      : buf_.amortized_capacity(len_, additional, SIZE, ALIGN, new_cap, error);
      return ok && move_to_fresh(new_cap, error);
    }
  }
  // Moves the elements into a new block of `new_cap` and frees the old one.
  bool move_to_fresh(std::size_t new_cap, raw_vec::TryReserveError& error) {
    raw_vec::RawVecInner fresh(ALIGN);
    if (!fresh.try_allocate_in(new_cap, false, SIZE, ALIGN, error)) return false;
    T* from = data();
    T* to = reinterpret_cast<T*>(fresh.ptr());
    for (std::size_t i = 0; i < len_; ++i) {
      std::construct_at(to + i, std::move(from[i]));
      std::destroy_at(from + i);
    }
    buf_.deallocate(SIZE, ALIGN);
    buf_ = fresh;
    return true;
  }

  raw_vec::RawVecInner buf_;
  std::size_t len_;
};

static_assert(sizeof(Vec<int>) == 3 * sizeof(void*));

}  // namespace kelp::vec

namespace kelp {
using vec::Vec;
}

namespace kelp::fmt {
// Debug of a vector: its elements as a list, when they have Debug.
template <class T>
  requires detail::Supports<T, Kind::Debug>
struct Debug<vec::Vec<T>> {
  static Result fmt(const vec::Vec<T>& v, Formatter& f) { return f.debug_list().entries(v).finish(); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
