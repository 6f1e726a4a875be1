// The Debug builders and the indenting adapter.
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>
#include <kelp/slice/memchr.hpp>

namespace kelp::fmt {

namespace {
// Written once per line by each adapter. Adapters nest, so a line two levels deep receives it
// twice, eight spaces in all.
constexpr Str INDENT = "    ";
}  // namespace

// ---- PadAdapter ----

Result PadAdapter::write_str(Str text) {
  const char* p = text.data();
  std::size_t n = text.len();
  // Indentation is written when text arrives, not when a newline passes, so a closing bracket
  // written after the last newline is not indented. From a fresh line, "a\nb" goes out as indent,
  // "a\n", indent, "b" and leaves the flag false. Empty text writes nothing and leaves the flag as
  // it was.
  while (n > 0) {
    Option<std::size_t> nl =
        slice::memchr::memchr('\n', std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p), n));
    // The piece includes its newline. The byte '\n' never occurs inside a multi-byte UTF-8
    // sequence, so cutting after it leaves both sides valid, as from_utf8_unchecked requires.
    std::size_t piece = nl.is_some() ? *nl + 1 : n;
    // The newline may have come in an earlier call: the flag is reached through a pointer and
    // outlives a single write.
    if (*on_newline_) KELP_FMT_TRY(inner_->write_str(INDENT));
    *on_newline_ = nl.is_some();
    KELP_FMT_TRY(inner_->write_str(Str::from_utf8_unchecked(p, piece)));
    p += piece;
    n -= piece;
  }
  return Result::ok();
}

Result PadAdapter::write_char(char32_t c) {
  // The old flag must be used before the next line overwrites it: a '\n' at the start of a line is
  // itself indented and then marks the next line.
  if (*on_newline_) KELP_FMT_TRY(inner_->write_str(INDENT));
  *on_newline_ = c == U'\n';
  return inner_->write_char(c);
}

namespace {

// Writes `value` and then `suffix` through a fresh adapter over `f`'s sink.
Result write_padded(Formatter& f, bool& on_newline, DebugValue value, Str suffix) {
  // The flag belongs to the caller, so two calls can share a line: DebugMap passes the same one
  // for a key and its value, while tuples, lists and sets start a new one per entry.
  PadAdapter pad(f.sink(), on_newline);
  Formatter inner = pad.wrap(f);
  KELP_FMT_TRY(value.fmt(inner));
  return inner.write_str(suffix);
}

// The ".." line of a non-exhaustive pretty form.
Result write_padded_ellipsis(Formatter& f) {
  // Starts true so that the dots are indented; the newline after them lets the caller put its
  // closing bracket at the outer level.
  bool on_newline = true;
  PadAdapter pad(f.sink(), on_newline);
  return pad.write_str("..\n");
}

}  // namespace

// ---- DebugStruct ----

DebugStruct& DebugStruct::field_with(Str name, DebugValue value) {
  // After a failure result_ keeps the error and later fields write nothing, so a chain of calls
  // needs checking only at its finish.
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (is_pretty()) {
        // Goes to the outer formatter, not the adapter: the brace ends the line holding the name,
        // and only the fields are indented.
        if (!has_fields_) KELP_FMT_TRY(fmt_->write_str(" {\n"));
        // A fresh flag per field is right because the previous field, or the opening brace, ended
        // with a newline.
        bool on_newline = true;
        PadAdapter pad(fmt_->sink(), on_newline);
        Formatter inner = pad.wrap(*fmt_);
        KELP_FMT_TRY(inner.write_str(name));
        KELP_FMT_TRY(inner.write_str(": "));
        KELP_FMT_TRY(value.fmt(inner));
        return inner.write_str(",\n");
      }
      // The separator comes before a field, so none is left over at the end: with fields x and y
      // the text after the name is " { x: 1, y: 2", and finish adds " }".
      KELP_FMT_TRY(fmt_->write_str(has_fields_ ? Str(", ") : Str(" { ")));
      KELP_FMT_TRY(fmt_->write_str(name));
      KELP_FMT_TRY(fmt_->write_str(": "));
      return value.fmt(*fmt_);
    }();
  }
  has_fields_ = true;
  return *this;
}

Result DebugStruct::finish() {
  // Without fields no brace was opened, so the name stands alone. In the pretty form the last
  // field already ended its line, hence no space before the brace.
  if (has_fields_ && result_.is_ok()) result_ = fmt_->write_str(is_pretty() ? Str("}") : Str(" }"));
  return result_;
}

Result DebugStruct::finish_non_exhaustive() {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      // With no fields the opening brace is still owed, and both the pretty and the plain form
      // stay on one line, as in "P { .. }". With one plain field the result is "P { x: 1, .. }".
      if (!has_fields_) return fmt_->write_str(" { .. }");
      if (!is_pretty()) return fmt_->write_str(", .. }");
      KELP_FMT_TRY(write_padded_ellipsis(*fmt_));
      return fmt_->write_str("}");
    }();
  }
  return result_;
}

