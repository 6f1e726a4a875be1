/*
 * Both functions run the same searcher-based replacement; the unlimited one passes the largest
 * size_t as its count.
 */
#include <kelp/str/replace.hpp>

namespace kelp::str {

String replace(Str text, Str from, Str to) {
  return detail::replace_with(text, pattern::StrSearcher::new_(text, from), to, std::numeric_limits<std::size_t>::max());
}

String replacen(Str text, Str from, Str to, std::size_t count) {
  return detail::replace_with(text, pattern::StrSearcher::new_(text, from), to, count);
}

}  // namespace kelp::str
