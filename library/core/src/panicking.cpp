// The panic entry points of the core layer. Each builds the panic record and
// hands it to the one panic handler, kelp_begin_unwind.
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panicking.hpp>
#include <kelp/result/result.hpp>

namespace kelp::panicking {

using namespace kelp::literals;

namespace {
// The fixed location reported by the panics that may not unwind.
constexpr Location here() { return Location::caller(); }

// The call of the handler, inlined into every entry point: an unwinding
// panic walks each frame between the raise and its catch twice (search,
// then cleanup), so an entry point forwarding to another would add a frame
// to both walks.
[[noreturn]] KELP_ALWAYS_INLINE void begin_unwind(fmt::Arguments args, const Location& loc, bool unwind_allowed,
                                                  bool suppress_backtrace) {
  // The record lives in this frame and the handler gets only its address, so it must not be used
  // once the frame has been unwound.
  const panic::PanicInfo info(args, loc, unwind_allowed, suppress_backtrace);
  kelp_begin_unwind(&info);
}
// For a finished text with nothing to format. The panic may unwind and keeps its backtrace.
[[noreturn]] KELP_ALWAYS_INLINE void begin_unwind_str(Str message, const Location& loc) {
  begin_unwind(fmt::Arguments::from_str(message), loc, true, false);
}
}  // namespace

void panic_fmt(fmt::Arguments args, const Location& loc) { begin_unwind(args, loc, true, false); }

void panic(Str message, const Location& loc) { begin_unwind_str(message, loc); }

// Marks the record as one that may not unwind; it is left to the handler to act on that. The
// functions below may forward to this one, because the extra frame costs nothing where no
// unwinding takes place.
void panic_nounwind_fmt(fmt::Arguments args, bool suppress_backtrace, const Location& loc) {
  begin_unwind(args, loc, false, suppress_backtrace);
}

void panic_nounwind(Str message) {
  // There is no location parameter, so the report names a constant place instead of the caller's.
  // Being static, it needs no setup when the panic is raised.
  static constexpr Location loc = here();
  panic_nounwind_fmt(fmt::Arguments::from_str(message), false, loc);
}

void panic_nounwind_nobacktrace(Str message) {
  static constexpr Location loc = here();
  panic_nounwind_fmt(fmt::Arguments::from_str(message), true, loc);
}

void panic_cannot_unwind() { panic_nounwind("panic in a function that cannot unwind"); }

// Raised while another panic may already be running its destructors, hence neither unwinding nor a
// backtrace.
void panic_in_cleanup() { panic_nounwind_nobacktrace("panic in a destructor during cleanup"); }

// The message names the length first, so the arguments are passed in the opposite order to the
// parameters: index 5 with length 3 reads "the len is 3 but the index is 5".
void panic_bounds_check(std::size_t index, std::size_t len, const Location& loc) {
  begin_unwind(kelp::format_args("index out of bounds: the len is {} but the index is {}"_f, len, index), loc, true,
               false);
}

void const_panic_fmt(fmt::Arguments args) {
  static constexpr Location loc = here();
  // Only arguments that amount to a plain string have a text here; others give an empty message.
  const Option<Str> s = args.as_str();
  const Str text = s.is_some() ? *s : Str();
  begin_unwind(kelp::format_args("{}"_f, text), loc, true, false);
}

void panic_null_pointer_dereference(const Location& loc) {
  panic_nounwind_fmt(fmt::Arguments::from_str("null pointer dereference occurred"), false, loc);
}

void panic_invalid_enum_construction(std::uint64_t value, const Location& loc) {
  panic_nounwind_fmt(kelp::format_args("trying to construct an enum from an invalid value {:#x}"_f, value), false,
                     loc);
}

// Both numbers are printed in hexadecimal with a prefix, the required alignment first: 8 and 4099
// appear as 0x8 and 0x1003.
void panic_misaligned_pointer_dereference(std::size_t required, std::size_t found, const Location& loc) {
  panic_nounwind_fmt(
      kelp::format_args("misaligned pointer dereference: address must be a multiple of {:#x} but is {:#x}"_f,
                        required, found),
      false, loc);
}

// The list applies this macro to each of its entries, giving one function per name and message. An
// entry added to the list is therefore defined here without further change.
#define KELP_PANIC_CONST_DEFINE_(name, message) \
  void panic_const_##name(const Location& loc) { begin_unwind_str(Str(message), loc); }
KELP_PANIC_CONST_LIST_(KELP_PANIC_CONST_DEFINE_)
#undef KELP_PANIC_CONST_DEFINE_

}  // namespace kelp::panicking

namespace kelp::slice::index {

// Call this only for a range already found to be bad, because the last case is reported without a
// test. The order decides which fault is named. For length 5, 7..9 reports start index 7 although
// the end is out of range too, 4..2 reports that it starts at 4 but ends at 2, and 2..9 reports
// end index 9. No else is needed, since begin_unwind does not return.
void slice_index_fail(std::size_t start, std::size_t end, std::size_t len, const panic::Location& loc) {
  using namespace kelp::literals;
  if (start > len)
    panicking::begin_unwind(
        kelp::format_args("range start index {} out of range for slice of length {}"_f, start, len), loc, true,
        false);
  if (end <= len && start > end)
    panicking::begin_unwind(kelp::format_args("slice index starts at {} but ends at {}"_f, start, end), loc, true,
                            false);
  panicking::begin_unwind(kelp::format_args("range end index {} out of range for slice of length {}"_f, end, len),
                          loc, true, false);
}

}  // namespace kelp::slice::index

namespace kelp::option {

void unwrap_failed(const panic::Location& loc) {
  panicking::begin_unwind_str("called `Option::unwrap()` on a `None` value", loc);
}

void expect_failed(Str message, const panic::Location& loc) {
  using namespace kelp::literals;
  // The message is passed as an argument and not as the format, so braces in it are printed as
  // they are.
  panicking::begin_unwind(kelp::format_args("{}"_f, message), loc, true, false);
}

}  // namespace kelp::option

namespace kelp::fmt::detail {

void count_out_of_range(const panic::Location& loc) {
  panicking::begin_unwind_str("Formatting argument out of range", loc);
}

void null_c_string(const panic::Location& loc) {
  panicking::begin_unwind_str("null pointer passed as a C string to formatting", loc);
}

}  // namespace kelp::fmt::detail

namespace kelp::result {

// `error` and `debug` belong together: the function must be the one for the type that `error`
// points to. A message "open failed" with an error that renders as NotFound gives "open failed:
// NotFound".
void unwrap_failed(Str message, const void* error, fmt::RenderFn debug, const panic::Location& loc) {
  using namespace kelp::literals;
  // Without a render function the message stands alone and `error` is not looked at. This call
  // does not return, so the entries below never hold a null function.
  if (debug == nullptr) panicking::begin_unwind_str(message, loc);
  fmt::ArgEntry e[] = {fmt::ArgEntry::from_value(&message, &fmt::detail::display_str),
                       fmt::ArgEntry::from_value(error, debug)};
  panicking::begin_unwind(fmt::StaticFormat<"{}: {}">::arguments_over(e), loc, true, false);
}

}  // namespace kelp::result
