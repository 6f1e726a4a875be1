// Path queries, PathBuf edits, lexical normalisation, hashing and rendering.
#include <cstring>

#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>
#include <kelp/path/path.hpp>

namespace kelp::path {

using namespace kelp::literals;

namespace {

// The result points at the caller's bytes and copies nothing, so it is valid only as long as they
// are.
ffi::OsStr sub(const char* p, std::size_t n) noexcept { return ffi::OsStr(sys::os_str::bytes::Slice(p, n)); }

bool is_dot_dot(ffi::OsStr name) noexcept { return name.len() == 2 && name.data()[0] == '.' && name.data()[1] == '.'; }

// The position of the last "." of `name`, if any.
Option<std::size_t> last_dot(ffi::OsStr name) noexcept {
  // Counting i as one past the index keeps the unsigned counter from wrapping at zero; an empty
  // name falls straight through to None.
  for (std::size_t i = name.len(); i > 0; --i)
    if (name.data()[i - 1] == '.') return i - 1;
  return None;
}

bool has_separator(ffi::OsStr s) noexcept { return std::memchr(s.data(), '/', s.len()) != nullptr; }

// The offset of a view into `base` (the view must lie within it).
std::size_t offset_in(ffi::OsStr base, ffi::OsStr view) noexcept {
  return static_cast<std::size_t>(view.data() - base.data());
}

// 64-bit FNV-1a over each component's kind, length and bytes.
struct Hasher {
  // Unsigned arithmetic wraps modulo 2^64, which the multiply in byte() relies on.
  std::uint64_t h = 0xcbf29ce484222325ull;
  void byte(std::uint8_t b) noexcept {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void bytes(const char* p, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) byte(static_cast<std::uint8_t>(p[i]));
  }
  // Feeds the low byte first by shifting, so the result does not depend on the machine's byte
  // order.
  void word(std::uint64_t w) noexcept {
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(w >> (8 * i)));
  }
};

}  // namespace

// Drops the last component and returns what the iterator has not consumed, as a view into this
// path. An empty path and a path that is only the root have no parent.
Option<Path> Path::parent() const noexcept {
  Components c = components();
  Option<Component> last = c.next_back();
  if (last.is_none() || last->is_root_dir()) return None;
  return c.as_path();
}

Option<ffi::OsStr> Path::file_name() const noexcept {
  Option<Component> last = components().next_back();
  if (last.is_some() && last->is_normal()) return last->as_os_str();
  return None;
}

namespace {

// The name the stem, prefix and extension rules read: the file name, or
// ".." when the path ends in a parent reference.
Option<ffi::OsStr> name_for_parts(Path p) noexcept {
  Option<Component> last = p.components().next_back();
  if (last.is_some() && (last->is_normal() || last->is_parent_dir())) return last->as_os_str();
  return None;
}

// The stem of a file name (not ".."): before the last dot unless that dot
// is the first byte.
ffi::OsStr stem_of(ffi::OsStr name) noexcept {
  Option<std::size_t> dot = last_dot(name);
  if (dot.is_none() || *dot == 0) return name;
  return sub(name.data(), *dot);
}

}  // namespace

// "a.tar.gz" gives "gz", and "a." gives an empty extension rather than None. A dot at index 0, as
// in ".profile", marks a hidden name and not an extension.
Option<ffi::OsStr> Path::extension() const noexcept {
  Option<ffi::OsStr> name = name_for_parts(*this);
  if (name.is_none() || is_dot_dot(*name)) return None;
  Option<std::size_t> dot = last_dot(*name);
  if (dot.is_none() || *dot == 0) return None;
  return sub(name->data() + *dot + 1, name->len() - *dot - 1);
}

Option<ffi::OsStr> Path::file_stem() const noexcept {
  Option<ffi::OsStr> name = name_for_parts(*this);
  if (name.is_none() || is_dot_dot(*name)) return name;
  return stem_of(*name);
}

// Cuts at the first dot after the first byte, where file_stem cuts at the last: "a.tar.gz" gives
// "a" here and "a.tar" there. Skipping byte 0 keeps the leading dot of ".x.y", giving ".x".
Option<ffi::OsStr> Path::file_prefix() const noexcept {
  Option<ffi::OsStr> name = name_for_parts(*this);
  if (name.is_none() || is_dot_dot(*name) || name->len() == 1) return name;
  const void* dot = std::memchr(name->data() + 1, '.', name->len() - 1);
  if (dot == nullptr) return name;
  return sub(name->data(), static_cast<std::size_t>(static_cast<const char*>(dot) - name->data()));
}

// Compares whole components, not bytes, so "/ab" does not start with "/a". An empty base yields no
// component and matches every path.
bool Path::starts_with(Path base) const noexcept {
  Components self = components(), prefix = base.components();
  for (;;) {
    Option<Component> want = prefix.next();
    if (want.is_none()) return true;
    Option<Component> have = self.next();
    if (have.is_none() || !(*have == *want)) return false;
  }
}

