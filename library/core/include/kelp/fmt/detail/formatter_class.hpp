// Part of <kelp/fmt/formatter.hpp>: the class kelp::fmt::Formatter alone,
// for the headers below the Debug builders (kelp/fmt/debug.hpp,
// kelp/fmt/builders.hpp), which need it complete. Programs include
// <kelp/fmt/formatter.hpp>, which adds the builders.
//
//   kelp::fmt::Result padded(kelp::Str text, kelp::fmt::Formatter& f) { return f.pad(text); }
// (example: not a function body)
#pragma once
#include <kelp/detail/prologue.hpp>

#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/options.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num::imp::fmt {
class Formatted;
}

namespace kelp::fmt {

class DebugStruct;
class DebugTuple;
class DebugList;
class DebugSet;
class DebugMap;
class DebugValue;

class KELP_API Formatter {
 public:
  Formatter(Write& sink, FormattingOptions options) noexcept : sink_(&sink), options_(options) {}

  // Writes `text` honouring fill, alignment, width and precision.
  Result pad(Str text);
  // Writes a number's `digits` (without sign) honouring sign, `#` (which
  // writes `prefix`), `0`, fill, alignment and width.
  Result pad_integral(bool is_nonnegative, Str prefix, Str digits);
  // Writes a number made of parts, padded as one unit.
  Result pad_formatted_parts(const num::imp::fmt::Formatted& formatted);
  // Writes the parts of a number as they are, without padding.
  Result write_formatted_parts(const num::imp::fmt::Formatted& formatted);

  // Straight to the sink, ignoring every option.
  Result write_str(Str text) { return detail::put_str(*sink_, text); }
  // A value that is no scalar value goes to the sink as U+FFFD.
  Result write_char(char32_t c) { return sink_->write_char(detail::scalar_or_replacement(c)); }
  // A nested message; it does not inherit this placeholder's options.
  Result write_fmt(Arguments args) { return fmt::write(*sink_, args); }

  char32_t fill() const noexcept;
  Option<Alignment> align() const noexcept { return options_.get_align(); }
  bool sign_plus() const noexcept { return options_.get_sign_plus(); }
  bool sign_minus() const noexcept { return options_.get_sign_minus(); }
  bool alternate() const noexcept { return options_.get_alternate(); }
  bool sign_aware_zero_pad() const noexcept { return options_.get_sign_aware_zero_pad(); }
  bool debug_lower_hex() const noexcept { return options_.get_debug_lower_hex(); }
  bool debug_upper_hex() const noexcept { return options_.get_debug_upper_hex(); }
  Option<std::uint16_t> width() const noexcept { return options_.get_width(); }
  Option<std::uint16_t> precision() const noexcept { return options_.get_precision(); }

  // The Debug builders (kelp/fmt/builders.hpp); each writes its opening:
  // the name for a structure or tuple, "[" for a list, "{" for a set or map.
  DebugStruct debug_struct(Str name);
  DebugTuple debug_tuple(Str name);
  DebugList debug_list();
  DebugSet debug_set();
  DebugMap debug_map();

  // Shortcuts that write exactly what the builders write for the same
  // fields. debug_struct_fields_finish panics unless `names` and `values`
  // have the same length.
  Result debug_struct_field1_finish(Str name, Str name1, DebugValue value1);
  Result debug_struct_field2_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2);
  Result debug_struct_field3_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2, Str name3,
                                    DebugValue value3);
  Result debug_struct_field4_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2, Str name3,
                                    DebugValue value3, Str name4, DebugValue value4);
  Result debug_struct_field5_finish(Str name, Str name1, DebugValue value1, Str name2, DebugValue value2, Str name3,
                                    DebugValue value3, Str name4, DebugValue value4, Str name5, DebugValue value5);
  Result debug_struct_fields_finish(Str name, std::span<const Str> names, std::span<const DebugValue> values,
                                    const panic::Location& loc = panic::Location::caller());
  Result debug_tuple_field1_finish(Str name, DebugValue value1);
  Result debug_tuple_field2_finish(Str name, DebugValue value1, DebugValue value2);
  Result debug_tuple_field3_finish(Str name, DebugValue value1, DebugValue value2, DebugValue value3);
  Result debug_tuple_field4_finish(Str name, DebugValue value1, DebugValue value2, DebugValue value3,
                                   DebugValue value4);
  Result debug_tuple_field5_finish(Str name, DebugValue value1, DebugValue value2, DebugValue value3,
                                   DebugValue value4, DebugValue value5);
  Result debug_tuple_fields_finish(Str name, std::span<const DebugValue> values);

  const FormattingOptions& options() const noexcept { return options_; }
  FormattingOptions& options_mut() noexcept { return options_; }
  void set_options(FormattingOptions options) noexcept { options_ = options; }
  Write& sink() noexcept { return *sink_; }

 private:
  Result write_fill(char32_t fill, std::size_t count);

  Write* sink_;
  FormattingOptions options_;
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
