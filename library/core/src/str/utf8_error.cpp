/*
 * Writes a UTF-8 validation error as text, in a display form and a debug form. Both cast an
 * untyped pointer back to the error and pick their wording by whether `invalid_len` holds a value.
 * Whatever the formatting call returns goes straight back to the caller.
 */
#include <kelp/fmt/format_args.hpp>
#include <kelp/str/utf8_error.hpp>

namespace kelp::str::detail {

using namespace kelp::literals;

fmt::Result display_utf8_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const Utf8Error*>(value);
  // A length of 1 at index 3 gives "invalid utf-8 sequence of 1 bytes from index 3"; `invalid_len`
  // is read only once known to be set.
  if (e.invalid_len.is_some())
    return kelp::format_to(f.sink(), "invalid utf-8 sequence of {} bytes from index {}"_f, *e.invalid_len,
                           e.valid_len);
  return kelp::format_to(f.sink(), "incomplete utf-8 byte sequence from index {}"_f, e.valid_len);
}

// The structure form; `{:#?}` spreads it over lines as the debug builders do.
fmt::Result debug_utf8_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const Utf8Error*>(value);
  fmt::Write& out = f.sink();
  // The printed labels differ from the field names read here, and doubled braces print as single
  // ones.
  if (f.alternate()) {
    if (e.invalid_len.is_some())
      return kelp::format_to(out, "Utf8Error {{\n    valid_up_to: {},\n    error_len: Some(\n        {},\n    ),\n}}"_f,
                             e.valid_len, *e.invalid_len);
    return kelp::format_to(out, "Utf8Error {{\n    valid_up_to: {},\n    error_len: None,\n}}"_f, e.valid_len);
  }
  if (e.invalid_len.is_some())
    return kelp::format_to(out, "Utf8Error {{ valid_up_to: {}, error_len: Some({}) }}"_f, e.valid_len,
                           *e.invalid_len);
  return kelp::format_to(out, "Utf8Error {{ valid_up_to: {}, error_len: None }}"_f, e.valid_len);
}

}  // namespace kelp::str::detail