// Walks both paths from the back. "/etc/passwd" ends with "etc/passwd" but not with "/passwd",
// because the child's root would have to match "etc".
bool Path::ends_with(Path child) const noexcept {
  Components self = components(), suffix = child.components();
  for (;;) {
    Option<Component> want = suffix.next_back();
    if (want.is_none()) return true;
    Option<Component> have = self.next_back();
    if (have.is_none() || !(*have == *want)) return false;
  }
}

Result<Path, StripPrefixError> Path::strip_prefix(Path base) const noexcept {
  Components self = components(), prefix = base.components();
  for (;;) {
    // The base must be advanced first: when it runs out, self still holds everything after the
    // prefix. Taking from self first would lose one component of the result.
    Option<Component> want = prefix.next();
    if (want.is_none()) return self.as_path();
    Option<Component> have = self.next();
    if (have.is_none() || !(*have == *want)) return Err(StripPrefixError{});
  }
}

PathBuf Path::join(Path p) const {
  // Room for this path, one separator and p. If p is absolute, push() discards what is already
  // there and the result is p alone.
  PathBuf out = PathBuf::with_capacity(len() + 1 + p.len());
  out.push(*this);
  out.push(p);
  return out;
}

PathBuf Path::with_file_name(ffi::OsStr name) const {
  PathBuf out = to_path_buf();
  out.set_file_name(name);
  return out;
}

PathBuf Path::with_extension(ffi::OsStr ext, const panic::Location& loc) const {
  if (has_separator(ext)) [[unlikely]]
    panicking::panic_fmt(format_args("extension cannot contain path separators: {:?}"_f, ext), loc);
  // Only a file name has an extension to replace: a final ".." is left as
  // it is (its stem is ".." too, but "...ext" would name a file instead of
  // the parent directory).
  Option<ffi::OsStr> name = file_name();
  if (name.is_none()) return to_path_buf();
  const ffi::OsStr stem = stem_of(*name);
  // Exactly the size of the result: up to the stem, then "." and ext.
  const std::size_t keep = offset_in(inner_, stem) + stem.len();
  sys::os_str::bytes::check_boundary(as_bytes(), keep, loc);
  PathBuf out = PathBuf::with_capacity(keep + (ext.is_empty() ? 0 : 1 + ext.len()));
  out.as_mut_os_string().push(sub(data(), keep));
  if (!ext.is_empty()) {
    out.as_mut_os_string().push(".");
    out.as_mut_os_string().push(ext);
  }
  return out;
}

// The flag from add_extension is dropped on purpose: without a file name the result is simply an
// unchanged copy.
PathBuf Path::with_added_extension(ffi::OsStr ext, const panic::Location& loc) const {
  PathBuf out = to_path_buf();
  (void)out.add_extension(ext, loc);
  return out;
}

// Resolves ".." on the text alone, without consulting the file system. An empty path stays empty,
// and a ".." with nothing left to cancel is an error.
Result<PathBuf, NormalizeError> Path::normalize_lexically() const {
  Components c = components();
  Option<Component> first = c.next();
  PathBuf out;
  if (first.is_none()) return out;
  // The length of out that ".." may not cut below. It covers a leading root or "."; after a
  // leading name it stays 0, so that name can be cancelled. "a/../b" gives "b", while "a/../.."
  // reaches length 0 and fails on the second "..".
  std::size_t floor = 0;
  switch (first->kind()) {
    case Component::Kind::ParentDir: return Err(NormalizeError{});
    case Component::Kind::RootDir:
    case Component::Kind::CurDir:
      out.push(*first);
      floor = out.len();
      break;
    default: out.push(*first); break;
  }
  for (Option<Component> comp = c.next(); comp.is_some(); comp = c.next()) {
    switch (comp->kind()) {
      case Component::Kind::CurDir: break;
      case Component::Kind::ParentDir:
        if (out.len() == floor) return Err(NormalizeError{});
        (void)out.pop();
        break;
      default: out.push(*comp); break;
    }
  }
  return out;
}

// Works on components, so two spellings that yield the same components hash alike. The length
// before each name keeps the boundary between neighbouring names part of the hash.
std::size_t Path::hash() const noexcept {
  Hasher h;
  Components c = components();
  for (Option<Component> comp = c.next(); comp.is_some(); comp = c.next()) {
    h.byte(static_cast<std::uint8_t>(comp->kind()));
    if (comp->is_normal()) {
      h.word(comp->as_os_str().len());
      h.bytes(comp->as_os_str().data(), comp->as_os_str().len());
    }
  }
  return static_cast<std::size_t>(h.h);
}

// --- PathBuf ---

Result<String, PathBuf> PathBuf::into_string() && {
  Result<String, ffi::OsString> r = std::move(inner_).into_string();
  if (r.is_ok()) return std::move(r).value_unchecked();
  return Err(PathBuf(std::move(r).error()));
}

bool PathBuf::views_buffer(ffi::OsStr bytes) const noexcept {
  const auto lo = reinterpret_cast<std::uintptr_t>(inner_.data());
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  // Tests against the capacity, not the length: set_file_name may pass a name that pop() has just
  // cut off, which lies past the length but still inside the allocation.
  return !bytes.is_empty() && at >= lo && at - lo < inner_.capacity();
}

