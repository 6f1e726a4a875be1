#include <kelp/fmt/detail/template_bytes.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/panicking.hpp>

namespace kelp::fmt {

std::size_t estimated_capacity(Arguments args) {
  if (args.is_plain()) return args.as_str()->len();
  const std::uint8_t* p = args.template_bytes();
  std::size_t literal = 0;
  bool starts_with_placeholder = false, first = true;
  for (std::uint8_t b = *p; b != detail::TEMPLATE_END; b = *p) {
    ++p;
    if (b <= detail::LITERAL_SHORT_MAX) {
      literal += b;
      p += b;
    } else if (b == detail::LITERAL_LONG) {
      std::uint16_t n = detail::read_u16(p);
      literal += n;
      p += 2 + n;
    } else {
      if (first) starts_with_placeholder = true;
      p += detail::placeholder_fields_len(b);
    }
    first = false;
  }
  if (literal > (~std::size_t{0} >> 2)) raw_vec::capacity_overflow();
  return detail::template_capacity(literal, starts_with_placeholder);
}

namespace {
[[noreturn]] void render_failed() {
  panicking::panic("a formatting trait implementation returned an error when the underlying stream did not: Error");
}
}  // namespace

String format(Arguments args) { return detail::format_reserving(args, estimated_capacity(args)); }

namespace detail {

String format_reserving(Arguments args, std::size_t capacity) {
  if (args.is_plain()) return String::from(*args.as_str());
  String s = String::with_capacity(capacity);
  string::StringWriter w(s);
  if (fmt::write(w, args).is_err()) [[unlikely]]
    render_failed();
  return s;
}

String format_single(RenderFn render, const void* value) {
  String s;
  string::StringWriter w(s);
  Formatter f(w, FormattingOptions());
  if (render(value, f).is_err()) [[unlikely]]
    render_failed();
  return s;
}

}  // namespace detail

}  // namespace kelp::fmt
