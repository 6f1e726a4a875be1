// The template interpreter and the default operations of the sink interface.
#include <kelp/fmt/detail/template_bytes.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/write.hpp>

namespace kelp::fmt {

namespace {

using detail::read_u16;
using detail::read_u32;

// `n` counts bytes, and the literal must be valid UTF-8 as it stands in the template.
inline Result write_literal(Write& sink, const std::uint8_t* p, std::size_t n) {
  return detail::put_str(sink, Str::from_utf8_unchecked(reinterpret_cast<const char*>(p), n));
}

}  // namespace

Result Write::write_char(char32_t c) {
  char buf[4];
  std::size_t n = encode_utf8(c, buf);
  return write_str(Str::from_utf8_unchecked(buf, n));
}

Result Write::write_fmt(Arguments args) { return fmt::write(*this, args); }

// Template and argument array come from the same builder and are relied upon
// as a pair: no bounds tests here.
Result write(Write& sink, Arguments args) {
  // Plain text has no placeholders, so it goes to the sink whole and the template loop is skipped.
  if (args.is_plain()) return sink.write_str(*args.as_str());

  const std::uint8_t* p = args.template_bytes();
  const ArgEntry* entries = args.entries();
  std::size_t next = 0;
  for (;;) {
    std::uint8_t b = *p++;
    if (b == detail::TEMPLATE_END) return Result::ok();
    if (b <= detail::LITERAL_SHORT_MAX) {
      KELP_FMT_TRY(write_literal(sink, p, b));
      p += b;
      continue;
    }
    if (b == detail::LITERAL_LONG) {
      // The length takes two bytes, so the text starts at p + 2 and the next opcode follows it.
      std::uint16_t n = read_u16(p);
      KELP_FMT_TRY(write_literal(sink, p + 2, n));
      p += 2 + n;
      continue;
    }
    std::uint32_t flags = flags::DEFAULT;
    std::uint16_t width = 0, precision = 0;
    std::size_t index = next;
    // A bare placeholder keeps the defaults. Otherwise each set bit means one field follows, and
    // they must be read in this order, as only `p` tells where the next begins.
    if (b != detail::PLACEHOLDER) {
      if (b & detail::PH_OPTIONS) {
        flags = read_u32(p);
        p += 4;
      }
      if (b & detail::PH_WIDTH) {
        width = read_u16(p);
        p += 2;
      }
      if (b & detail::PH_PRECISION) {
        precision = read_u16(p);
        p += 2;
      }
      if (b & detail::PH_INDEX) {
        index = read_u16(p);
        p += 2;
      }
      // The number just read is then an index into the entries, and that entry's count() becomes
      // the width.
      if (b & detail::PH_WIDTH_IS_ENTRY) width = entries[width].count();
      if (b & detail::PH_PRECISION_IS_ENTRY) precision = entries[precision].count();
    }
    const ArgEntry& entry = entries[index];
    // Each placeholder gets a new Formatter, so option changes made by one argument do not reach
    // the next.
    Formatter f(sink, FormattingOptions(flags, width, precision));
    KELP_FMT_TRY(entry.render()(entry.value(), f));
    // Placeholders without an index carry on from the last one used: after index 3 comes 4.
    next = index + 1;
  }
}

}  // namespace kelp::fmt