// An absolute p replaces the whole path; otherwise a separator is added only when one is missing.
// Pushing an empty p onto "a" therefore gives "a/".
void PathBuf::push(Path p) {
  // A view of this buffer would be overwritten by the separator or the
  // copy, or left behind when the buffer moves: push a copy of it instead.
  if (views_buffer(p.as_os_str())) [[unlikely]] {
    // The copy has its own storage, so the nested call does not take this branch again.
    ffi::OsString copy(p.as_os_str());
    push(Path(copy));
    return;
  }
  ffi::OsString& s = inner_;
  if (p.is_absolute()) {
    s.clear();
    s.push(p.as_os_str());
    return;
  }
  if (!s.is_empty() && s.data()[s.len() - 1] != '/') {
    s.reserve(1 + p.len());
    s.push("/");
  }
  s.push(p.as_os_str());
}

// Cuts the buffer to its first keep bytes, then adds a dot and ext. An empty ext adds no dot,
// which is how set_extension removes an extension.
void PathBuf::append_extension(std::size_t keep, ffi::OsStr ext) {
  if (views_buffer(ext)) [[unlikely]] {
    ffi::OsString copy(ext);
    append_extension(keep, copy);
    return;
  }
  inner_.truncate(keep);
  if (ext.is_empty()) return;
  inner_.reserve(1 + ext.len());
  inner_.push(".");
  inner_.push(ext);
}

bool PathBuf::pop() {
  Components c = components();
  Option<Component> last = c.next_back();
  if (last.is_none() || last->is_root_dir()) return false;
  // What remains of the iterator is a leading part of this buffer, so its length is the new
  // length. It has to be read before the buffer changes, since c views it.
  inner_.truncate(c.as_path().len());
  return true;
}

void PathBuf::set_file_name(ffi::OsStr name) {
  if (file_name().is_some()) {
    // `name` may view the part pop() drops; push() copes with that.
    (void)pop();
  }
  push(Path(name));
}

void PathBuf::check_extension(ffi::OsStr ext, const panic::Location& loc) {
  if (has_separator(ext)) [[unlikely]]
    panicking::panic_fmt(format_args("extension cannot contain path separators: {:?}"_f, ext), loc);
}

bool PathBuf::set_extension(ffi::OsStr ext, const panic::Location& loc) {
  // Checked before the file name is looked up, so a bad extension panics even on a path that has
  // no name, and nothing has been modified yet.
  check_extension(ext, loc);
  // As in with_extension: a final ".." keeps its meaning.
  Option<ffi::OsStr> name = file_name();
  if (name.is_none()) return false;
  const ffi::OsStr stem = stem_of(*name);
  // The offset is worked out as a number before the edit, because stem views the buffer about to
  // be cut. With "gz", "a.txt" keeps 1 byte and becomes "a.gz".
  append_extension(offset_in(inner_.as_os_str(), stem) + stem.len(), ext);
  return true;
}

bool PathBuf::add_extension(ffi::OsStr ext, const panic::Location& loc) {
  check_extension(ext, loc);
  Option<ffi::OsStr> name = file_name();
  if (name.is_none()) return false;
  // Returns before the truncation in append_extension, so whatever follows the name in the buffer
  // stays. A non-empty ext goes directly after the name and drops that tail.
  if (ext.is_empty()) return true;
  // Keeps the full name, old extension included: "a.tar" with "gz" becomes "a.tar.gz".
  append_extension(offset_in(inner_.as_os_str(), *name) + name->len(), ext);
  return true;
}

void PathBuf::push_trailing_sep() {
  // An empty path is left empty, since a lone "/" would turn it into the root.
  if (!is_empty() && !has_trailing_sep()) inner_.push("/");
}

void PathBuf::pop_trailing_sep() {
  if (!has_trailing_sep()) return;
  Option<Component> last = components().next_back();
  // For a path that is only the root, the loop below would strip every slash and leave an empty,
  // relative path.
  if (last.is_some() && last->is_root_dir()) return;
  std::size_t n = len();
  while (n > 0 && data()[n - 1] == '/') --n;
  inner_.truncate(n);
}

// --- rendering ---

namespace detail {

// The pointer arrives without its type and must refer to a Path; the text is written by the OsStr
// formatter, as in debug_path.
fmt::Result display_path(const void* value, fmt::Formatter& f) {
  ffi::OsStr s = static_cast<const Path*>(value)->as_os_str();
  return fmt::Display<ffi::OsStr>::erased(&s, f);
}

fmt::Result debug_path(const void* value, fmt::Formatter& f) {
  ffi::OsStr s = static_cast<const Path*>(value)->as_os_str();
  return fmt::Debug<ffi::OsStr>::erased(&s, f);
}

fmt::Result display_strip_prefix_error(const void*, fmt::Formatter& f) { return f.pad("prefix not found"); }

fmt::Result display_normalize_error(const void*, fmt::Formatter& f) {
  return f.pad("parent reference `..` points outside of base directory");
}

fmt::Result debug_normalize_error(const void*, fmt::Formatter& f) { return f.write_str("NormalizeError"); }

}  // namespace detail

}  // namespace kelp::path
