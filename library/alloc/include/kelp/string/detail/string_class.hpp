// Part of <kelp/string/string.hpp>: kelp::String and its writer alone, for
// kelp/borrow/cow_str.hpp, which holds a String. Programs include
// <kelp/string/string.hpp>, which adds CowStr (what from_utf8_lossy returns).
//
//   kelp::String s = kelp::String::from("abc");
//   s.push_str("def");
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/errors.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::borrow {
class CowStr;
}

namespace kelp::string {

class KELP_GSL_OWNER KELP_API String {
 public:
  String() noexcept : buf_(1), len_(0) {}
  // A copy whose capacity is exactly the length.
  String(const String& other) : String() {
    reserve_exact(other.len_);
    push_str(other.as_str());
  }
  String(String&& other) noexcept : buf_(other.buf_), len_(other.len_) {
    other.buf_ = raw_vec::RawVecInner(1);
    other.len_ = 0;
  }
  String& operator=(const String& other) {
    if (this != &other) {
      clear();
      push_str(other.as_str());
    }
    return *this;
  }
  String& operator=(String&& other) noexcept {
    if (this != &other) {
      buf_.deallocate(1, 1);
      buf_ = other.buf_;
      len_ = other.len_;
      other.buf_ = raw_vec::RawVecInner(1);
      other.len_ = 0;
    }
    return *this;
  }
  ~String() { buf_.deallocate(1, 1); }

  // A copy of `text`, with capacity exactly its length.
  static String from(Str text) {
    String s = with_capacity(text.len());
    s.push_str(text);
    return s;
  }
  static String with_capacity(std::size_t capacity);

  // The bytes as a String without a copy, or the bytes back with the reason.
  static Result<String, FromUtf8Error> from_utf8(Vec<std::uint8_t> bytes);
  // The caller promises the bytes are valid UTF-8.
  static String from_utf8_unchecked(Vec<std::uint8_t> bytes) noexcept {
    std::size_t len;
    raw_vec::RawVecInner buf = bytes.into_raw_parts_unchecked(len);
    return String(buf, len);
  }
  // The bytes borrowed when they are valid UTF-8 (also when empty); else a
  // new String of capacity bytes.size() with one U+FFFD for each invalid
  // sequence.
  static borrow::CowStr from_utf8_lossy(std::span<const std::uint8_t> bytes);
  // The same from an owned buffer, which is reused when it is valid.
  static String from_utf8_lossy_owned(Vec<std::uint8_t> bytes);

  // UTF-16 code units as text, with capacity units.size(); an unpaired
  // surrogate is an error (kind LoneSurrogate).
  static Result<String, FromUtf16Error> from_utf16(std::span<const char16_t> units);
  // Each unpaired surrogate becomes U+FFFD.
  static String from_utf16_lossy(std::span<const char16_t> units);
  // UTF-16 in little- or big-endian bytes; an odd count is an error (kind
  // OddBytes).
  static Result<String, FromUtf16Error> from_utf16le(std::span<const std::uint8_t> bytes);
  static Result<String, FromUtf16Error> from_utf16be(std::span<const std::uint8_t> bytes);
  // A trailing odd byte becomes one more U+FFFD.
  static String from_utf16le_lossy(std::span<const std::uint8_t> bytes);
  static String from_utf16be_lossy(std::span<const std::uint8_t> bytes);

  // The bytes, without a copy.
  Vec<std::uint8_t> into_bytes() && noexcept {
    raw_vec::RawVecInner buf = buf_;
    std::size_t len = len_;
    buf_ = raw_vec::RawVecInner(1);
    len_ = 0;
    return Vec<std::uint8_t>::from_raw_parts_unchecked(buf, len);
  }

  std::size_t len() const noexcept { return len_; }
  std::size_t size() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }
  std::size_t capacity() const noexcept { return buf_.capacity(1); }
  const char* data() const noexcept { return reinterpret_cast<const char*>(buf_.ptr()); }

  Str as_str() const noexcept { return Str::from_utf8_unchecked(data(), len_); }
  operator Str() const noexcept { return as_str(); }
  std::string_view as_string_view() const noexcept { return {data(), len_}; }
  operator std::string_view() const noexcept { return as_string_view(); }
  std::span<const std::uint8_t> as_bytes() const noexcept { return {buf_.ptr(), len_}; }

