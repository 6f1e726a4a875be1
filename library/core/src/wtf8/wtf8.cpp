#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>
#include <kelp/str/utf8_rules.hpp>
#include <kelp/wtf8/wtf8.hpp>

#include "../str/slice_range.hpp"

namespace kelp::wtf8 {

Option<std::size_t> Wtf8::next_surrogate(std::size_t from) const noexcept {
  // A surrogate is ED A0-BF xx; ED never appears as a continuation byte, so
  // a byte-wise search for it cannot start inside another sequence's tail.
  for (std::size_t i = from; i + 2 < len_; ++i)
    if (ptr_[i] == str::detail::UTF8_LEAD_ED && ptr_[i + 1] > str::detail::UTF8_SECOND_AFTER_ED.hi) return i;
  return None;
}

void slice_error_fail(const Wtf8& text, std::size_t begin, std::size_t end, const panic::Location& loc) {
  using namespace kelp::literals;
  str::detail::check_slice_range(begin, end, text.len(), loc);
  std::size_t bad = text.is_code_point_boundary(begin) ? end : begin;
  panicking::panic_fmt(kelp::format_args("byte index {} is not a code point boundary"_f, bad), loc);
}

namespace detail {

fmt::Result display_wtf8(const void* value, fmt::Formatter& f) {
  const auto& w = *static_cast<const Wtf8*>(value);
  auto bytes = w.as_bytes();
  Option<std::size_t> s = w.next_surrogate();
  if (s.is_none()) return f.pad(Str::from_utf8_unchecked(bytes));
  std::size_t pos = 0;
  while (s.is_some()) {
    KELP_FMT_TRY(f.write_str(Str::from_utf8_unchecked(bytes.subspan(pos, *s - pos))));
    KELP_FMT_TRY(f.write_str("\xEF\xBF\xBD"));
    pos = *s + 3;
    s = w.next_surrogate(pos);
  }
  return f.write_str(Str::from_utf8_unchecked(bytes.subspan(pos)));
}

}  // namespace detail

}  // namespace kelp::wtf8
