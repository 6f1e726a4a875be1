// kelp::ffi::OsStr and kelp::ffi::OsString: operating-system strings, which
// on this platform are bytes without any encoding guarantee.
//
//   kelp::ffi::OsStr name = "report.txt";          // a view, no copy
//   kelp::Option<kelp::Str> text = name.to_str();  // Some when valid UTF-8
//   kelp::ffi::OsString owned = name.to_os_string();
//   owned.push(".bak");
//   kelp::String s = kelp::format("{} {:?}", owned, owned);  // lossy Display and Debug
//
// Any byte values are allowed, NUL and invalid UTF-8 included; a NUL is
// refused only when a string is handed to the operating system. Display is
// the lossy form (each invalid sequence as U+FFFD, padding applied); Debug is
// the quoted form with each invalid byte as \xNN.
//
// Splits and truncations must fall on a boundary (see
// <kelp/sys/os_str/bytes.hpp>); `split_at` panics with "byte index {} is not
// an OsStr boundary" elsewhere, `split_at_checked` returns None.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include <kelp/borrow/cow_str.hpp>
#include <kelp/config.hpp>
#include <kelp/detail/string_fwd.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sys/os_str/bytes.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::ffi {

class OsString;

namespace os_str {
class Display;
}

class KELP_GSL_POINTER OsStr {
 public:
  constexpr OsStr() noexcept = default;
  // A NUL-terminated string (a null pointer is the empty string).
  constexpr OsStr(const char* s) noexcept : inner_(s ? s : "", s ? std::char_traits<char>::length(s) : 0) {}
  constexpr OsStr(std::string_view s) noexcept : inner_(s.data() ? s.data() : "", s.size()) {}
  constexpr OsStr(Str s) noexcept : inner_(s.data(), s.len()) {}
  OsStr(const String& s) noexcept : inner_(s.data(), s.len()) {}
  // A std::string (declared, not included: a caller holding one has <string>).
  template <class Traits, class Alloc>
  OsStr(const std::basic_string<char, Traits, Alloc>& s) noexcept : inner_(s.data(), s.size()) {}
  constexpr explicit OsStr(sys::os_str::bytes::Slice inner) noexcept : inner_(inner) {}

