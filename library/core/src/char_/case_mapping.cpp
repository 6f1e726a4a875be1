/*
 * Writes the mapped characters one by one and stops at the first write error, returning it.
 */
#include <kelp/char_/case_mapping.hpp>

namespace kelp::char_::detail {

fmt::Result display_case_mapping(const CaseMappingIter& it, fmt::Formatter& f) {
  for (char32_t c : it) {
    fmt::Result r = f.write_char(c);
    if (r.is_err()) return r;
  }
  return fmt::Result();
}

}  // namespace kelp::char_::detail
