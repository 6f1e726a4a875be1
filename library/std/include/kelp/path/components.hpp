// kelp::path::Component, Components and Iter: a path read as a sequence of
// components, which is how paths are compared, searched and edited.
//
//   for (kelp::path::Component c : kelp::Path("/a//b/./c/").components())
//     ...;                                   // RootDir, Normal a, b, c
//   auto it = kelp::Path("/a/b").components();
//   it.next_back();                          // Normal b
//   it.as_path();                            // "/a"
//
// Only "/" separates. Repeated separators and "." components after the
// start give nothing, so a/b, a//b, a/./b and a/b/ have the same components.
// A leading "." (the path "." or "./...") is a CurDir component; ".." is
// ParentDir anywhere. Iteration works from both ends and the two ends meet
// without repeating a component. Prefix components (drive letters and the
// like) do not exist on this platform: the kind is there but never produced.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <kelp/config.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Whether the separator search copies each window out of the path rather
// than reading whole 16-byte windows in place: under the sanitizers, which
// check every byte a load touches.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELP_PATH_COPY_WINDOWS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
#define KELP_PATH_COPY_WINDOWS 1
#endif
#endif
#ifndef KELP_PATH_COPY_WINDOWS
#define KELP_PATH_COPY_WINDOWS 0
#endif

namespace kelp::path {

class Path;
class Components;

// Compares what is left of two iterators component by component, with a
// byte-wise fast path over a common start: equality and ordering of paths.
KELP_API std::weak_ordering compare_components(Components left, Components right) noexcept;
// The same for two whole paths given as bytes (cheaper to pass).
KELP_API std::weak_ordering compare_path_bytes(ffi::OsStr left, ffi::OsStr right) noexcept;

// One component. Kinds sort in the order declared; two Normal components by
// their bytes.
class Component {
 public:
  enum class Kind : std::uint8_t { Prefix, RootDir, CurDir, ParentDir, Normal };

  static constexpr Component root_dir() noexcept { return Component(Kind::RootDir, "/"); }
  static constexpr Component cur_dir() noexcept { return Component(Kind::CurDir, "."); }
  static constexpr Component parent_dir() noexcept { return Component(Kind::ParentDir, ".."); }
  // A normal component: a name without separators, neither "." nor "..".
  static constexpr Component normal(ffi::OsStr name) noexcept { return Component(Kind::Normal, name); }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_root_dir() const noexcept { return kind_ == Kind::RootDir; }
  constexpr bool is_cur_dir() const noexcept { return kind_ == Kind::CurDir; }
  constexpr bool is_parent_dir() const noexcept { return kind_ == Kind::ParentDir; }
  constexpr bool is_normal() const noexcept { return kind_ == Kind::Normal; }
  // The text: "/", ".", ".." or the name.
  constexpr ffi::OsStr as_os_str() const noexcept { return text_; }
  // The path of this component alone.
  Path as_path() const noexcept;

  friend constexpr bool operator==(const Component& a, const Component& b) noexcept {
    return a.kind_ == b.kind_ && (a.kind_ != Kind::Normal || a.text_ == b.text_);
  }
  friend constexpr std::strong_ordering operator<=>(const Component& a, const Component& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    if (a.kind_ != Kind::Normal) return std::strong_ordering::equal;
    return a.text_ <=> b.text_;
  }

 private:
  friend class Components;
  constexpr Component(Kind kind, ffi::OsStr text) noexcept : kind_(kind), text_(text) {}

  Kind kind_;
  ffi::OsStr text_;
};

// The iterator over a path's components, from the front and from the back.
class Components {
 public:
  // Where each end stands, in this order.
  enum class State : std::uint8_t { Prefix, StartDir, Body, Done };

  // The components of `path` (any bytes).
  explicit Components(ffi::OsStr path) noexcept
      : path_(path),
        has_physical_root_(!path.is_empty() && path.data()[0] == '/'),
        front_(State::StartDir),
        back_(State::Body) {}