  // Appends `text`, which may view this string itself.
  void push_str(Str text) {
    if (text.len() > buf_.capacity(1) - len_) [[unlikely]] {
      push_str_growing(text);
      return;
    }
    std::uint8_t* to = buf_.ptr() + len_;
    if (text.len() <= 16)
      fmt::detail::copy_short(to, text.data(), text.len());
    else
      std::memmove(to, text.data(), text.len());
    len_ += text.len();
  }
  // Appends `c` as UTF-8; a value that is no scalar value (a surrogate, or
  // past U+10FFFF) appends U+FFFD.
  void push(char32_t c) {
    char tmp[4];
    std::size_t n = fmt::encode_utf8(c, tmp);
    reserve(n);
    std::memcpy(buf_.ptr() + len_, tmp, n);
    len_ += n;
  }
  // Room for `additional` more bytes; amortized growth.
  void reserve(std::size_t additional) { buf_.reserve(len_, additional, 1, 1); }
  // Room for exactly `additional` more bytes when it must grow.
  void reserve_exact(std::size_t additional) { buf_.reserve_exact(len_, additional, 1, 1); }
  // As reserve and reserve_exact, returning the error instead; the String
  // is unchanged on error.
  Result<void, raw_vec::TryReserveError> try_reserve(std::size_t additional) noexcept {
    if (additional <= buf_.capacity(1) - len_) return {};
    raw_vec::TryReserveError error;
    if (!buf_.grow_amortized(len_, additional, 1, 1, error)) return Err(error);
    return {};
  }
  Result<void, raw_vec::TryReserveError> try_reserve_exact(std::size_t additional) noexcept {
    if (additional <= buf_.capacity(1) - len_) return {};
    raw_vec::TryReserveError error;
    if (!buf_.grow_exact(len_, additional, 1, 1, error)) return Err(error);
    return {};
  }
  void clear() noexcept { len_ = 0; }

  friend bool operator==(const String& a, const String& b) noexcept { return a.as_str() == b.as_str(); }
  friend bool operator==(const String& a, Str b) noexcept { return a.as_str() == b; }

  // A copy of `text`, as String::from.
  explicit String(Str text) : String(from(text)) {}
  // A copy of the bytes of another string type of C++: std::string,
  // std::string_view, a NUL-terminated const char*. Explicit, as
  // std::string's constructor from std::string_view is, since it allocates.
  // Such bytes need not be UTF-8: each invalid sequence becomes one U+FFFD
  // (as from_utf8_lossy does), so the String is always valid; from_utf8
  // reports the error instead. A null pointer panics at the caller.
  template <class S>
    requires(std::is_convertible_v<const S&, std::string_view> && !std::is_convertible_v<const S&, Str>)
  explicit String(const S& text, const panic::Location& loc = panic::Location::caller())
      : String(from_lossy_bytes(view_of(text, loc))) {}

  // Ordered as their bytes, as Str; also against std::string and the like.
  friend auto operator<=>(const String& a, const String& b) noexcept { return a.as_str() <=> b.as_str(); }
  friend auto operator<=>(const String& a, Str b) noexcept { return a.as_str() <=> b; }
  template <class S>
    requires str::detail::OtherText<S>
  friend bool operator==(const String& a, const S& b) noexcept {
    return a.as_string_view() == std::string_view(b);
  }
  template <class S>
    requires str::detail::OtherText<S>
  friend auto operator<=>(const String& a, const S& b) noexcept {
    return a.as_string_view() <=> std::string_view(b);
  }