  // Any bytes; the view must not outlive them.
  static OsStr from_bytes(std::span<const std::uint8_t> bytes) noexcept {
    return OsStr(sys::os_str::bytes::Slice(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  static OsStr from_encoded_bytes_unchecked(std::span<const std::uint8_t> bytes) noexcept { return from_bytes(bytes); }

  constexpr const char* data() const noexcept { return inner_.data(); }
  constexpr std::size_t len() const noexcept { return inner_.len(); }
  constexpr std::size_t size() const noexcept { return inner_.len(); }
  constexpr bool is_empty() const noexcept { return inner_.len() == 0; }
  std::span<const std::uint8_t> as_bytes() const noexcept { return inner_.as_bytes(); }
  std::span<const std::uint8_t> as_encoded_bytes() const noexcept { return inner_.as_bytes(); }
  constexpr std::string_view as_string_view() const noexcept { return inner_.as_string_view(); }
  constexpr sys::os_str::bytes::Slice inner() const noexcept { return inner_; }

  // The text when the bytes are valid UTF-8.
  KELP_API Option<Str> to_str() const noexcept;
  // The text, borrowed when valid, else a copy with one U+FFFD for each
  // invalid sequence.
  KELP_API borrow::CowStr to_string_lossy() const;
  // An exact-size copy.
  OsString to_os_string() const;
  // A wrapper whose Display is the lossy form (as the OsStr's own Display).
  os_str::Display display() const noexcept;

  // The two halves at `index`, which must be a boundary.
  std::pair<OsStr, OsStr> split_at(std::size_t index, const panic::Location& loc = panic::Location::caller()) const {
    sys::os_str::bytes::check_boundary(as_bytes(), index, loc);
    return split_unchecked(index);
  }
  // The two halves, or None when `index` is not a boundary.
  Option<std::pair<OsStr, OsStr>> split_at_checked(std::size_t index) const noexcept {
    if (!sys::os_str::bytes::is_boundary(as_bytes(), index)) return None;
    return split_unchecked(index);
  }
  // The bytes [begin, end); both must be boundaries and begin <= end.
  KELP_API OsStr slice(std::size_t begin, std::size_t end, const panic::Location& loc = panic::Location::caller()) const;

  bool is_ascii() const noexcept {
    for (char c : as_string_view())
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  }
  // Copies with the ASCII letters mapped; every other byte as it is.
  OsString to_ascii_lowercase() const;
  OsString to_ascii_uppercase() const;
  KELP_API bool eq_ignore_ascii_case(OsStr other) const noexcept;

  friend constexpr bool operator==(OsStr a, OsStr b) noexcept { return a.as_string_view() == b.as_string_view(); }
  friend constexpr std::strong_ordering operator<=>(OsStr a, OsStr b) noexcept {
    return a.as_string_view() <=> b.as_string_view();
  }

 private:
  std::pair<OsStr, OsStr> split_unchecked(std::size_t index) const noexcept {
    return {OsStr(sys::os_str::bytes::Slice(data(), index)),
            OsStr(sys::os_str::bytes::Slice(data() + index, len() - index))};
  }

  sys::os_str::bytes::Slice inner_;
};

static_assert(sizeof(OsStr) == 2 * sizeof(void*));

class KELP_GSL_OWNER KELP_API OsString {
 public:
  OsString() noexcept = default;
  // An exact-size copy.
  explicit OsString(OsStr s) {
    inner_.reserve_exact(s.len());
    inner_.extend(s.data(), s.len());
  }
  static OsString from(OsStr s) { return OsString(s); }
  static OsString with_capacity(std::size_t capacity) {
    OsString s;
    s.inner_.reserve_exact(capacity);
    return s;
  }
  // The bytes of a vector or a string, without a copy.
  static OsString from_vec(Vec<std::uint8_t> bytes) noexcept {
    std::size_t len;
    raw_vec::RawVecInner buf = bytes.into_raw_parts_unchecked(len);
    return OsString(sys::os_str::bytes::Buf::from_raw_parts(buf, len));
  }
  static OsString from_encoded_bytes_unchecked(Vec<std::uint8_t> bytes) noexcept { return from_vec(std::move(bytes)); }
  static OsString from_string(String s) noexcept { return from_vec(std::move(s).into_bytes()); }

  OsStr as_os_str() const noexcept { return OsStr(inner_.as_slice()); }
  operator OsStr() const noexcept { return as_os_str(); }
  const char* data() const noexcept { return inner_.data(); }
  std::size_t len() const noexcept { return inner_.len(); }
  std::size_t size() const noexcept { return inner_.len(); }
  bool is_empty() const noexcept { return inner_.len() == 0; }
  std::size_t capacity() const noexcept { return inner_.capacity(); }
  std::span<const std::uint8_t> as_bytes() const noexcept { return as_os_str().as_bytes(); }
  std::string_view as_string_view() const noexcept { return as_os_str().as_string_view(); }
  Option<Str> to_str() const noexcept { return as_os_str().to_str(); }
  borrow::CowStr to_string_lossy() const { return as_os_str().to_string_lossy(); }
  os_str::Display display() const noexcept;

  // Appends the bytes of `s`, which may view this string itself.
  void push(OsStr s) { inner_.extend(s.data(), s.len()); }
  void reserve(std::size_t additional) { inner_.reserve(additional); }
  void reserve_exact(std::size_t additional) { inner_.reserve_exact(additional); }
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  void clear() noexcept { inner_.clear(); }
  // Keeps the first `len` bytes; `len` must be a boundary (a larger one
  // changes nothing).
  void truncate(std::size_t len, const panic::Location& loc = panic::Location::caller()) {
    if (len >= inner_.len()) return;
    sys::os_str::bytes::check_boundary(as_bytes(), len, loc);
    inner_.truncate(len);
  }
  void make_ascii_lowercase() noexcept;
  void make_ascii_uppercase() noexcept;

  // The text without a copy when the bytes are valid UTF-8, else this
  // string back unchanged.
  Result<String, OsString> into_string() &&;
  Vec<std::uint8_t> into_vec() && noexcept {
    std::size_t len;
    raw_vec::RawVecInner buf = inner_.into_raw_parts(len);
    return Vec<std::uint8_t>::from_raw_parts_unchecked(buf, len);
  }
  Vec<std::uint8_t> into_encoded_bytes() && noexcept { return std::move(*this).into_vec(); }
  // The same bytes with the allocation shrunk to the length (freed when
  // empty): the owned form that will not grow again.
  OsString into_boxed_os_str() && {
    inner_.shrink_to_fit();
    return std::move(*this);
  }

  sys::os_str::bytes::Buf& inner_mut() noexcept { return inner_; }
  const sys::os_str::bytes::Buf& inner() const noexcept { return inner_; }

  friend bool operator==(const OsString& a, const OsString& b) noexcept { return a.as_os_str() == b.as_os_str(); }
  friend bool operator==(const OsString& a, OsStr b) noexcept { return a.as_os_str() == b; }
  friend std::strong_ordering operator<=>(const OsString& a, const OsString& b) noexcept {
    return a.as_os_str() <=> b.as_os_str();
  }
  friend std::strong_ordering operator<=>(const OsString& a, OsStr b) noexcept { return a.as_os_str() <=> b; }

 private:
  explicit OsString(sys::os_str::bytes::Buf inner) noexcept : inner_(std::move(inner)) {}

  sys::os_str::bytes::Buf inner_;
};

static_assert(sizeof(OsString) == 3 * sizeof(void*));

// An OsString as a formatting sink: write_str appends. Never fails.
class KELP_API OsStringWriter final : public fmt::Write {
 public:
  explicit OsStringWriter(OsString& s) noexcept : s_(&s) {}
  fmt::Result write_str(Str text) override;

  OsString& get_mut() noexcept { return *s_; }
  const OsString& get_ref() const noexcept { return *s_; }

 private:
  OsString* s_;
};

namespace os_str {
// The result of OsStr::display(): Display is the lossy form, Debug the
// string's Debug.
class Display {
 public:
  explicit Display(OsStr s) noexcept : s_(s) {}
  OsStr os_str() const noexcept { return s_; }

 private:
  OsStr s_;
};
}  // namespace os_str

inline OsString OsStr::to_os_string() const { return OsString(*this); }
inline os_str::Display OsStr::display() const noexcept { return os_str::Display(*this); }
inline os_str::Display OsString::display() const noexcept { return os_str::Display(as_os_str()); }

inline OsString OsStr::to_ascii_lowercase() const {
  OsString s(*this);
  s.make_ascii_lowercase();
  return s;
}
inline OsString OsStr::to_ascii_uppercase() const {
  OsString s(*this);
  s.make_ascii_uppercase();
  return s;
}

namespace detail {
// Render functions over an OsStr (the value is an OsStr).
KELP_API fmt::Result display_os_str(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_os_str(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::ffi

namespace kelp::fmt {
template <> struct Display<ffi::OsStr> { static constexpr RenderFn erased = &ffi::detail::display_os_str; };
template <> struct Debug<ffi::OsStr> { static constexpr RenderFn erased = &ffi::detail::debug_os_str; };
template <> struct Display<ffi::OsString> {
  static Result fmt(const ffi::OsString& s, Formatter& f) {
    ffi::OsStr view = s.as_os_str();
    return ffi::detail::display_os_str(&view, f);
  }
};
template <> struct Debug<ffi::OsString> {
  static Result fmt(const ffi::OsString& s, Formatter& f) {
    ffi::OsStr view = s.as_os_str();
    return ffi::detail::debug_os_str(&view, f);
  }
};
template <> struct Display<ffi::os_str::Display> {
  static Result fmt(const ffi::os_str::Display& d, Formatter& f) {
    ffi::OsStr view = d.os_str();
    return ffi::detail::display_os_str(&view, f);
  }
};
template <> struct Debug<ffi::os_str::Display> {
  static Result fmt(const ffi::os_str::Display& d, Formatter& f) {
    ffi::OsStr view = d.os_str();
    return ffi::detail::debug_os_str(&view, f);
  }
};
namespace detail {
template <> struct SinkAdapter<ffi::OsString> {
  using type = ffi::OsStringWriter;
};
// Arguments that view the OsString being written to are rendered apart.
template <> struct GrowingBuffer<ffi::OsString> {
  static bool holds(const ffi::OsString& s, const void* p) noexcept {
    return points_into(p, s.data(), s.capacity());
  }
  template <class F>
  static Result render_apart(ffi::OsString& s, F render) {
    String apart;
    string::StringWriter w(apart);
    Result r = render(static_cast<Write&>(w));
    s.push(ffi::OsStr(apart.as_str()));
    return r;
  }
};
template <> struct GrowingBuffer<ffi::OsStringWriter> {
  static bool holds(const ffi::OsStringWriter& w, const void* p) noexcept {
    return GrowingBuffer<ffi::OsString>::holds(w.get_ref(), p);
  }
  template <class F>
  static Result render_apart(ffi::OsStringWriter& w, F render) {
    return GrowingBuffer<ffi::OsString>::render_apart(w.get_mut(), std::move(render));
  }
};
}  // namespace detail
}  // namespace kelp::fmt

template <> struct std::hash<kelp::ffi::OsStr> {
  std::size_t operator()(kelp::ffi::OsStr s) const noexcept { return std::hash<std::string_view>()(s.as_string_view()); }
};
template <> struct std::hash<kelp::ffi::OsString> {
  std::size_t operator()(const kelp::ffi::OsString& s) const noexcept {
    return std::hash<std::string_view>()(s.as_string_view());
  }
};

#include <kelp/detail/epilogue.hpp>
