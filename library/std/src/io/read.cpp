#include <algorithm>
#include <cstring>
#include <limits>

#include <kelp/fmt/format_args.hpp>
#include <kelp/io/read.hpp>
#include <kelp/panicking.hpp>
#include <kelp/str/converts.hpp>

namespace kelp::io {

using namespace kelp::literals;

namespace {

// The largest count one read is asked for.
constexpr std::size_t MAX_READ = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

// One read into a 32-byte stack array, appended to `buf` with the amortised
// growth; interrupted reads are retried.
Result<std::size_t> small_probe_read(Read& r, Vec<std::uint8_t>& buf) {
  std::uint8_t probe[PROBE_SIZE];
  for (;;) {
    Result<std::size_t> got = r.read(probe);
    if (got.is_err()) {
      if (got.error().is_interrupted()) continue;
      return got;
    }
    std::size_t n = got.value_unchecked();
    if (n > PROBE_SIZE) [[unlikely]]
      detail::read_count_out_of_range(n, PROBE_SIZE);
    buf.extend_from_slice(std::span<const std::uint8_t>(probe, n));
    return n;
  }
}

// The per-read limit for a size hint: h + 1024 rounded up to a multiple of
// the stream buffer size, or that size when the sum overflows.
std::size_t hinted_limit(std::size_t hint) {
  std::size_t padded;
  if (__builtin_add_overflow(hint, std::size_t{1024}, &padded)) return STREAM_BUFFER_SIZE;
  std::size_t rem = padded % STREAM_BUFFER_SIZE;
  if (rem == 0) return padded;
  std::size_t rounded;
  if (__builtin_add_overflow(padded, STREAM_BUFFER_SIZE - rem, &rounded)) return STREAM_BUFFER_SIZE;
  return rounded;
}

// The length of a Vec may be set only through its public operations; the
// bytes a reader wrote into the spare capacity are published this way.
void publish_spare(Vec<std::uint8_t>& buf, std::size_t n) {
  std::size_t len;
  raw_vec::RawVecInner raw = buf.into_raw_parts_unchecked(len);
  buf = Vec<std::uint8_t>::from_raw_parts_unchecked(raw, len + n);
}

}  // namespace

Result<std::size_t> default_read_to_end(Read& r, Vec<std::uint8_t>& buf, Option<std::size_t> size_hint) {
  const std::size_t start_len = buf.len();
  const std::size_t start_cap = buf.capacity();
  std::size_t max_read_size = size_hint.is_some() ? hinted_limit(*size_hint) : STREAM_BUFFER_SIZE;
  const bool no_hint = size_hint.is_none() || *size_hint == 0;

  // An empty stream must not cost an allocation.
  if (no_hint && buf.capacity() - buf.len() < PROBE_SIZE) {
    KELP_TRY(std::size_t n, small_probe_read(r, buf));
    if (n == 0) return std::size_t{0};
  }

  // Bytes of the spare capacity that an earlier read left initialised.
  std::size_t initialized = 0;
  for (;;) {
    if (buf.len() == buf.capacity() && buf.capacity() == start_cap) {
      // The buffer may be an exact fit: look for end of stream before
      // growing it.
      KELP_TRY(std::size_t n, small_probe_read(r, buf));
      if (n == 0) return buf.len() - start_len;
    }
    if (buf.len() == buf.capacity()) {
      // Amortised growth: max(2 * capacity, capacity + 32).
      if (buf.try_reserve(PROBE_SIZE).is_err()) return Err(Error(ErrorKind::OutOfMemory));
    }

    const std::size_t spare = buf.capacity() - buf.len();
    const std::size_t buf_len = std::min({spare, max_read_size, MAX_READ});
    BorrowedBuf read_buf = BorrowedBuf::from_uninit(buf.data() + buf.len(), buf_len);
    read_buf.set_init(std::min(initialized, buf_len));
    BorrowedCursor cursor = read_buf.unfilled();
    Result<void> result;
    for (;;) {
      result = r.read_buf(cursor);
      if (result.is_ok() || !result.error().is_interrupted()) break;
    }
    const std::size_t bytes_read = read_buf.len();
    const std::size_t left_init = read_buf.init_len() - bytes_read;
    // Published before the error is looked at: nothing read is lost.
    publish_spare(buf, bytes_read);
    if (result.is_err()) return Err(std::move(result).error());
    if (bytes_read == 0) return buf.len() - start_len;
    initialized = left_init;
    // Without a hint the cap only guards the first read: once the stream
    // has given data, reads take whatever room the growth provides.
    if (size_hint.is_none()) max_read_size = std::numeric_limits<std::size_t>::max();
  }
}

namespace {

// Moves a String's bytes out for the read and back in when it ends, cut
// back to `len`; so a failed or panicking read leaves the string as it was
// before the unaccepted part.
class Guard {
 public:
  explicit Guard(String& s) : s_(&s), len_(s.len()), bytes_(std::move(s).into_bytes()) {}
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() {
    bytes_.truncate(len_);
    *s_ = String::from_utf8_unchecked(std::move(bytes_));
  }

  Vec<std::uint8_t>& bytes() noexcept { return bytes_; }
  std::size_t len() const noexcept { return len_; }
  void keep_all() noexcept { len_ = bytes_.len(); }