  // The next component from the front, or None when the ends have met.
  Option<Component> next() noexcept {
    // Inline while the back end has not moved past the body: the start and
    // every part of the body, skipping empty and "." parts; the rest (ends
    // that have met, names longer than one window) out of line.
    if (back_ == State::Body) [[likely]] {
      if (front_ == State::StartDir) {
        front_ = State::Body;
        if (has_physical_root_ || include_cur_dir()) {
          const bool root = has_physical_root_;
          path_ = sub(path_.data() + 1, path_.len() - 1);
          return root ? Component::root_dir() : Component::cur_dir();
        }
      }
      if (front_ == State::Body) [[likely]] {
        for (;;) {
          const char* p = path_.data();
          const std::size_t n = path_.len();
          if (n == 0) {
            front_ = State::Done;
            return None;
          }
          bool dots;
          const std::size_t i = first_part(p, n, dots);
          const std::size_t used = i + (i < n ? 1 : 0);
          path_ = sub(p + used, n - used);
          if (!(dots & (i < 2))) return part_component(p, i, dots);
        }
      }
    }
    if (finished()) return None;
    return next_slow();
  }
  // The next component from the back.
  Option<Component> next_back() noexcept {
    if (back_ == State::Body && front_ <= State::Body) [[likely]] {
      const std::size_t start = len_before_body();
      for (;;) {
        const char* p = path_.data();
        const std::size_t n = path_.len();
        if (n <= start) break;
        // Only bytes from `start` on count. Bit j + 1 of `marks` is the
        // flag of p[n - WINDOW + j]; the part before the body, or bit 0
        // when the window holds no more than it, stands for a "/" there.
        const std::size_t avail = n - start;
        const std::size_t seen = avail < WINDOW ? avail : WINDOW;
        const Window w = window_before(p + n, avail);
        const std::uint64_t marks = (w.seps << 1) | (std::uint64_t{1} << (WINDOW - seen));
        const std::size_t top = static_cast<std::size_t>(63 - __builtin_clzll(marks));
        std::size_t i = n - WINDOW + top;
        if (top == 0 && avail > WINDOW) [[unlikely]]
          i = after_last_sep(p, start, n - WINDOW);
        const std::size_t len = n - i;
        path_ = sub(p, i > start ? i - 1 : i);
        const std::size_t k = len < 3 ? len : 3;
        const bool dots = (len < 3) & ((w.dots >> (WINDOW - k)) == (std::uint64_t{1} << k) - 1);
        if (!(dots & (len < 2))) return part_component(p + i, len, dots);
      }
      // The body is used up: the back moves to the start, and takes the
      // root or the leading "." unless the front has already passed it.
      back_ = State::StartDir;
      if (front_ > State::StartDir) return None;
      back_ = State::Prefix;
      if (has_physical_root_ || include_cur_dir()) {
        const bool root = has_physical_root_;
        path_ = sub(path_.data(), path_.len() - 1);
        return root ? Component::root_dir() : Component::cur_dir();
      }
    }
    if (finished()) return None;
    return next_back_slow();
  }
  // What is left, without the separators and "." parts at either end that
  // give no component (never cutting into a leading "/" or "." that is
  // still to come): after one next() on ./a/b/. it is a/b.
  KELP_API Path as_path() const noexcept;

  friend std::weak_ordering compare_components(Components left, Components right) noexcept;
  friend std::weak_ordering compare_path_bytes(ffi::OsStr left, ffi::OsStr right) noexcept;
  friend bool operator==(const Components& a, const Components& b) noexcept {
    return compare_components(a, b) == 0;
  }
  friend std::weak_ordering operator<=>(const Components& a, const Components& b) noexcept {
    return compare_components(a, b);
  }

  State front_state() const noexcept { return front_; }
  State back_state() const noexcept { return back_; }
  // The bytes still to iterate, untrimmed.
  ffi::OsStr remaining() const noexcept { return path_; }