// ---- DebugTuple ----

DebugTuple& DebugTuple::field_with(DebugValue value) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (is_pretty()) {
        if (fields_ == 0) KELP_FMT_TRY(fmt_->write_str("(\n"));
        bool on_newline = true;
        return write_padded(*fmt_, on_newline, value, ",\n");
      }
      // The parenthesis opens with the first field, not with the name, so a tuple without fields
      // prints its name only.
      KELP_FMT_TRY(fmt_->write_str(fields_ == 0 ? Str("(") : Str(", ")));
      return value.fmt(*fmt_);
    }();
  }
  ++fields_;
  return *this;
}

Result DebugTuple::finish() {
  if (fields_ > 0 && result_.is_ok()) {
    result_ = [&]() -> Result {
      // A single unnamed field prints as "(1,)", which tells it from a value in parentheses. The
      // pretty form already wrote a comma after the field.
      if (fields_ == 1 && empty_name_ && !is_pretty()) KELP_FMT_TRY(fmt_->write_str(","));
      return fmt_->write_str(")");
    }();
  }
  return result_;
}

Result DebugTuple::finish_non_exhaustive() {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (fields_ == 0) return fmt_->write_str("(..)");
      if (!is_pretty()) return fmt_->write_str(", ..)");
      KELP_FMT_TRY(write_padded_ellipsis(*fmt_));
      return fmt_->write_str(")");
    }();
  }
  return result_;
}

// ---- DebugList, DebugSet ----

void detail::DebugInner::entry_with(DebugValue value) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      // The opening bracket went out when the builder was made, so the first entry adds only a
      // line break here, or nothing in the plain form.
      if (is_pretty()) {
        if (!has_fields_) KELP_FMT_TRY(fmt_->write_str("\n"));
        bool on_newline = true;
        return write_padded(*fmt_, on_newline, value, ",\n");
      }
      if (has_fields_) KELP_FMT_TRY(fmt_->write_str(", "));
      return value.fmt(*fmt_);
    }();
  }
  has_fields_ = true;
}

Result detail::DebugInner::finish(Str close) {
  // Unlike structs and tuples, this closes even without entries, since the bracket is already
  // open: an empty list gives "[]".
  if (result_.is_ok()) result_ = fmt_->write_str(close);
  return result_;
}

Result detail::DebugInner::finish_non_exhaustive(Str close) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      // For a list the outcomes are "[..]" when empty, "[1, ..]" in the plain form, and the dots
      // on an indented line of their own in the pretty form.
      if (!has_fields_) KELP_FMT_TRY(fmt_->write_str(".."));
      else if (!is_pretty()) KELP_FMT_TRY(fmt_->write_str(", .."));
      else KELP_FMT_TRY(write_padded_ellipsis(*fmt_));
      return fmt_->write_str(close);
    }();
  }
  return result_;
}

// ---- DebugMap ----

DebugMap& DebugMap::key_with(DebugValue key) {
  if (result_.is_ok()) {
    // Keys and values must alternate. The check sits inside the success branch, so misuse after a
    // failed write does not panic.
    if (has_key_) panicking::panic("attempted to begin a new map entry without completing the previous one");
    result_ = [&]() -> Result {
      if (is_pretty()) {
        if (!has_fields_) KELP_FMT_TRY(fmt_->write_str("\n"));
        // A member rather than a local, because value_with continues the same line: after ": " the
        // flag is false and the value follows without indentation.
        on_newline_ = true;
        return write_padded(*fmt_, on_newline_, key, ": ");
      }
      if (has_fields_) KELP_FMT_TRY(fmt_->write_str(", "));
      KELP_FMT_TRY(key.fmt(*fmt_));
      return fmt_->write_str(": ");
    }();
    // A key that failed to render leaves no entry to complete: every later
    // step is skipped anyway.
    has_key_ = result_.is_ok();
  }
  return *this;
}

DebugMap& DebugMap::value_with(DebugValue value) {
  if (result_.is_ok()) {
    if (!has_key_) panicking::panic("attempted to format a map value before its key");
    // The plain form adds no separator here; the next key writes ", " before itself.
    result_ = is_pretty() ? write_padded(*fmt_, on_newline_, value, ",\n") : value.fmt(*fmt_);
    has_key_ = false;
  }
  has_fields_ = true;
  return *this;
}

Result DebugMap::finish() {
  if (result_.is_ok()) {
    // Runs before the brace is written, so a key left without its value panics instead of closing
    // the map.
    if (has_key_) panicking::panic("attempted to finish a map with a partial entry");
    result_ = fmt_->write_str("}");
  }
  return result_;
}

