// OS strings: conversions to text, ASCII case mapping and rendering.
#include <kelp/ffi/os_str.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/bstr/byte_str.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>

namespace kelp::ffi {

using namespace kelp::literals;

namespace {
// Bytes outside 'A' to 'Z' come back unchanged, including those from 0x80 up, so multi-byte UTF-8
// sequences survive: 'Q' (0x51) becomes 'q' (0x71).
constexpr std::uint8_t ascii_lower(std::uint8_t b) noexcept {
  return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + ('a' - 'A')) : b;
}
constexpr std::uint8_t ascii_upper(std::uint8_t b) noexcept {
  return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - ('a' - 'A')) : b;
}
}  // namespace

Option<Str> OsStr::to_str() const noexcept {
  auto r = str::from_utf8(as_bytes());
  if (r.is_err()) return None;
  return r.value_unchecked();
}

borrow::CowStr OsStr::to_string_lossy() const { return String::from_utf8_lossy(as_bytes()); }

// Both offsets go through check_boundary against the whole string before their order is compared.
// The order test must come before the subtraction: begin 5 and end 2 would otherwise wrap end -
// begin to a huge length.
OsStr OsStr::slice(std::size_t begin, std::size_t end, const panic::Location& loc) const {
  sys::os_str::bytes::check_boundary(as_bytes(), begin, loc);
  sys::os_str::bytes::check_boundary(as_bytes(), end, loc);
  if (begin > end) panicking::panic_fmt(format_args("byte range starts at {} but ends at {}"_f, begin, end), loc);
  return OsStr(sys::os_str::bytes::Slice(data() + begin, end - begin));
}

// Unequal lengths return early, which also keeps b[i] in range. Folding covers ASCII letters
// alone, so "É" and "é" compare unequal.
bool OsStr::eq_ignore_ascii_case(OsStr other) const noexcept {
  if (len() != other.len()) return false;
  auto a = as_bytes(), b = other.as_bytes();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Each byte maps to one byte, so the rewrite happens in place and the length stays the same.
void OsString::make_ascii_lowercase() noexcept {
  std::uint8_t* p = inner_.data_mut();
  for (std::size_t i = 0, n = inner_.len(); i < n; ++i) p[i] = ascii_lower(p[i]);
}

void OsString::make_ascii_uppercase() noexcept {
  std::uint8_t* p = inner_.data_mut();
  for (std::size_t i = 0, n = inner_.len(); i < n; ++i) p[i] = ascii_upper(p[i]);
}

// Validation comes before the move, so on failure the caller gets the original string back. The
// unchecked conversion relies on that test.
Result<String, OsString> OsString::into_string() && {
  if (str::from_utf8(as_bytes()).is_err()) return Err(std::move(*this));
  return String::from_utf8_unchecked(std::move(*this).into_vec());
}

fmt::Result OsStringWriter::write_str(Str text) {
  s_->push(OsStr(text));
  return fmt::Result::ok();
}

namespace detail {

fmt::Result display_os_str(const void* value, fmt::Formatter& f) {
  return bstr::display_lossy(static_cast<const OsStr*>(value)->as_bytes(), f);
}

fmt::Result debug_os_str(const void* value, fmt::Formatter& f) {
  return bstr::debug_lossy(static_cast<const OsStr*>(value)->as_bytes(), f);
}

}  // namespace detail

}  // namespace kelp::ffi
