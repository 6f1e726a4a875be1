// Range-for over any source with `Option<T> next()`: the iterator keeps a
// pointer to the source and the item it last produced, so iterating
// consumes the source.
//
//   struct Chunk { int n; };
//   class Chunks {
//    public:
//     kelp::Option<Chunk> next() noexcept { return left_ == 0 ? kelp::Option<Chunk>() : kelp::Some(Chunk{left_--}); }
//     using Iterator = kelp::detail::NextIterator<Chunks, Chunk>;
//     Iterator begin() noexcept { return Iterator(this); }
//     std::default_sentinel_t end() const noexcept { return {}; }
//    private:
//     int left_ = 3;
//   };
// (example: not a function body)
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <kelp/detail/default_sentinel.hpp>

#include <kelp/option/option.hpp>

namespace kelp::detail {

template <class Source, class T>
class NextIterator {
 public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;

  NextIterator() = default;
  explicit NextIterator(Source* source) noexcept : source_(source), current_(source->next()) {}

  const T& operator*() const noexcept { return *current_; }
  const T* operator->() const noexcept { return &*current_; }
  NextIterator& operator++() noexcept {
    current_ = source_->next();
    return *this;
  }
  void operator++(int) noexcept { ++*this; }
  friend bool operator==(const NextIterator& it, std::default_sentinel_t) noexcept { return it.current_.is_none(); }

 private:
  Source* source_ = nullptr;
  Option<T> current_;
};

}  // namespace kelp::detail

#include <kelp/detail/epilogue.hpp>
