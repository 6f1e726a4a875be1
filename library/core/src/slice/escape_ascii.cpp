// Bytes shown as ASCII text.
#include <kelp/slice/escape_ascii.hpp>

#include "../ascii/escape_impl.hpp"

namespace kelp::slice::detail {

fmt::Result display_escape_ascii(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const EscapeAscii*>(value);
  KELP_FMT_TRY(f.write_str(e.front().as_str()));
  std::span<const std::uint8_t> bytes = e.rest();
  // Start of the pending run: bytes[run, i) needs no escape and is not yet written.
  std::size_t run = 0;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (ascii::detail::byte_is_itself(bytes[i])) continue;
    // Adjacent escaped bytes leave an empty run, so nothing is written between them.
    if (i > run)
      KELP_FMT_TRY(f.write_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(bytes.data() + run), i - run)));
    KELP_FMT_TRY(f.write_str(Str::from_utf8_unchecked(buf, ascii::detail::escape_byte(bytes[i], buf))));
    run = i + 1;
  }
  // Flushes what follows the last escape, or the whole span when nothing was escaped.
  if (bytes.size() > run)
    return f.write_str(
        Str::from_utf8_unchecked(reinterpret_cast<const char*>(bytes.data() + run), bytes.size() - run));
  return fmt::Result::ok();
}

}  // namespace kelp::slice::detail
