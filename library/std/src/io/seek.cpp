/*
 * Builds the convenience operations of Seek on its one seek call, and renders a SeekFrom for debug
 * output. Asking for the position is a seek of zero bytes from the current place.
 */
#include <kelp/fmt/builders.hpp>
#include <kelp/io/seek.hpp>

namespace kelp::io {


Result<void> Seek::rewind() {
  KELP_TRY_VOID(seek(SeekFrom::Start(0)));
  return {};
}

Result<std::uint64_t> Seek::stream_len() {
  KELP_TRY(const std::uint64_t old_pos, stream_position());
  // Seeking to the end moves the stream, so the old position has to be saved first. From position
  // 40 in a 100-byte stream this goes to 100 and then back to 40.
  KELP_TRY(const std::uint64_t len, seek(SeekFrom::End(0)));
  // Avoid the third call when already at the end.
  if (old_pos != len) KELP_TRY_VOID(seek(SeekFrom::Start(old_pos)));
  return len;
}

Result<std::uint64_t> Seek::stream_position() { return seek(SeekFrom::Current(0)); }

Result<void> Seek::seek_relative(std::int64_t offset) {
  KELP_TRY_VOID(seek(SeekFrom::Current(offset)));
  return {};
}

namespace detail {

fmt::Result debug_seek_from(const void* value, fmt::Formatter& f) {
  const SeekFrom& s = *static_cast<const SeekFrom*>(value);
  switch (s.origin()) {
    case SeekFrom::Origin::Start: {
      const std::uint64_t n = s.start_offset();
      return f.debug_tuple("Start").field(n).finish();
    }
    case SeekFrom::Origin::End: {
      const std::int64_t n = s.offset();
      return f.debug_tuple("End").field(n).finish();
    }
    default: {
      const std::int64_t n = s.offset();
      return f.debug_tuple("Current").field(n).finish();
    }
  }
}

}  // namespace detail

}  // namespace kelp::io
