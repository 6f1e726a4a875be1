// kelp::borrow::CowStr: text that is either borrowed or owned; what a
// conversion returns when it copies only if it must.
//
//   const std::uint8_t bytes[] = {0x68, 0x69};  // "hi"
//   kelp::borrow::CowStr s = kelp::String::from_utf8_lossy(bytes);
//   if (s.is_borrowed()) { /* `bytes` were valid and nothing was copied */ }
//   kelp::String t = kelp::format("{}", s);
//
// A borrowed CowStr is valid while the text it views lives.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <string_view>
#include <utility>

#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/detail/string_class.hpp>

namespace kelp::borrow {

class CowStr {
 public:
  static CowStr borrowed(Str text) noexcept { return CowStr(text); }
  static CowStr owned(String text) noexcept { return CowStr(std::move(text)); }

  bool is_borrowed() const noexcept { return !is_owned_; }
  bool is_owned() const noexcept { return is_owned_; }

  Str as_str() const noexcept { return is_owned_ ? owned_.as_str() : borrowed_; }
  operator Str() const noexcept { return as_str(); }
  std::string_view as_string_view() const noexcept { return as_str().as_string_view(); }
  operator std::string_view() const noexcept { return as_string_view(); }
  std::size_t len() const noexcept { return as_str().len(); }

  // The text as a String; a borrowed one is copied.
  String into_owned() && { return is_owned_ ? std::move(owned_) : String::from(borrowed_); }

  friend bool operator==(const CowStr& a, Str b) noexcept { return a.as_str() == b; }
  friend bool operator==(const CowStr& a, const CowStr& b) noexcept { return a.as_str() == b.as_str(); }

 private:
  explicit CowStr(Str text) noexcept : borrowed_(text), is_owned_(false) {}
  explicit CowStr(String text) noexcept : owned_(std::move(text)), is_owned_(true) {}

  Str borrowed_;
  String owned_;
  bool is_owned_;
};

}  // namespace kelp::borrow

namespace kelp::fmt {
template <> struct Display<borrow::CowStr> {
  static Result fmt(const borrow::CowStr& s, Formatter& f) { return f.pad(s.as_str()); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
