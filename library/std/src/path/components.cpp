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

}  // namespace

Components::Window Components::copied_window_at(const char* p, std::size_t n) noexcept {
  alignas(16) char buf[WINDOW] = {};
  std::memcpy(buf, p, n < WINDOW ? n : WINDOW);
  return flags_of(buf);
}

Components::Window Components::copied_window_before(const char* end, std::size_t n) noexcept {
  alignas(16) char buf[WINDOW] = {};
  const std::size_t m = n < WINDOW ? n : WINDOW;
  std::memcpy(buf + WINDOW - m, end - m, m);
  return flags_of(buf);
}

std::size_t Components::find_sep(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i < n; i += WINDOW) {
    const std::uint64_t seps = window_at(p + i, n - i).seps;
    if (seps != 0) return i + static_cast<std::size_t>(__builtin_ctzll(seps));
  }
  return n;
}

std::size_t Components::after_last_sep(const char* p, std::size_t start, std::size_t n) noexcept {
  std::size_t i = n;
  for (; i > start; i -= i - start < WINDOW ? i - start : WINDOW) {
    const std::uint64_t seps = window_before(p + i, i - start).seps;
    if (seps != 0) return i - WINDOW + static_cast<std::size_t>(63 - __builtin_clzll(seps)) + 1;
  }
  return start;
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

Option<Component> Components::next_slow() noexcept {
  while (!finished()) {
    switch (front_) {
      case State::Prefix:  // never entered: there are no prefixes here
      case State::StartDir:
        front_ = State::Body;
        if (has_physical_root_) {
          path_ = sub(path_.data() + 1, path_.len() - 1);
          return Component::root_dir();
        }
        if (include_cur_dir()) {
          path_ = sub(path_.data() + 1, path_.len() - 1);
          return Component::cur_dir();
        }
        break;
      case State::Body:
        if (!path_.is_empty()) {
          Option<Component> comp;
          std::size_t size = parse_next(comp);
          path_ = sub(path_.data() + size, path_.len() - size);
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
          path_ = sub(path_.data(), path_.len() - size);
          if (comp.is_some()) return comp;
        } else {
          back_ = State::StartDir;
        }
        break;
      case State::StartDir:
        back_ = State::Prefix;
        if (has_physical_root_) {
          path_ = sub(path_.data(), path_.len() - 1);
          return Component::root_dir();
        }
        if (include_cur_dir()) {
          path_ = sub(path_.data(), path_.len() - 1);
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
    path_ = sub(path_.data() + size, path_.len() - size);
  }
}

void Components::trim_right() noexcept {
  while (path_.len() > len_before_body()) {
    Option<Component> comp;
    std::size_t size = parse_next_back(comp);
    if (comp.is_some()) return;
    path_ = sub(path_.data(), path_.len() - size);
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
// compare, reading whole blocks under the same rule as the separator
// windows (never into another page, and not at all under a sanitizer).
std::size_t mismatch(const char* a, const char* b, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  while (i < n) {
    const std::size_t rest = n - i;
    if (rest < 16) {
#if KELP_PATH_COPY_WINDOWS
      break;
#else
      constexpr std::uintptr_t page = 4096;
      if ((reinterpret_cast<std::uintptr_t>(a + i) & (page - 1)) > page - 16 ||
          (reinterpret_cast<std::uintptr_t>(b + i) & (page - 1)) > page - 16)
        break;
#endif
    }
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
    if (rest < 16) differ |= 1u << rest;
    if (differ != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(differ));
      return at < n ? at : n;
    }
    i += 16;
  }
#endif
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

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
      left.path_ = sub(a + sep, na - sep);
      left.front_ = State::Body;
      right.path_ = sub(b + sep, nb - sep);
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

// The rest of the walk once both ends of both iterators are in the body,
// where next() only ever takes parts from the front: the same parts taken
// here straight from the bytes, without building components.
std::weak_ordering Components::compare_bodies(const Components& left, const Components& right) noexcept {
  const char* pa = left.path_.data();
  const char* pb = right.path_.data();
  std::size_t na = left.path_.len(), nb = right.path_.len();
  // The next part from the front that gives a component: its start and
  // length, and whether it is ".."; false when the bytes run out.
  const auto take = [](const char*& p, std::size_t& n, const char*& text, std::size_t& len, bool& parent) noexcept {
    while (n != 0) {
      bool dots;
      std::size_t run;
      const std::size_t i = first_part(p, n, dots, run);
      // The separator and any repeated ones after it: they give nothing.
      const std::size_t used = i < n ? i + 1 + run : i;
      text = p;
      p += used;
      n -= used;
      if (!(dots & (i < 2))) {
        len = i;
        parent = dots;
        return true;
      }
    }
    return false;
  };
  for (;;) {
    const char *ta = nullptr, *tb = nullptr;
    std::size_t la = 0, lb = 0;
    bool da = false, db = false;
    const bool some_a = take(pa, na, ta, la, da);
    const bool some_b = take(pb, nb, tb, lb, db);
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
