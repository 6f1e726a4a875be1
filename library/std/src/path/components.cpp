// The component parser: front and back iteration, the remaining path, and
// comparison by components.
//
// Each end has a state, in the order Prefix < StartDir < Body < Done:
//
//   front  StartDir --(yield "/" or a leading ".", or nothing)--> Body
//          Body     --(yield the parts up to each "/")----------> Done
//   back   Body     --(yield the parts after each "/")----------> StartDir
//          StartDir --(yield "/" or a leading ".", or nothing)--> Prefix
//          Prefix   ------------------------------------------> Done
//
// The iterator is finished when either end is Done or front has passed
// back. "Before the body" is the root or the leading "." that the front has
// not yet taken; the back never reads into it.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <kelp/fmt/builders.hpp>
#include <kelp/path/path.hpp>

namespace kelp::path {

namespace {

using State = Components::State;

// The component a part between separators gives: nothing for the empty
// part (repeated separators) and for "." (skipped after the start).
Option<Component> classify(const char* p, std::size_t n) noexcept {
  switch (n) {
    case 0: return None;
    case 1:
      if (p[0] == '.') return None;
      break;
    case 2:
      if (p[0] == '.' && p[1] == '.') return Component::parent_dir();
      break;
    default: break;
  }
  return Component::normal(ffi::OsStr(sys::os_str::bytes::Slice(p, n)));
}

// The separator and dot flags of up to 32 bytes of a path, read in 16-byte
// blocks and never past either end of the bytes given: a stretch of 16 to
// 31 bytes is read as two overlapping blocks, a shorter one as overlapping
// 8-, 4- or 1-byte loads. Bytes that occur twice give the same flags twice.
constexpr std::size_t WINDOW = 32;  // half of Components::WINDOW

// What Components::front_part and back_part return: where the component
// starts, and its length with PARENT_FLAG set for "..".
struct Scan {
  std::size_t start;
  std::size_t len;
};
constexpr std::size_t PARENT_FLAG = std::size_t{1} << 63;

struct Flags {
  std::uint32_t seps;  // bit j: byte j is "/"
  std::uint32_t dots;  // bit j: byte j is "."
};

#if defined(__SSE2__)

using Block = __m128i;

inline Block load_block(const char* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline std::uint64_t load64(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t load32(const char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// p[0, n), 0 < n < 16, in the low bytes of a block, zeros above.
inline Block load_short(const char* p, std::size_t n) noexcept {
  std::uint64_t lo, hi = 0;
  if (n > 8) {
    lo = load64(p);
    hi = load64(p + n - 8) >> (8 * (16 - n));
  } else if (n >= 4) {
    lo = load32(p) | load32(p + n - 4) << (8 * (n - 4));
  } else {
    const auto byte = [p](std::size_t i) noexcept { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    lo = byte(0) | byte(n >> 1) << (8 * (n >> 1)) | byte(n - 1) << (8 * (n - 1));
  }
  return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

inline Flags flags_of(Block v) noexcept {
  const auto mask = [v](char c) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
  };
  return {mask('/'), mask('.')};
}

// Flags of p[0, 16) and of p[n - 16, n), 16 <= n <= 32, merged.
inline Flags flags_two(const char* p, std::size_t n) noexcept {
  const Flags lo = flags_of(load_block(p));
  const Flags hi = flags_of(load_block(p + n - 16));
  return {lo.seps | hi.seps << (n - 16), lo.dots | hi.dots << (n - 16)};
}

// The flags of p[0, min(n, WINDOW)) in bits 0 up; n > 0.
inline Flags window_at(const char* p, std::size_t n) noexcept {
  if (n >= 16) return flags_two(p, n < WINDOW ? n : WINDOW);
  return flags_of(load_short(p, n));
}

// The flags of the min(n, WINDOW) bytes before `end`, the byte just before
// `end` in bit WINDOW - 1; n > 0. Bits of bytes before end - n are clear.
inline Flags window_before(const char* end, std::size_t n) noexcept {
  const std::size_t m = n < WINDOW ? n : WINDOW;
  const Flags w = m >= 16 ? flags_two(end - m, m) : flags_of(load_short(end - m, m));
  return {w.seps << (WINDOW - m), w.dots << (WINDOW - m)};
}

#else

inline Flags window_at(const char* p, std::size_t n) noexcept {
  Flags w{0, 0};
  for (std::size_t j = 0; j < n && j < WINDOW; ++j) {
    w.seps |= std::uint32_t{p[j] == '/'} << j;
    w.dots |= std::uint32_t{p[j] == '.'} << j;
  }
  return w;
}

inline Flags window_before(const char* end, std::size_t n) noexcept {
  Flags w{0, 0};
  for (std::size_t j = 1; j <= n && j <= WINDOW; ++j) {
    w.seps |= std::uint32_t{end[-static_cast<std::ptrdiff_t>(j)] == '/'} << (WINDOW - j);
    w.dots |= std::uint32_t{end[-static_cast<std::ptrdiff_t>(j)] == '.'} << (WINDOW - j);
  }
  return w;
}

#endif

// The position of the first "/" in p[0, n), or n.
std::size_t find_sep(const char* p, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; i += WINDOW) {
    const std::uint32_t seps = window_at(p + i, n - i).seps;
    if (seps != 0) return i + static_cast<std::size_t>(__builtin_ctz(seps));
  }
  return n;
}

// The position just after the last "/" in p[start, n), or start.
std::size_t after_last_sep(const char* p, std::size_t start, std::size_t n) noexcept {
  for (std::size_t i = n; i > start; i -= i - start < WINDOW ? i - start : WINDOW) {
    const std::uint32_t seps = window_before(p + i, i - start).seps;
    if (seps != 0) return i - WINDOW + static_cast<std::size_t>(31 - __builtin_clz(seps)) + 1;
  }
  return start;
}

// Whether the part whose dot flags are the low (all_dots_low) or the top
// (all_dots_high) `len` bits of `dots` is empty, "." or "..": of up to two
// bytes, all dots.
inline bool all_dots_low(std::uint32_t dots, std::size_t len) noexcept {
  const std::uint32_t part = (std::uint32_t{1} << (len < 3 ? len : 3)) - 1;
  return (len < 3) & ((dots & part) == part);
}
inline bool all_dots_high(std::uint32_t dots, std::size_t len) noexcept {
  const std::size_t k = len < 3 ? len : 3;
  return (len < 3) & ((std::uint64_t{dots} >> (WINDOW - k)) == (std::uint64_t{1} << k) - 1);
}

// Components::front_part.
inline Scan scan_front(const char* p, std::size_t n) noexcept {
  // The window holds the flags of p[pos, pos + seen): fresh after a load,
  // shifted down as empty and "." parts are passed.
  std::size_t pos = 0;
  std::size_t seen = n < WINDOW ? n : WINDOW;
  Flags w = window_at(p, n);
  for (;;) {
    const std::size_t i = static_cast<std::size_t>(__builtin_ctzll(std::uint64_t{w.seps} | std::uint64_t{1} << seen));
    if (i == seen && pos + seen < n) [[unlikely]] {
      // The part goes on past the window: longer than a whole window, or
      // the window was shifted. Load again from the part's start.
      if (seen == WINDOW) return {pos, WINDOW + find_sep(p + pos + WINDOW, n - pos - WINDOW)};
      seen = n - pos < WINDOW ? n - pos : WINDOW;
      w = window_at(p + pos, n - pos);
      continue;
    }
    if (!all_dots_low(w.dots, i)) [[likely]] return {pos, i};
    if (i == 2) return {pos, 2 | PARENT_FLAG};
    // Empty or ".": pass it and the separator after it.
    const std::size_t step = i + 1;
    pos += step;
    if (pos >= n) return {n, 0};
    if (step < seen) {
      w.seps >>= step;
      w.dots >>= step;
      seen -= step;
    } else {
      seen = n - pos < WINDOW ? n - pos : WINDOW;
      w = window_at(p + pos, n - pos);
    }
  }
}

// Components::back_part: the same from the end of p[start, n).
inline Scan scan_back(const char* p, std::size_t start, std::size_t n) noexcept {
  // The window holds the flags of the `seen` bytes before `end`, the last
  // in bit WINDOW - 1.
  std::size_t end = n;
  std::size_t seen = n - start < WINDOW ? n - start : WINDOW;
  Flags w = window_before(p + end, n - start);
  for (;;) {
    // Bit j + 1 of `marks` is the flag of p[end - WINDOW + j]; bit
    // WINDOW - seen stands for a "/" just before the window.
    const std::uint64_t marks = std::uint64_t{w.seps} << 1 | std::uint64_t{1} << (WINDOW - seen);
    const std::size_t top = static_cast<std::size_t>(63 - __builtin_clzll(marks));
    const std::size_t i = end - WINDOW + top;
    if (top == WINDOW - seen && end - start > seen) [[unlikely]] {
      // The part goes back past the window: longer than a whole window,
      // or the window was shifted. Load again from the part's end.
      if (seen == WINDOW) {
        const std::size_t at = after_last_sep(p, start, end - WINDOW);
        return {at, end - at};
      }
      seen = end - start < WINDOW ? end - start : WINDOW;
      w = window_before(p + end, end - start);
      continue;
    }
    const std::size_t len = end - i;
    if (!all_dots_high(w.dots, len)) [[likely]] return {i, len};
    if (len == 2) return {i, 2 | PARENT_FLAG};
    if (i <= start) return {start, 0};
    const std::size_t step = len + 1;
    end -= step;
    if (end <= start) return {start, 0};
    if (step < seen) {
      w.seps <<= step;
      w.dots <<= step;
      seen -= step;
    } else {
      seen = end - start < WINDOW ? end - start : WINDOW;
      w = window_before(p + end, end - start);
    }
  }
}

}  // namespace

std::uint64_t Components::flags_at(const char* p, std::size_t n) noexcept {
  // Two windows of the scanner.
  constexpr std::size_t HALF = kelp::path::WINDOW;
  static_assert(WINDOW == 2 * HALF);
  const std::uint32_t lo = window_at(p, n).seps;
  if (n <= HALF) return lo;
  return lo | std::uint64_t{window_at(p + HALF, n - HALF).seps} << HALF;
}

Components::Part Components::front_part(const char* p, std::size_t n) noexcept {
  static_assert(PARENT == PARENT_FLAG);
  const Scan s = scan_front(p, n);
  return {s.start, s.len};
}

Components::Part Components::back_part(const char* p, std::size_t start, std::size_t n) noexcept {
  const Scan s = scan_back(p, start, n);
  return {s.start, s.len};
}

std::size_t Components::parse_next(Option<Component>& out) const noexcept {
  const char* p = path_.data();
  const std::size_t n = path_.len();
  const std::size_t i = find_sep(p, n);
  out = classify(p, i);
  return i < n ? i + 1 : i;
}

std::size_t Components::parse_next_back(Option<Component>& out) const noexcept {
  const char* p = path_.data();
  const std::size_t start = len_before_body();
  const std::size_t i = after_last_sep(p, start, path_.len());
  std::size_t comp_len = path_.len() - i;
  out = classify(p + i, comp_len);
  return i > start ? comp_len + 1 : comp_len;
}

Option<Component> Components::next_general() noexcept {
  if (back_ == State::Body) {
    if (front_ == State::StartDir) {
      // The root or leading ".", and the flags of the body's start.
      front_ = State::Body;
      const bool root = has_physical_root_;
      const bool lead = lead_ != 0;
      drop_front(lead ? 1 : 0);
      if (!path_.is_empty()) read_flags(path_.data(), path_.len());
      if (lead) return root ? Component::root_dir() : Component::cur_dir();
    }
    if (front_ == State::Body) {
      for (;;) {
        const char* p = path_.data();
        const std::size_t n = path_.len();
        if (n == 0) break;
        const std::size_t k = known_;
        std::size_t i = seps_ != 0 ? static_cast<std::size_t>(__builtin_ctzll(seps_)) : k;
        if (i == k && k < n) {
          // The part goes on past the flags known: read more, or, for a
          // part longer than the flags can hold, find its end.
          if (k < WINDOW) {
            read_flags(p, n);
            continue;
          }
          i = front_part(p, n).len;
          drop_front(i + (i < n ? 1 : 0));
        } else {
          const std::size_t used = i + (i < n ? 1 : 0);
          path_ = sub(p + used, n - used);
          if (used != 0) drop_flags(used);
        }
        // Empty and "." parts give nothing, ".." is ParentDir; p[0] is in
        // the path (n > 0), p[1] too when the part has two bytes.
        const Shape shape = shape_of(i, p[0], p[i >= 2 ? 1 : 0]);
        if (!shape.skip) return part_component(p, i, shape.parent);
      }
      front_ = State::Done;
      return None;
    }
  }
  if (finished()) return None;
  return next_slow();
}

Option<Component> Components::next_back_general() noexcept {
  if (back_ == State::Body && front_ <= State::Body) {
    const std::size_t start = len_before_body();
    for (;;) {
      const char* p = path_.data();
      const std::size_t n = path_.len();
      if (n <= start) break;
      if (known_ != n) {
        if (n <= WINDOW) {
          read_flags(p, n);
          continue;
        }
        // Longer than the flags can hold: the scanner reads from the end.
        const Part part = back_part(p, start, n);
        const std::size_t len = part.len & ~PARENT;
        cut_back(part.start > start ? part.start - 1 : part.start);
        if (len == 0) break;
        return part_component(p + part.start, len, (part.len & PARENT) != 0);
      }
      // Flags of p[start, n): the last part starts after the last "/".
      const std::uint64_t live = seps_ & ~((std::uint64_t{1} << start) - 1);
      const std::size_t i = live != 0 ? static_cast<std::size_t>(64 - __builtin_clzll(live)) : start;
      const std::size_t len = n - i;
      const std::size_t left = i > start ? i - 1 : i;
      path_ = sub(p, left);
      keep_flags(left);
      // Bytes of the part, or for an empty one at the end the "/" before.
      const std::size_t first = len != 0 ? i : i - 1;
      const Shape shape = shape_of(len, p[first], p[len >= 2 ? i + 1 : first]);
      if (!shape.skip) return part_component(p + i, len, shape.parent);
    }
    // The body is used up: the back moves to the start, and takes the
    // root or the leading "." unless the front has already passed it.
    back_ = State::StartDir;
    if (front_ > State::StartDir) return None;
    back_ = State::Prefix;
    if (has_physical_root_ || include_cur_dir()) {
      const bool root = has_physical_root_;
      cut_back(path_.len() - 1);
      return root ? Component::root_dir() : Component::cur_dir();
    }
  }
  if (finished()) return None;
  return next_back_slow();
}

Option<Component> Components::next_slow() noexcept {
  while (!finished()) {
    switch (front_) {
      case State::Prefix:  // never entered: there are no prefixes here
      case State::StartDir:
        front_ = State::Body;
        if (has_physical_root_) {
          drop_front(1);
          return Component::root_dir();
        }
        if (include_cur_dir()) {
          drop_front(1);
          return Component::cur_dir();
        }
        break;
      case State::Body:
        if (!path_.is_empty()) {
          Option<Component> comp;
          drop_front(parse_next(comp));
          if (comp.is_some()) return comp;
        } else {
          front_ = State::Done;
        }
        break;
      case State::Done: return None;
    }
  }
  return None;
}

Option<Component> Components::next_back_slow() noexcept {
  while (!finished()) {
    switch (back_) {
      case State::Body:
        if (path_.len() > len_before_body()) {
          Option<Component> comp;
          std::size_t size = parse_next_back(comp);
          cut_back(path_.len() - size);
          if (comp.is_some()) return comp;
        } else {
          back_ = State::StartDir;
        }
        break;
      case State::StartDir:
        back_ = State::Prefix;
        if (has_physical_root_) {
          cut_back(path_.len() - 1);
          return Component::root_dir();
        }
        if (include_cur_dir()) {
          cut_back(path_.len() - 1);
          return Component::cur_dir();
        }
        break;
      case State::Prefix: back_ = State::Done; return None;
      case State::Done: return None;
    }
  }
  return None;
}

void Components::trim_left() noexcept {
  while (!path_.is_empty()) {
    Option<Component> comp;
    std::size_t size = parse_next(comp);
    if (comp.is_some()) return;
    drop_front(size);
  }
}

void Components::trim_right() noexcept {
  while (path_.len() > len_before_body()) {
    Option<Component> comp;
    std::size_t size = parse_next_back(comp);
    if (comp.is_some()) return;
    cut_back(path_.len() - size);
  }
}

Path Components::as_path() const noexcept {
  Components c = *this;
  if (c.front_ == State::Body) c.trim_left();
  if (c.back_ == State::Body) c.trim_right();
  return Path(c.path_);
}

namespace {

// The length of the common start of a[0, n) and b[0, n): sixteen bytes per
// compare, the last block overlapping the one before it, and a short tail
// read as the separator windows read one.
std::size_t mismatch(const char* a, const char* b, std::size_t n) noexcept {
#if defined(__SSE2__)
  const auto differ = [](Block x, Block y) noexcept {
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
  };
  if (n >= 16) {
    for (std::size_t i = 0;; i += 16) {
      if (i > n - 16) i = n - 16;
      const unsigned d = differ(load_block(a + i), load_block(b + i));
      if (d != 0) return i + static_cast<std::size_t>(__builtin_ctz(d));
      if (i == n - 16) return n;
    }
  }
  if (n == 0) return 0;
  // Both tails are zero above n, so only bytes of the paths can differ.
  const unsigned d = differ(load_short(a, n), load_short(b, n));
  return d != 0 ? static_cast<std::size_t>(__builtin_ctz(d)) : n;
#else
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
#endif
}

}  // namespace

namespace {

// Past the separators and "." parts at p[i], which is where a part starts
// in the body (after a separator, the root or a leading "."): what gives
// no component there.
inline std::size_t skip_nothing_parts(const char* p, std::size_t i, std::size_t n) noexcept {
  while (i < n) {
    if (p[i] == '/') {
      ++i;
    } else if (p[i] == '.' && (i + 1 == n || p[i + 1] == '/')) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// Whether the path starts with a component before its body: the root, or
// a leading "." (the path "." or "./..."), given as 1 for "/", 2 for ".".
inline int start_kind(const char* p, std::size_t n) noexcept {
  if (n == 0) return 0;
  if (p[0] == '/') return 1;
  return p[0] == '.' && (n == 1 || p[1] == '/') ? 2 : 0;
}

}  // namespace

// Equality by components in one pass over both byte strings: equal runs
// are passed sixteen bytes at a time, and where the bytes differ, only
// what gives no component (separator runs, "." parts) or the end of a part
// on both sides may be passed over; anything else is a difference. Both
// sides are always at the same place of a part when they are compared, so
// equal bytes give equal parts (up to the one-dot part, see below).
bool path_bytes_equal(ffi::OsStr left, ffi::OsStr right) noexcept {
  const char* a = left.data();
  const char* b = right.data();
  const std::size_t na = left.len(), nb = right.len();
  const int start = start_kind(a, na);
  if (start != start_kind(b, nb)) return false;
  std::size_t i = start != 0 ? 1 : 0, j = i;
  for (;;) {
    // Both at the start of a part.
    i = skip_nothing_parts(a, i, na);
    j = skip_nothing_parts(b, j, nb);
    if (i == na || j == nb) return i == na && j == nb;
    const std::size_t part_start = i;
    const std::size_t common = na - i < nb - j ? na - i : nb - j;
    const std::size_t m = mismatch(a + i, b + j, common);
    if (m == 0) return false;  // two parts that differ in their first byte
    i += m;
    j += m;
    // After a separator both are at the start of a part again; inside a
    // part, both must end there, except that a part of one dot gives
    // nothing: where it ends on one side and goes on on the other, both
    // go back to its start, where the one dot is passed.
    if (a[i - 1] == '/') continue;
    const bool end_a = i == na || a[i] == '/';
    const bool end_b = j == nb || b[j] == '/';
    if (end_a && end_b) continue;
    if (end_a != end_b && a[i - 1] == '.' && (i - 1 == part_start || a[i - 2] == '/')) {
      --i;
      --j;
      continue;
    }
    return false;
  }
}

std::weak_ordering compare_path_bytes(ffi::OsStr left, ffi::OsStr right) noexcept {
  Components a(left), b(right);
  return Components::compare(a, b);
}

std::weak_ordering compare_components(Components left, Components right) noexcept {
  return Components::compare(left, right);
}

inline std::weak_ordering Components::compare(Components& left, Components& right) noexcept {
  // Bytes before the first difference are equal component by component
  // up to the last separator before it, so both iterators may start there.
  if (left.front_ == right.front_) {
    const char* a = left.path_.data();
    const char* b = right.path_.data();
    const std::size_t na = left.path_.len(), nb = right.path_.len();
    const std::size_t common = na < nb ? na : nb;
    const std::size_t diff = mismatch(a, b, common);
    if (diff == common && na == nb) return std::weak_ordering::equivalent;
    std::size_t sep = diff;
    while (sep > 0 && a[sep - 1] != '/') --sep;
    if (sep > 0) {
      left.drop_front(sep);
      left.front_ = State::Body;
      right.drop_front(sep);
      right.front_ = State::Body;
    }
  }
  for (;;) {
    if (left.in_body() && right.in_body()) return compare_bodies(left, right);
    Option<Component> x = left.next();
    Option<Component> y = right.next();
    if (x.is_none()) return y.is_none() ? std::weak_ordering::equivalent : std::weak_ordering::less;
    if (y.is_none()) return std::weak_ordering::greater;
    std::strong_ordering c = *x <=> *y;
    if (c != 0) return c;
  }
}

namespace {

// A walk from the front over the bytes of a body, as Components::next()
// takes its parts, keeping the separator flags of the next bytes.
struct Cursor {
  const char* p;
  std::size_t n;
  std::uint64_t seps = 0;
  std::size_t known = 0;  // bytes whose flags `seps` holds

  // The next part that gives a component: its bytes, and whether it is
  // ".."; false when the bytes run out.
  bool take(const char*& text, std::size_t& len, bool& parent) noexcept {
    while (n != 0) {
      const std::size_t k = known < n ? known : n;
      const std::size_t unknown = known + (std::size_t{known >= n} << 6);
      const std::uint64_t end = std::uint64_t{1} << k;
      std::size_t i = static_cast<std::size_t>(__builtin_ctzll((seps & (end - 1)) | end));
      if (i >= unknown) [[unlikely]] {
        if (k < WINDOW) {
          seps = window_at(p, n).seps;
          known = n < WINDOW ? n : WINDOW;
          continue;
        }
        i = WINDOW + find_sep(p + WINDOW, n - WINDOW);
      }
      const char* q = p;
      // The part, the "/" after it, and the run of "/" after that (as far
      // as the flags show): empty parts, passed at once.
      std::size_t used = i + (i < n ? 1 : 0);
      seps = used < known ? seps >> used : 0;
      known = used < known ? known - used : 0;
      const std::size_t run = static_cast<std::size_t>(__builtin_ctzll(~seps));
      seps >>= run;
      known -= run;
      used += run;
      p += used;
      n -= used;
      const bool dots = (i < 3) & ((i == 0) | (q[0] == '.')) & ((i < 2) | (q[i >= 2 ? 1 : 0] == '.'));
      if (!(dots & (i < 2))) {
        text = q;
        len = i;
        parent = dots;
        return true;
      }
    }
    return false;
  }
};

}  // namespace

// The rest of the walk once both ends of both iterators are in the body,
// where next() only ever takes parts from the front: the same parts taken
// here straight from the bytes, without building components.
std::weak_ordering Components::compare_bodies(const Components& left, const Components& right) noexcept {
  Cursor a{left.path_.data(), left.path_.len()};
  Cursor b{right.path_.data(), right.path_.len()};
  for (;;) {
    const char *ta = nullptr, *tb = nullptr;
    std::size_t la = 0, lb = 0;
    bool da = false, db = false;
    const bool some_a = a.take(ta, la, da);
    const bool some_b = b.take(tb, lb, db);
    if (!some_a) return some_b ? std::weak_ordering::less : std::weak_ordering::equivalent;
    if (!some_b) return std::weak_ordering::greater;
    // ParentDir sorts before Normal; two ParentDirs are equal.
    if (da != db) return da ? std::weak_ordering::less : std::weak_ordering::greater;
    if (da) continue;
    if (la == lb && std::memcmp(ta, tb, la) == 0) continue;
    return sub(ta, la) <=> sub(tb, lb);
  }
}

namespace detail {

namespace {

// Renders as the list of what a copy of the iterator yields.
struct ComponentList {
  Components c;
};
struct TextList {
  Components c;
};

fmt::Result debug_component_list(const void* value, fmt::Formatter& f) {
  Components c = static_cast<const ComponentList*>(value)->c;
  fmt::DebugList list = f.debug_list();
  for (Option<Component> comp = c.next(); comp.is_some(); comp = c.next()) list.entry(*comp);
  return list.finish();
}

fmt::Result debug_text_list(const void* value, fmt::Formatter& f) {
  Components c = static_cast<const TextList*>(value)->c;
  fmt::DebugList list = f.debug_list();
  for (Option<Component> comp = c.next(); comp.is_some(); comp = c.next()) list.entry(comp->as_os_str());
  return list.finish();
}

}  // namespace

fmt::Result debug_component(const void* value, fmt::Formatter& f) {
  const Component& c = *static_cast<const Component*>(value);
  switch (c.kind()) {
    case Component::Kind::Prefix: return f.debug_tuple("Prefix").field(c.as_os_str()).finish();
    case Component::Kind::RootDir: return f.write_str("RootDir");
    case Component::Kind::CurDir: return f.write_str("CurDir");
    case Component::Kind::ParentDir: return f.write_str("ParentDir");
    case Component::Kind::Normal: break;
  }
  return f.debug_tuple("Normal").field(c.as_os_str()).finish();
}

fmt::Result debug_components(const void* value, fmt::Formatter& f) {
  // The components of the remaining path, as a fresh iterator gives them.
  ComponentList list{Components(static_cast<const Components*>(value)->as_path().as_os_str())};
  return f.debug_tuple("Components").field_with(fmt::DebugValue(&list, &debug_component_list)).finish();
}

fmt::Result debug_iter(const void* value, fmt::Formatter& f) {
  TextList list{Components(static_cast<const Iter*>(value)->as_path().as_os_str())};
  return f.debug_tuple("Iter").field_with(fmt::DebugValue(&list, &debug_text_list)).finish();
}

namespace {
struct Unit {};
fmt::Result debug_unit(const void*, fmt::Formatter& f) { return f.write_str("()"); }
}  // namespace

fmt::Result debug_strip_prefix_error(const void*, fmt::Formatter& f) {
  static constexpr Unit unit{};
  return f.debug_tuple("StripPrefixError").field_with(fmt::DebugValue(&unit, &debug_unit)).finish();
}

}  // namespace detail

}  // namespace kelp::path
