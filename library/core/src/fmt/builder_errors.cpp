// The builder's error functions. At compile time their names are the
// messages; when the builder runs at run time (tests, tools) they panic.
#include <kelp/fmt/builder.hpp>
#include <kelp/panicking.hpp>

namespace kelp::fmt::detail {
// The message is the function's name with spaces for underscores, so a compile-time and a run-time
// failure read alike; change one and the other must follow.
void format_string_has_an_unmatched_closing_brace() {
  panicking::panic("format string has an unmatched closing brace");
}
void format_string_has_an_unterminated_placeholder() {
  panicking::panic("format string has an unterminated placeholder");
}
void format_string_has_an_invalid_format_spec() {
  panicking::panic("format string has an invalid format spec");
}
void format_string_has_an_unknown_rendering_kind() {
  panicking::panic("format string has an unknown rendering kind");
}
// There is no punctuation before "use" because the text mirrors an identifier, which can hold
// none.
void format_string_names_an_argument_by_name_use_a_position() {
  panicking::panic("format string names an argument by name use a position");
}
void format_string_uses_more_arguments_than_given() {
  panicking::panic("format string uses more arguments than given");
}
void format_string_leaves_an_argument_unused() {
  panicking::panic("format string leaves an argument unused");
}
void format_argument_type_does_not_support_this_rendering_kind() {
  panicking::panic("format argument type does not support this rendering kind");
}
void format_width_or_precision_argument_must_be_an_integer() {
  panicking::panic("format width or precision argument must be an integer");
}
// The limit is inclusive and is the largest value 16 unsigned bits hold: 65535 is not above it,
// 65536 is.
void format_width_or_precision_is_above_65535() {
  panicking::panic("format width or precision is above 65535");
}
// Same inclusive limit as for width and precision, here for an argument's position.
void format_argument_index_is_above_65535() { panicking::panic("format argument index is above 65535"); }
void format_string_is_not_valid_utf8() { panicking::panic("format string is not valid utf8"); }
void format_string_too_long_for_the_inline_form_use_the_f_literal() {
  panicking::panic("format string too long for the inline form use the f literal");
}
// FormatString keeps its capitals in both the name and the text, where the other messages are all
// lower case.
void format_string_too_long_for_FormatString_use_the_f_literal() {
  panicking::panic("format string too long for FormatString use the f literal");
}

}  // namespace kelp::fmt::detail