 private:
  String* s_;
  std::size_t len_;
  Vec<std::uint8_t> bytes_;
};

}  // namespace

Result<std::size_t> default_read_to_string(Read& r, String& buf, Option<std::size_t> size_hint) {
  Guard g(buf);
  Result<std::size_t> ret = default_read_to_end(r, g.bytes(), size_hint);
  const std::size_t old = g.len();
  if (str::from_utf8(std::span<const std::uint8_t>(g.bytes().data() + old, g.bytes().len() - old)).is_ok()) {
    g.keep_all();
    return ret;
  }
  if (ret.is_err()) return ret;
  return Err(invalid_utf8_error());
}

Result<void> default_read_exact(Read& r, std::span<std::uint8_t> buf) {
  while (!buf.empty()) {
    Result<std::size_t> got = r.read(buf);
    if (got.is_err()) {
      if (got.error().is_interrupted()) continue;
      return Err(std::move(got).error());
    }
    std::size_t n = got.value_unchecked();
    if (n == 0) return Err(read_exact_eof());
    if (n > buf.size()) [[unlikely]]
      detail::count_past_slice_start(n, buf.size());
    buf = buf.subspan(n);
  }
  return {};
}

Result<void> default_read_buf_exact(Read& r, BorrowedCursor& cursor) {
  while (cursor.capacity() > 0) {
    const std::size_t before = cursor.written();
    Result<void> got = r.read_buf(cursor);
    if (got.is_err()) {
      if (got.error().is_interrupted()) continue;
      return got;
    }
    if (cursor.written() == before) return Err(read_exact_eof());
  }
  return {};
}

Result<std::size_t> default_read_vectored(Read& r, std::span<IoSliceMut> bufs) {
  for (IoSliceMut& b : bufs) {
    if (!b.is_empty()) return r.read(b.as_mut_span());
  }
  return r.read(std::span<std::uint8_t>());
}

Error read_exact_eof() noexcept {
  return KELP_IO_CONST_ERROR(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
}

Error invalid_utf8_error() noexcept {
  return KELP_IO_CONST_ERROR(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
}

void detail::read_count_out_of_range(std::size_t count, std::size_t len, const panic::Location& loc) {
  panicking::panic_fmt(kelp::format_args("range end index {} out of range for slice of length {}"_f, count, len),
                       loc);
}

void detail::count_past_slice_start(std::size_t count, std::size_t len, const panic::Location& loc) {
  panicking::panic_fmt(kelp::format_args("range start index {} out of range for slice of length {}"_f, count, len),
                       loc);
}

// The defaults of the interface.

Result<std::size_t> Read::read_vectored(std::span<IoSliceMut> bufs) { return default_read_vectored(*this, bufs); }
bool Read::is_read_vectored() const { return false; }
Result<std::size_t> Read::read_to_end(Vec<std::uint8_t>& buf) { return default_read_to_end(*this, buf, None); }
Result<std::size_t> Read::read_to_string(String& buf) { return default_read_to_string(*this, buf, None); }
Result<void> Read::read_exact(std::span<std::uint8_t> buf) { return default_read_exact(*this, buf); }

Result<void> Read::read_buf(BorrowedCursor& cursor) {
  cursor.ensure_init();
  std::span<std::uint8_t> room = cursor.init_mut();
  KELP_TRY(std::size_t n, read(room));
  if (n > room.size()) [[unlikely]]
    detail::read_count_out_of_range(n, room.size());
  cursor.advance(n);
  return {};
}

Result<void> Read::read_buf_exact(BorrowedCursor& cursor) { return default_read_buf_exact(*this, cursor); }

// The byte-slice cursor.

Result<std::size_t> CursorReader::read_vectored(std::span<IoSliceMut> bufs) {
  std::size_t total = 0;
  for (IoSliceMut& b : bufs) {
    std::size_t n = cursor_->read_some(b.as_mut_span());
    total += n;
    if (n < b.len()) break;
  }
  return total;
}

Result<std::size_t> CursorReader::read_to_end(Vec<std::uint8_t>& buf) {
  std::span<const std::uint8_t> rest = cursor_->remaining_slice();
  buf.extend_from_slice(rest);
  cursor_->set_position(cursor_->position() + rest.size());
  return rest.size();
}

Result<std::size_t> CursorReader::read_to_string(String& buf) {
  std::span<const std::uint8_t> rest = cursor_->remaining_slice();
  auto text = str::from_utf8(rest);
  if (text.is_err()) return Err(invalid_utf8_error());
  buf.push_str(text.value_unchecked());
  cursor_->set_position(cursor_->position() + rest.size());
  return rest.size();
}

Result<void> CursorReader::read_exact(std::span<std::uint8_t> buf) {
  std::size_t n = cursor_->read_some(buf);
  if (n < buf.size()) return Err(read_exact_eof());
  return {};
}

Result<void> CursorReader::read_buf(BorrowedCursor& cursor) {
  std::span<const std::uint8_t> rest = cursor_->remaining_slice();
  std::size_t n = std::min(rest.size(), cursor.capacity());
  cursor.append(rest.first(n));
  cursor_->set_position(cursor_->position() + n);
  return {};
}

}  // namespace kelp::io
