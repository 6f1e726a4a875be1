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

namespace {

// Renders into a block on the stack first, exposed as the sink's room; what
// does not fit moves the text into a String, which then takes the rest. A
// short text is copied out once, into a String of its length or of
// `min_capacity` if that is more.
class StackFirst final : public Write {
 public:
  static constexpr std::size_t CAP = 256;

  explicit StackFirst(std::size_t min_capacity = 0) noexcept : min_cap_(min_capacity) { expose_room(&stack_room_); }
  StackFirst(const StackFirst&) = delete;
  StackFirst& operator=(const StackFirst&) = delete;

  Result write_str(Str text) override {
    if (!spilled_) {
      if (text.len() <= CAP - len_) {
        __builtin_memcpy(buf_ + len_, text.data(), text.len());
        len_ += text.len();
        return Result::ok();
      }
      const std::size_t need = len_ + text.len();
      s_.reserve(need > min_cap_ ? need : min_cap_);
      s_.push_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(buf_), len_));
      spilled_ = true;
      expose_room(w_.spare_room());
    }
    s_.push_str(text);
    return Result::ok();
  }

  String finish() {
    if (spilled_) return std::move(s_);
    String s = String::with_capacity(len_ > min_cap_ ? len_ : min_cap_);
    s.push_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(buf_), len_));
    return s;
  }

 private:
  std::size_t min_cap_;
  std::uint8_t* data_ = buf_;
  std::size_t cap_ = CAP;
  std::size_t len_ = 0;
  SpareRoom stack_room_{&data_, &cap_, &len_};
  bool spilled_ = false;
  String s_;
  string::StringWriter w_{s_};
  std::uint8_t buf_[CAP];
};

}  // namespace

namespace detail {

String format_reserving(Arguments args, std::size_t capacity) {
  if (args.is_plain()) return String::from(*args.as_str());
  if (capacity < StackFirst::CAP) {
    // A short estimate (0 when a placeholder leads) would grow the String
    // several times: render on the stack, then allocate once, at least the
    // estimate.
    StackFirst sink(capacity);
    if (fmt::write(sink, args).is_err()) [[unlikely]]
      render_failed();
    return sink.finish();
  }
  String s = String::with_capacity(capacity);
  string::StringWriter w(s);
  if (fmt::write(w, args).is_err()) [[unlikely]]
    render_failed();
  return s;
}

String format_single(RenderFn render, const void* value) {
  StackFirst sink;
  Formatter f(sink, FormattingOptions());
  if (render(value, f).is_err()) [[unlikely]]
    render_failed();
  return sink.finish();
}

String format_dec_u64(std::uint64_t magnitude, bool negative) {
  const unsigned count = num::detail::dec_count(magnitude);
  const std::size_t len = count + negative;
  String s = String::with_capacity(len);
  // Written in place, through the room the String's writer exposes.
  string::StringWriter w(s);
  const SpareRoom* room = w.spare_room();
  char* out = reinterpret_cast<char*>(*room->data);
  out[0] = '-';
  num::detail::write_dec_counted(magnitude, out + negative, count);
  *room->len = len;
  return s;
}

}  // namespace detail

}  // namespace kelp::fmt