  // The queries of Str (byte offsets, see there).
  bool starts_with(Str prefix) const noexcept { return as_str().starts_with(prefix); }
  bool starts_with(char32_t c) const noexcept { return as_str().starts_with(c); }
  bool ends_with(Str suffix) const noexcept { return as_str().ends_with(suffix); }
  bool ends_with(char32_t c) const noexcept { return as_str().ends_with(c); }
  Option<std::size_t> find(Str needle) const noexcept { return as_str().find(needle); }
  Option<std::size_t> find(char32_t c) const noexcept { return as_str().find(c); }
  bool contains(Str needle) const noexcept { return as_str().contains(needle); }
  bool contains(char32_t c) const noexcept { return as_str().contains(c); }
  Option<std::size_t> rfind(Str needle) const noexcept { return as_str().rfind(needle); }
  // A char or a predicate over characters (see str::CharPattern); the
  // ranges (split, matches, ...) are Str's: `kelp::Str(s).split(',')`.
  template <str::CharPattern P>
  Option<std::size_t> find(P pat) const {
    return as_str().find(pat);
  }
  template <str::CharPattern P>
  Option<std::size_t> rfind(P pat) const {
    return as_str().rfind(pat);
  }
  template <str::CharPattern P>
  bool contains(P pat) const {
    return as_str().contains(pat);
  }
  template <str::CharPattern P>
  bool starts_with(P pat) const {
    return as_str().starts_with(pat);
  }
  template <str::CharPattern P>
  bool ends_with(P pat) const {
    return as_str().ends_with(pat);
  }
  // The characters; they borrow this String, so not of a temporary one.
  str::Chars chars() const& noexcept { return as_str().chars(); }
  void chars() const&& = delete;

 private:
  friend class StringWriter;  // exposes the block to the formatter

  String(raw_vec::RawVecInner buf, std::size_t len) noexcept : buf_(buf), len_(len) {}
  void push_str_growing(Str text);

  static String from_lossy_bytes(std::string_view bytes);
  [[noreturn]] static void null_text_failed(const panic::Location& loc);
  template <class S>
  static std::string_view view_of(const S& text, const panic::Location& loc) {
    if constexpr (std::is_pointer_v<S>) {
      if (text == nullptr) [[unlikely]]
        null_text_failed(loc);
    }
    return std::string_view(text);
  }

  raw_vec::RawVecInner buf_;
  std::size_t len_;
};

static_assert(sizeof(String) == 3 * sizeof(void*));

// A String as a formatting sink; never fails.
// The interpreter appends to the String's spare capacity directly and calls
// write_str for what does not fit, which grows the String by its rule.
class KELP_API StringWriter final : public fmt::Write {
 public:
  explicit StringWriter(String& s) noexcept : s_(&s), room_{s.buf_.ptr_word(), s.buf_.cap_word(), &s.len_} {
    expose_room(&room_);
  }
  fmt::Result write_str(Str text) override;
  fmt::Result write_char(char32_t c) override;
  fmt::Result write_fmt(fmt::Arguments args) override;

  String& get_mut() noexcept { return *s_; }
  const String& get_ref() const noexcept { return *s_; }

 private:
  String* s_;
  fmt::SpareRoom room_;
};

}  // namespace kelp::string

namespace kelp {
using string::String;
}

// The hash of the bytes, equal to std::hash<kelp::Str>'s and
// std::hash<std::string_view>'s for the same text; transparent (see there).
template <>
struct std::hash<kelp::String> {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

namespace kelp::fmt {
template <> struct Display<String> {
  static Result fmt(const String& s, Formatter& f) { return f.pad(s.as_str()); }
};
// Quoted and escaped, as Debug of the string slice.
template <> struct Debug<String> {
  static Result fmt(const String& s, Formatter& f) { return fmt::debug_str(s.as_str(), f); }
};
namespace detail {
template <> struct SinkAdapter<String> {
  using type = string::StringWriter;
};
// Arguments that view the String being written to are rendered apart.
template <> struct GrowingBuffer<String> {
  static bool holds(const String& s, const void* p) noexcept {
    return points_into(p, s.data(), s.capacity());
  }
  template <class F>
  static Result render_apart(String& s, F render) {
    String apart;
    string::StringWriter w(apart);
    Result r = render(static_cast<Write&>(w));
    s.push_str(apart.as_str());
    return r;
  }
};
template <> struct GrowingBuffer<string::StringWriter> {
  static bool holds(const string::StringWriter& w, const void* p) noexcept {
    return GrowingBuffer<String>::holds(w.get_ref(), p);
  }
  template <class F>
  static Result render_apart(string::StringWriter& w, F render) {
    return GrowingBuffer<String>::render_apart(w.get_mut(), std::move(render));
  }
};
}  // namespace detail
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
