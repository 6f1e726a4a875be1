// Replacing the matches of a pattern in a text: a new String.
//
//   #include <kelp/char_/whitespace.hpp>
//   kelp::String a = kelp::str::replace("a-b-c", "-", "+");       // "a+b+c"
//   kelp::String b = kelp::str::replacen("a-b-c", '-', "", 1);    // "ab-c"
//   kelp::String c = kelp::str::replace("a b", kelp::char_::is_whitespace, "_");
//
// The pattern is one of Str's (a Str, a char32_t, an ASCII char, a
// predicate over characters); matches are found front to back and do not
// overlap, as match_indices reports them. An empty needle matches at every
// character boundary: replace("ab", "", "-") is "-a-b-".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <limits>

#include <kelp/config.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>

namespace kelp::str {

namespace detail {
// Appends the text with every match of `searcher` (at most `count`)
// replaced by `to`.
template <class S>
String replace_with(Str text, S searcher, Str to, std::size_t count) {
  String out = String::with_capacity(text.len());
  std::size_t last = 0;
  for (; count != 0; --count) {
    const Option<pattern::Match> m = searcher.next_match();
    if (m.is_none()) break;
    out.push_str(sub(text, last, m->start));
    out.push_str(to);
    last = m->end;
  }
  out.push_str(sub(text, last, text.len()));
  return out;
}
}  // namespace detail

// Every match of `from` replaced by `to`.
KELP_API String replace(Str text, Str from, Str to);
// The first `count` matches of `from` replaced by `to`.
KELP_API String replacen(Str text, Str from, Str to, std::size_t count);

template <CharPattern P>
String replace(Str text, P from, Str to) {
  return detail::replace_with(text, detail::make_searcher(text, from), to, std::numeric_limits<std::size_t>::max());
}
template <CharPattern P>
String replacen(Str text, P from, Str to, std::size_t count) {
  return detail::replace_with(text, detail::make_searcher(text, from), to, count);
}

}  // namespace kelp::str

#include <kelp/detail/epilogue.hpp>
