// kelp::path::Component, Components and Iter: a path read as a sequence of
// components, which is how paths are compared, searched and edited.
//
//   #include <kelp/path/path.hpp>
//   for (kelp::path::Component c : kelp::Path("/a//b/./c/").components())
//     (void)c;                               // RootDir, Normal a, b, c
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
#include <kelp/detail/default_sentinel.hpp>

#include <kelp/config.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>

namespace kelp::path {

class Path;
class Components;

// Compares what is left of two iterators component by component, with a
// byte-wise fast path over a common start: equality and ordering of paths.
KELP_API std::weak_ordering compare_components(Components left, Components right) noexcept;
// The same for two whole paths given as bytes (cheaper to pass).
KELP_API std::weak_ordering compare_path_bytes(ffi::OsStr left, ffi::OsStr right) noexcept;
// Whether two whole paths have the same components (compare_path_bytes(...)
// == 0, in one pass over both byte strings).
KELP_API bool path_bytes_equal(ffi::OsStr left, ffi::OsStr right) noexcept;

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
        back_(State::Body),
        lead_(static_cast<std::uint8_t>(
            has_physical_root_ || (!path.is_empty() && path.data()[0] == '.' &&
                                   (path.len() == 1 || path.data()[1] == '/')))) {}

  // The next component from the front, or None when the ends have met.
  Option<Component> next() noexcept {
    // Inline while the back end is in the body: the start (the root or
    // leading ".", and one read of the flags), and every part that the
    // separator flags known (`seps_`) show whole, names without a leading
    // dot first. Reading more flags, parts longer than
    // the flags hold, and ends that have met, out of line.
    if (back_ == State::Body) [[likely]] {
      if (front_ == State::StartDir) {
        front_ = State::Body;
        const bool lead = lead_ != 0;
        drop_front(lead ? 1 : 0);
        if (!path_.is_empty()) read_flags(path_.data(), path_.len());
        if (lead) return has_physical_root_ ? Component::root_dir() : Component::cur_dir();
      }
      if (front_ == State::Body) [[likely]] {
        for (;;) {
          const char* p = path_.data();
          const std::size_t n = path_.len();
          const std::size_t k = known_;
          // The part ends at the first "/" or where the flags end.
          const std::size_t i = seps_ != 0 ? static_cast<std::size_t>(__builtin_ctzll(seps_)) : k;
          if (i == k && k < n) [[unlikely]]
            break;
          if (n == 0) {
            front_ = State::Done;
            return None;
          }
          const std::size_t used = i + (i < n ? 1 : 0);
          path_ = sub(p + used, n - used);
          if (used != 0) drop_flags(used);
          // p[0] is in the path (n > 0), p[1] too when the part has two
          // bytes or more.
          if (i != 0 && (p[0] != '.' || i > 2)) [[likely]]
            return part_component(p, i, false);
          // Empty and "." parts give nothing, ".." is ParentDir.
          if (i == 2) return part_component(p, 2, p[1] == '.');
        }
      }
    }
    return next_general();
  }
  // The next component from the back.
  Option<Component> next_back() noexcept {
    // Inline while the front end has not passed the body and the body fits
    // the flags: each part after the last "/" (the flags read once, on the
    // first call). The start, and longer bodies, out of line.
    if (back_ == State::Body && front_ <= State::Body) [[likely]] {
      const std::size_t start = len_before_body();
      if (known_ != path_.len() && path_.len() <= WINDOW) read_flags(path_.data(), path_.len());
      while (known_ == path_.len()) {
        const char* p = path_.data();
        const std::size_t n = path_.len();
        if (n <= start) break;
        // The flags of p[start, n): the last part starts after the last "/".
        const std::uint64_t live = seps_ & ~((std::uint64_t{1} << start) - 1);
        const std::size_t i = live != 0 ? static_cast<std::size_t>(64 - __builtin_clzll(live)) : start;
        const std::size_t len = n - i;
        const std::size_t left = i > start ? i - 1 : i;
        path_ = sub(p, left);
        keep_flags(left);
        if (len != 0 && (p[i] != '.' || len > 2)) [[likely]]
          return part_component(p + i, len, false);
        if (len == 2) return part_component(p + i, 2, p[i + 1] == '.');
      }
    }
    return next_back_general();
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
      current_ = source_->next();
      return *this;
    }
    void operator++(int) noexcept { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept { return it.current_.is_none(); }

   private:
    friend class Components;
    explicit Iterator(Components* source) noexcept : source_(source), current_(source->next()) {}
    Components* source_ = nullptr;
    Option<Component> current_;
  };
  Iterator begin() noexcept { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Range-for from the back: for (auto c : path.components().rev()).
  class Rev;
  Rev rev() const noexcept;

 private:
  // The scanner, in the library, reads only the bytes of the path. The
  // iterator keeps the separator flags of the first up to WINDOW bytes
  // still to come: bit j of `seps_` says whether path_[j] is "/", for
  // j < known_ <= path_.len(); the bits from known_ up are clear. The
  // front shifts them as it takes parts; the back cuts them with the path.
  // Most paths fit one window, read once per walk.
  static constexpr std::size_t WINDOW = 64;
  // Sets the flags from p[0, min(n, WINDOW)), the path; n > 0.
  void read_flags(const char* p, std::size_t n) noexcept {
    seps_ = flags_at(p, n);
    known_ = static_cast<std::uint8_t>(n < WINDOW ? n : WINDOW);
  }
  KELP_API static std::uint64_t flags_at(const char* p, std::size_t n) noexcept;
  // Drops the flags of the first `used` bytes, 0 < used <= known_.
  void drop_flags(std::size_t used) noexcept {
    seps_ = seps_ >> (used - 1) >> 1;
    known_ = static_cast<std::uint8_t>(known_ - used);
  }
  // Keeps the flags of the first `n` bytes, n < known_.
  void keep_flags(std::size_t n) noexcept {
    seps_ &= (std::uint64_t{1} << n) - 1;
    known_ = static_cast<std::uint8_t>(n);
  }
  // Drops `n` bytes from the front, with their flags.
  void drop_front(std::size_t n) noexcept {
    path_ = sub(path_.data() + n, path_.len() - n);
    if (n == 0) return;
    if (n < known_) {
      drop_flags(n);
    } else {
      seps_ = 0;
      known_ = 0;
    }
  }
  // Keeps the first `n` bytes, with their flags.
  void cut_back(std::size_t n) noexcept {
    path_ = sub(path_.data(), n);
    if (n < known_) keep_flags(n);
  }
  // What a part of `n` bytes gives: nothing for "" and ".", ParentDir for
  // "..", else a name. `c0` and `c1` are its first two bytes where it has
  // them (any byte of the path where not). Computed, not branched on.
  struct Shape {
    bool skip;
    bool parent;
  };
  static Shape shape_of(std::size_t n, char c0, char c1) noexcept {
    const bool dots = (n < 3) & ((n == 0) | (c0 == '.')) & ((n < 2) | (c1 == '.'));
    return {static_cast<bool>(dots & (n < 2)), static_cast<bool>(dots & (n == 2))};
  }
  static Component part_component(const char* p, std::size_t n, bool parent) noexcept {
    return Component(parent ? Component::Kind::ParentDir : Component::Kind::Normal, sub(p, n));
  }
  // Where the scanner has to read further than the flags reach: a part
  // found by it, the parts giving no component (empty ones, ".") passed
  // over. `start` is where the part starts, `len` its length, with PARENT
  // set when it is ".."; a length of 0 means no such part is left.
  struct Part {
    std::size_t start;
    std::size_t len;
  };
  static constexpr std::size_t PARENT = std::size_t{1} << 63;
  // The first component-giving part of p[0, n), n > 0, from the front;
  // {n, 0} when there is none.
  KELP_API static Part front_part(const char* p, std::size_t n) noexcept;
  // The last one of p[start, n), start < n, from the back; {start, 0} when
  // there is none. p[start - 1], if any, is a separator or the root.
  KELP_API static Part back_part(const char* p, std::size_t start, std::size_t n) noexcept;
  static ffi::OsStr sub(const char* p, std::size_t n) noexcept { return ffi::OsStr(sys::os_str::bytes::Slice(p, n)); }

  // Length of the root or leading "." still ahead of the body.
  std::size_t len_before_body() const noexcept { return front_ > State::StartDir ? 0 : lead_; }
  bool include_cur_dir() const noexcept {
    const char* p = path_.data();
    const std::size_t n = path_.len();
    return !has_physical_root_ && n != 0 && p[0] == '.' && (n == 1 || p[1] == '/');
  }
  // Both ends in the body: next() only takes parts from the front.
  bool in_body() const noexcept { return front_ == State::Body && back_ == State::Body; }
  static std::weak_ordering compare(Components& left, Components& right) noexcept;
  static std::weak_ordering compare_bodies(const Components& left, const Components& right) noexcept;
  // next() and next_back() past their inline cases.
  KELP_API Option<Component> next_general() noexcept;
  KELP_API Option<Component> next_back_general() noexcept;
  Option<Component> next_slow() noexcept;
  Option<Component> next_back_slow() noexcept;
  bool finished() const noexcept { return front_ == State::Done || back_ == State::Done || front_ > back_; }
  // The next part from the front: its byte length including one separator,
  // and the component it gives, if any.
  std::size_t parse_next(Option<Component>& out) const noexcept;
  std::size_t parse_next_back(Option<Component>& out) const noexcept;
  void trim_left() noexcept;
  void trim_right() noexcept;

  ffi::OsStr path_;
  std::uint64_t seps_ = 0;
  bool has_physical_root_;
  State front_;
  State back_;
  std::uint8_t known_ = 0;
  // 1 when the path starts with the root or a leading "." (the component
  // before the body), else 0.
  std::uint8_t lead_;
};

class Components::Rev {
 public:
  explicit Rev(Components c) noexcept : c_(c) {}

  // Range-for from the back; single pass.
  class Iterator {
   public:
    using value_type = Component;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    const Component& operator*() const noexcept { return *current_; }
    const Component* operator->() const noexcept { return &*current_; }
    Iterator& operator++() noexcept {
      current_ = source_->next_back();
      return *this;
    }
    void operator++(int) noexcept { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept { return it.current_.is_none(); }

   private:
    friend class Rev;
    explicit Iterator(Components* source) noexcept : source_(source), current_(source->next_back()) {}
    Components* source_ = nullptr;
    Option<Component> current_;
  };
  Iterator begin() noexcept { return Iterator(&c_); }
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
