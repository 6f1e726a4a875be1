// The texts of the number parsing errors.
#include <kelp/fmt/builders.hpp>
#include <kelp/num/parse_float_error.hpp>
#include <kelp/num/parse_int_error.hpp>

namespace kelp::num {

namespace {
Str int_kind_name(IntErrorKind k) noexcept {
  switch (k) {
    case IntErrorKind::Empty: return "Empty";
    case IntErrorKind::InvalidDigit: return "InvalidDigit";
    case IntErrorKind::PosOverflow: return "PosOverflow";
    case IntErrorKind::NegOverflow: return "NegOverflow";
    case IntErrorKind::Zero: return "Zero";
    case IntErrorKind::NotAPowerOfTwo: return "NotAPowerOfTwo";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets the
  // compiler warn when a new kind is not handled.
  return "Empty";
}
}  // namespace

Str ParseIntError::description() const noexcept {
  switch (kind_) {
    case IntErrorKind::Empty: return "cannot parse integer from empty string";
    case IntErrorKind::InvalidDigit: return "invalid digit found in string";
    case IntErrorKind::PosOverflow: return "number too large to fit in target type";
    case IntErrorKind::NegOverflow: return "number too small to fit in target type";
    case IntErrorKind::Zero: return "number would be zero for non-zero type";
    case IntErrorKind::NotAPowerOfTwo: return "number is not a power of two";
  }
  return "cannot parse integer from empty string";
}

// Only Empty has a text of its own; any other kind is reported as an invalid literal.
Str ParseFloatError::description() const noexcept {
  return kind_ == FloatErrorKind::Empty ? Str("cannot parse float from empty string") : Str("invalid float literal");
}

namespace detail {

// The value arrives without its type and must point to a ParseIntError, as nothing here can check
// it. Going through pad applies the formatter's width and alignment to the whole message.
fmt::Result display_parse_int_error(const void* value, fmt::Formatter& f) {
  return f.pad(static_cast<const ParseIntError*>(value)->description());
}

// Takes a pointer to the kind alone, not to the error that holds it; debug_parse_int_error passes
// it one.
fmt::Result debug_int_error_kind(const void* value, fmt::Formatter& f) {
  return f.write_str(int_kind_name(*static_cast<const IntErrorKind*>(value)));
}

fmt::Result debug_parse_int_error(const void* value, fmt::Formatter& f) {
  // The field is rendered through the address of this copy, so it has to be a local that lives
  // until the call below has returned.
  const IntErrorKind k = static_cast<const ParseIntError*>(value)->kind();
  return f.debug_struct_field1_finish("ParseIntError", "kind", fmt::DebugValue(&k, &debug_int_error_kind));
}

fmt::Result display_parse_float_error(const void* value, fmt::Formatter& f) {
  return f.pad(static_cast<const ParseFloatError*>(value)->description());
}

fmt::Result debug_parse_float_error(const void* value, fmt::Formatter& f) {
  // The kind is reduced to the same two cases that description() tells apart.
  const bool empty = static_cast<const ParseFloatError*>(value)->kind() == FloatErrorKind::Empty;
  const Str name = empty ? Str("Empty") : Str("Invalid");
  // The closure is a named local so that it outlives the rendering of the field, and it holds the
  // name by value.
  auto kind = [name](fmt::Formatter& g) { return g.write_str(name); };
  return f.debug_struct_field1_finish("ParseFloatError", "kind", fmt::DebugValue::from_fn(kind));
}

}  // namespace detail

}  // namespace kelp::num
