#include <kelp/string/string.hpp>

namespace kelp::string {

String String::with_capacity(std::size_t capacity) {
  String s;
  raw_vec::TryReserveError error;
  if (!s.buf_.try_allocate_in(capacity, false, 1, 1, error)) raw_vec::handle_error(error);
  return s;
}

fmt::Result StringWriter::write_str(Str text) {
  s_->push_str(text);
  return fmt::Result::ok();
}

fmt::Result StringWriter::write_char(char32_t c) {
  s_->push(c);
  return fmt::Result::ok();
}

fmt::Result StringWriter::write_fmt(fmt::Arguments args) { return fmt::write(*this, args); }

}  // namespace kelp::string