  // Range-for from the front; single pass, the iterator consumes this.
  class Iterator {
   public:
    using value_type = Component;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    const Component& operator*() const noexcept { return *current_; }
    const Component* operator->() const noexcept { return &*current_; }
    Iterator& operator++() noexcept {
      current_ = back_ ? source_->next_back() : source_->next();
      return *this;
    }
    void operator++(int) noexcept { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept { return it.current_.is_none(); }

   private:
    friend class Components;
    Iterator(Components* source, bool back) noexcept
        : source_(source), back_(back), current_(back ? source->next_back() : source->next()) {}
    Components* source_ = nullptr;
    bool back_ = false;
    Option<Component> current_;
  };
  Iterator begin() noexcept { return Iterator(this, false); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Range-for from the back: for (auto c : path.components().rev()).
  class Rev;
  Rev rev() const noexcept;

 private:
  // Sixteen bytes of the path and which of them are "/" and ".". Reading
  // a whole window is cheap; bytes outside the path are read only inside
  // the same 4 KiB page as a byte of the path (so never from an unmapped
  // page) and their flags are dropped. Under a sanitizer, which would
  // rightly object to those reads, the bytes are copied instead.
  static constexpr std::size_t WINDOW = 32;
  struct Window {
    std::uint64_t seps;  // bit j: byte j is "/"
    std::uint64_t dots;  // bit j: byte j is "."
  };
  static Window flags_of(const void* p) noexcept {
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128(static_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(static_cast<const __m128i*>(p) + 1);
    const __m128i sep = _mm_set1_epi8('/'), dot = _mm_set1_epi8('.');
    const auto mask = [](__m128i v, __m128i c) noexcept {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
    };
    return {mask(lo, sep) | mask(hi, sep) << 16, mask(lo, dot) | mask(hi, dot) << 16};
#else
    const unsigned char* b = static_cast<const unsigned char*>(p);
    Window w{0, 0};
    for (unsigned j = 0; j < WINDOW; ++j) {
      w.seps |= std::uint64_t{b[j] == '/'} << j;
      w.dots |= std::uint64_t{b[j] == '.'} << j;
    }
    return w;
#endif
  }
  static constexpr std::uintptr_t PAGE = 4096;
  // The flags of p[0, min(n, WINDOW)) in bits 0 up; n > 0.
  static Window window_at(const char* p, std::size_t n) noexcept {
#if !KELP_PATH_COPY_WINDOWS
    if ((reinterpret_cast<std::uintptr_t>(p) & (PAGE - 1)) <= PAGE - WINDOW) [[likely]] {
      const std::uint64_t live = (std::uint64_t{1} << (n < WINDOW ? n : WINDOW)) - 1;
      const Window w = flags_of(p);
      return {w.seps & live, w.dots & live};
    }
#endif
    return copied_window_at(p, n);
  }
  // The flags of the min(n, WINDOW) bytes before `end`, the byte just before
  // `end` in bit WINDOW - 1; n > 0. Bits of bytes before end - n are clear.
  static Window window_before(const char* end, std::size_t n) noexcept {
#if !KELP_PATH_COPY_WINDOWS
    if ((reinterpret_cast<std::uintptr_t>(end - 1) & (PAGE - 1)) >= WINDOW - 1) [[likely]] {
      const std::uint64_t live = (0xFFFFFFFFull << (WINDOW - (n < WINDOW ? n : WINDOW))) & 0xFFFFFFFFull;
      const Window w = flags_of(end - WINDOW);
      return {w.seps & live, w.dots & live};
    }
#endif
    return copied_window_before(end, n);
  }
  KELP_API static Window copied_window_at(const char* p, std::size_t n) noexcept;
  KELP_API static Window copied_window_before(const char* end, std::size_t n) noexcept;
  static ffi::OsStr sub(const char* p, std::size_t n) noexcept { return ffi::OsStr(sys::os_str::bytes::Slice(p, n)); }
  // The length of the first part of p[0, n), n > 0: up to the first "/"
  // or the end, whichever the window shows first (the end as a flag just
  // past the path). `dots`: the part is empty, "." or "..": of up to two
  // bytes, all dots.
  static std::size_t first_part(const char* p, std::size_t n, bool& dots) noexcept {
    std::size_t run;
    return first_part(p, n, dots, run);
  }
  // The same, and in `run` how many more "/" follow the one ending the part
  // (as far as the window shows): empty parts that may be passed at once.
  static std::size_t first_part(const char* p, std::size_t n, bool& dots, std::size_t& run) noexcept {
    const std::size_t seen = n < WINDOW ? n : WINDOW;
    const Window w = window_at(p, n);
    std::size_t i = static_cast<std::size_t>(__builtin_ctzll(w.seps | (std::uint64_t{1} << seen)));
    run = i < WINDOW ? static_cast<std::size_t>(__builtin_ctzll(~(w.seps >> (i + 1)))) : 0;
    if (i == WINDOW && n > WINDOW) [[unlikely]]
      i = WINDOW + find_sep(p + WINDOW, n - WINDOW);
    const std::size_t k = i < 3 ? i : 3;
    const std::uint64_t part = (std::uint64_t{1} << k) - 1;
    dots = (i < 3) & ((w.dots & part) == part);
    return i;
  }
  // The component of a part that gives one: ".." when `dots` (the part is
  // all dots, so two of them), else a name. Selected, not branched on.
  static Component part_component(const char* p, std::size_t n, bool dots) noexcept {
    const Component parent = Component::parent_dir();
    return Component(dots ? Component::Kind::ParentDir : Component::Kind::Normal,
                     sub(dots ? parent.as_os_str().data() : p, n));
  }

  // The position of the first "/" in p[0, n), or n.
  KELP_API static std::size_t find_sep(const char* p, std::size_t n) noexcept;
  // The position just after the last "/" in p[start, n), or start.
  KELP_API static std::size_t after_last_sep(const char* p, std::size_t start, std::size_t n) noexcept;
  // Length of the root or leading "." still ahead of the body.
  std::size_t len_before_body() const noexcept {
    if (front_ > State::StartDir) return 0;
    return has_physical_root_ || include_cur_dir() ? 1 : 0;
  }
  bool include_cur_dir() const noexcept {
    const char* p = path_.data();
    const std::size_t n = path_.len();
    return !has_physical_root_ && n != 0 && p[0] == '.' && (n == 1 || p[1] == '/');
  }
  // Both ends in the body: next() only takes parts from the front.
  bool in_body() const noexcept { return front_ == State::Body && back_ == State::Body; }
  static std::weak_ordering compare(Components& left, Components& right) noexcept;
  static std::weak_ordering compare_bodies(const Components& left, const Components& right) noexcept;
  KELP_API Option<Component> next_slow() noexcept;
  KELP_API Option<Component> next_back_slow() noexcept;
  bool finished() const noexcept { return front_ == State::Done || back_ == State::Done || front_ > back_; }
  // The next part from the front: its byte length including one separator,
  // and the component it gives, if any.
  std::size_t parse_next(Option<Component>& out) const noexcept;
  std::size_t parse_next_back(Option<Component>& out) const noexcept;
  void trim_left() noexcept;
  void trim_right() noexcept;

  ffi::OsStr path_;
  bool has_physical_root_;
  State front_;
  State back_;
};

class Components::Rev {
 public:
  explicit Rev(Components c) noexcept : c_(c) {}
  Iterator begin() noexcept { return Iterator(&c_, true); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  Components c_;
};
inline Components::Rev Components::rev() const noexcept { return Rev(*this); }

// The components' texts as OS strings.
class Iter {
 public:
  explicit Iter(Components c) noexcept : inner_(c) {}
  explicit Iter(ffi::OsStr path) noexcept : inner_(path) {}

  Option<ffi::OsStr> next() noexcept {
    Option<Component> c = inner_.next();
    if (c.is_none()) return None;
    return c->as_os_str();
  }
  Option<ffi::OsStr> next_back() noexcept {
    Option<Component> c = inner_.next_back();
    if (c.is_none()) return None;
    return c->as_os_str();
  }
  Path as_path() const noexcept;
  const Components& components() const noexcept { return inner_; }

  friend bool operator==(const Iter& a, const Iter& b) noexcept { return a.inner_ == b.inner_; }
  friend std::weak_ordering operator<=>(const Iter& a, const Iter& b) noexcept { return a.inner_ <=> b.inner_; }

  class Iterator {
   public:
    using value_type = ffi::OsStr;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    const ffi::OsStr& operator*() const noexcept { return *current_; }
    Iterator& operator++() noexcept {
      current_ = source_->next();
      return *this;
    }
    void operator++(int) noexcept { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept { return it.current_.is_none(); }

   private:
    friend class Iter;
    explicit Iterator(Iter* source) noexcept : source_(source), current_(source->next()) {}
    Iter* source_ = nullptr;
    Option<ffi::OsStr> current_;
  };
  Iterator begin() noexcept { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  Components inner_;
};

namespace detail {
KELP_API fmt::Result debug_component(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_components(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_iter(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::path

namespace kelp::fmt {
// "RootDir", "CurDir", "ParentDir", "Normal(\"name\")".
template <> struct Debug<path::Component> { static constexpr RenderFn erased = &path::detail::debug_component; };
// "Components([RootDir, Normal(\"a\")])" of what is left.
template <> struct Debug<path::Components> { static constexpr RenderFn erased = &path::detail::debug_components; };
// "Iter([\"/\", \"a\"])".
template <> struct Debug<path::Iter> { static constexpr RenderFn erased = &path::detail::debug_iter; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
