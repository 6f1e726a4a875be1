// The texts of the character conversion errors.
#include <kelp/char_/convert.hpp>
#include <kelp/fmt/builders.hpp>

namespace kelp::char_::detail {

// The message is fixed, so the value pointer goes unused; pad applies the formatter's width and
// alignment to it.
fmt::Result display_char_try_from_error(const void*, fmt::Formatter& f) {
  return f.pad("converted integer out of range for `char`");
}

fmt::Result debug_char_try_from_error(const void*, fmt::Formatter& f) {
  // The alternate form is spelled out by hand: the unit field on its own line, indented by four
  // spaces, with a trailing comma.
  if (f.alternate()) return f.write_str("CharTryFromError(\n    (),\n)");
  return f.write_str("CharTryFromError(())");
}

fmt::Result display_try_from_char_error(const void*, fmt::Formatter& f) {
  return f.pad("unicode code point out of range");
}

fmt::Result debug_try_from_char_error(const void*, fmt::Formatter& f) {
  if (f.alternate()) return f.write_str("TryFromCharError(\n    (),\n)");
  return f.write_str("TryFromCharError(())");
}

fmt::Result display_parse_char_error(const void* value, fmt::Formatter& f) {
  // Every kind other than EmptyString reads as too many characters, so a new CharErrorKind needs
  // its own case here and in debug_parse_char_error.
  const bool empty = static_cast<const ParseCharError*>(value)->kind() == CharErrorKind::EmptyString;
  return f.pad(empty ? Str("cannot parse char from empty string") : Str("too many characters in string"));
}

fmt::Result debug_parse_char_error(const void* value, fmt::Formatter& f) {
  const bool empty = static_cast<const ParseCharError*>(value)->kind() == CharErrorKind::EmptyString;
  const Str name = empty ? Str("EmptyString") : Str("TooManyChars");
  // Writes the bare enumerator name through write_str, without the quotes that the Debug form of a
  // string would add.
  auto kind = [name](fmt::Formatter& g) { return g.write_str(name); };
  return f.debug_struct_field1_finish("ParseCharError", "kind", fmt::DebugValue::from_fn(kind));
}

}  // namespace kelp::char_::detail