Result DebugMap::finish_non_exhaustive() {
  if (result_.is_ok()) {
    // The dots stand for whole entries, so they too may not follow a key that lacks its value.
    if (has_key_) panicking::panic("attempted to finish a map with a partial entry");
    result_ = [&]() -> Result {
      if (!has_fields_) KELP_FMT_TRY(fmt_->write_str(".."));
      else if (!is_pretty()) KELP_FMT_TRY(fmt_->write_str(", .."));
      else KELP_FMT_TRY(write_padded_ellipsis(*fmt_));
      return fmt_->write_str("}");
    }();
  }
  return result_;
}

// ---- Formatter: starting a builder ----

DebugStruct Formatter::debug_struct(Str name) { return DebugStruct(*this, write_str(name)); }

// The result of writing the name becomes the builder's first result, so a failure there silences
// all later steps. Whether the name is empty is passed along for the one-field comma in finish.
DebugTuple Formatter::debug_tuple(Str name) { return DebugTuple(*this, write_str(name), name.is_empty()); }

// The opening bracket is written here, while the closing one is handed to DebugInner's finish as
// an argument.
DebugList Formatter::debug_list() { return DebugList(detail::DebugInner(*this, write_str("["))); }

DebugSet Formatter::debug_set() { return DebugSet(detail::DebugInner(*this, write_str("{"))); }

DebugMap Formatter::debug_map() { return DebugMap(*this, write_str("{")); }

// ---- Formatter: the shortcuts ----

Result Formatter::debug_struct_field1_finish(Str name, Str name1, DebugValue value1) {
  // The temporary builder lives to the end of the full expression, so chaining through the
  // returned reference is valid, and finish returns the result by value.
  return debug_struct(name).field_with(name1, value1).finish();
}

Result Formatter::debug_struct_field2_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2) {
  return debug_struct(name).field_with(name1, value1).field_with(name2, value2).finish();
}

Result Formatter::debug_struct_field3_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2,
                                             Str name3, DebugValue value3) {
  return debug_struct(name).field_with(name1, value1).field_with(name2, value2).field_with(name3, value3).finish();
}

Result Formatter::debug_struct_field4_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2,
                                             Str name3, DebugValue value3, Str name4, DebugValue value4) {
  return debug_struct(name)
      .field_with(name1, value1)
      .field_with(name2, value2)
      .field_with(name3, value3)
      .field_with(name4, value4)
      .finish();
}

Result Formatter::debug_struct_field5_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2,
                                             Str name3, DebugValue value3, Str name4, DebugValue value4, Str name5,
                                             DebugValue value5) {
  return debug_struct(name)
      .field_with(name1, value1)
      .field_with(name2, value2)
      .field_with(name3, value3)
      .field_with(name4, value4)
      .field_with(name5, value5)
      .finish();
}

Result Formatter::debug_struct_fields_finish(Str name, std::span<const Str> names, std::span<const DebugValue> values,
                                             const panic::Location& loc) {
  std::size_t left = names.size(), right = values.size();
  // Checked before the name is written, so a mismatch panics without leaving half a struct in the
  // sink.
  if (left != right)
    panicking::assert_failed(panicking::AssertKind::Eq, &left, detail::debug_fn_of<std::size_t>(), &right,
                             detail::debug_fn_of<std::size_t>(), loc);
  DebugStruct b = debug_struct(name);
  // The builder holds the first failure, so the loop need not stop: the remaining calls write
  // nothing.
  for (std::size_t i = 0; i < left; ++i) b.field_with(names[i], values[i]);
  return b.finish();
}

Result Formatter::debug_tuple_field1_finish(Str name, DebugValue value1) {
  return debug_tuple(name).field_with(value1).finish();
}

Result Formatter::debug_tuple_field2_finish(Str name, DebugValue value1, DebugValue value2) {
  return debug_tuple(name).field_with(value1).field_with(value2).finish();
}

Result Formatter::debug_tuple_field3_finish(Str name, DebugValue value1, DebugValue value2, DebugValue value3) {
  return debug_tuple(name).field_with(value1).field_with(value2).field_with(value3).finish();
}

Result Formatter::debug_tuple_field4_finish(Str name, DebugValue value1, DebugValue value2, DebugValue value3,
                                            DebugValue value4) {
  return debug_tuple(name).field_with(value1).field_with(value2).field_with(value3).field_with(value4).finish();
}

Result Formatter::debug_tuple_field5_finish(Str name, DebugValue value1, DebugValue value2, DebugValue value3,
                                            DebugValue value4, DebugValue value5) {
  return debug_tuple(name)
      .field_with(value1)
      .field_with(value2)
      .field_with(value3)
      .field_with(value4)
      .field_with(value5)
      .finish();
}

Result Formatter::debug_tuple_fields_finish(Str name, std::span<const DebugValue> values) {
  DebugTuple b = debug_tuple(name);
  // An empty span adds no field, so only the name is printed, without parentheses.
  for (const DebugValue& v : values) b.field_with(v);
  return b.finish();
}

}  // namespace kelp::fmt
