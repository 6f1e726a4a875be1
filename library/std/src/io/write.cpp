/*
 * Turns a writer's write call into whole-buffer, vectored and formatted output, and gives the
 * in-memory and trivial streams their bulk operations. The write_all loops repeat the call until
 * nothing is left. Formatted text goes from write_fmt through an Adapter into write_all; the
 * Adapter keeps the I/O error, because fmt::Error carries none, and finish hands it back.
 */
#include <cstdint>
#include <cstring>

#include <kelp/fmt/builders.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/util.hpp>
#include <kelp/io/write.hpp>
#include <kelp/panicking.hpp>

namespace kelp::io {

Error write_zero_error() noexcept {
  return KELP_IO_CONST_ERROR(ErrorKind::WriteZero, "failed to write whole buffer");
}

// A short write only narrows buf: if 4 of 10 bytes are taken, the next call gets the other 6.
// After an error the caller cannot tell how much was already written.
Result<void> default_write_all(Write& w, std::span<const std::uint8_t> buf) {
  while (!buf.empty()) {
    Result<std::size_t> put = w.write(buf);
    if (put.is_err()) {
      // buf is not yet narrowed here, so the same bytes are offered again.
      if (put.error().is_interrupted()) continue;
      return Err(std::move(put).error());
    }
    std::size_t n = put.value_unchecked();
    // A writer that keeps taking nothing would hold this loop forever.
    if (n == 0) return Err(write_zero_error());
    if (n > buf.size()) [[unlikely]]
      detail::count_past_slice_start(n, buf.size());
    buf = buf.subspan(n);
  }
  return {};
}

Result<void> default_write_all_vectored(Write& w, std::span<IoSlice> bufs) {
  // Drops the leading empty slices.
  IoSlice::advance_slices(bufs, 0);
  // A list of nothing but empty slices ends here as success; passed on, its count of 0 would be
  // reported as WriteZero.
  while (!bufs.empty()) {
    Result<std::size_t> put = w.write_vectored(bufs);
    if (put.is_err()) {
      if (put.error().is_interrupted()) continue;
      return Err(std::move(put).error());
    }
    std::size_t n = put.value_unchecked();
    if (n == 0) return Err(write_zero_error());
    IoSlice::advance_slices(bufs, n);
  }
  return {};
}

// Offers only the first non-empty slice, so lengths 0, 5 and 3 give a count of at most 5 and the
// caller must come back for the rest.
Result<std::size_t> default_write_vectored(Write& w, std::span<const IoSlice> bufs) {
  for (const IoSlice& b : bufs) {
    if (!b.is_empty()) return w.write(b.as_span());
  }
  return w.write(std::span<const std::uint8_t>());
}

// The defaults of the interface.

Result<std::size_t> Write::write_vectored(std::span<const IoSlice> bufs) { return default_write_vectored(*this, bufs); }
bool Write::is_write_vectored() const { return false; }
Result<void> Write::flush() { return {}; }
Result<void> Write::write_all(std::span<const std::uint8_t> buf) { return default_write_all(*this, buf); }
Result<void> Write::write_all_vectored(std::span<IoSlice> bufs) { return default_write_all_vectored(*this, bufs); }
Result<void> Write::write_fmt(fmt::Arguments args) { return default_write_fmt::write_fmt(*this, args); }

// The formatter bridge.

namespace default_write_fmt {

fmt::Result Adapter::write_str(Str text) {
  Result<void> r = inner_->write_all(text.as_bytes());
  if (r.is_ok()) return {};
  error_ = Option<Error>(std::move(r).error());
  return fmt::Error{};
}

// A stored error counts only when formatting failed; if a formatter swallowed the failed write,
// the result is success.
io::Result<void> Adapter::finish(fmt::Result formatted, const panic::Location& loc) && {
  if (formatted.is_ok()) return {};
  if (error_.is_some()) return Err(std::move(*error_));
  panicking::panic("a formatting trait implementation returned an error when the underlying stream did not", loc);
}

io::Result<void> write_fmt(io::Write& w, fmt::Arguments args, const panic::Location& loc) {
  Adapter adapter(w);
  fmt::Result formatted = fmt::write(adapter, args);
  return std::move(adapter).finish(formatted, loc);
}

}  // namespace default_write_fmt

// The in-memory writers.

Result<std::size_t> VecWriter::write_vectored(std::span<const IoSlice> bufs) {
  std::size_t total = 0;
  for (const IoSlice& b : bufs) total += b.len();
  // Slices of this very vector move with it when the reserve reallocates:
  // find them again in the new block, which holds the whole old one.
  const auto lo = reinterpret_cast<std::uintptr_t>(buf_->data());
  const std::size_t old_capacity = buf_->capacity();
  buf_->reserve(total);
  for (const IoSlice& b : bufs) {
    const std::uint8_t* p = b.data();
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(p) - lo;
    // An address below the block wraps to a huge offset, so one comparison checks both ends: with
    // lo 1000 and capacity 64, 1010 gives 10 and 990 fails.
    if (offset < old_capacity) p = buf_->data() + offset;
    buf_->extend_from_slice(std::span<const std::uint8_t>(p, b.len()));
  }
  return total;
}

Result<void> VecWriter::write_all_vectored(std::span<IoSlice> bufs) {
  KELP_TRY(std::size_t n, write_vectored(bufs));
  IoSlice::advance_slices(bufs, n);
  return {};
}

Result<std::size_t> CursorWriter::write_vectored(std::span<const IoSlice> bufs) {
  std::size_t total = 0;
  for (const IoSlice& b : bufs) {
    std::size_t n = cursor_->write_some(b.as_span());
    total += n;
    // Going on after a partial slice would leave a gap in the output. If slices of 4 and 5 bytes
    // yield 4 and 2, the total is 6.
    if (n < b.len()) break;
  }
  return total;
}

// The trivial streams.

Result<std::size_t> Repeat::read_vectored(std::span<IoSliceMut> bufs) {
  std::size_t total = 0;
  for (IoSliceMut& b : bufs) {
    // memset needs a valid pointer even for length 0, so empty slices skip it.
    if (!b.is_empty()) std::memset(b.data(), byte_, b.len());
    total += b.len();
  }
  return total;
}

// The source never ends, so this fails at once instead of growing the vector until memory runs
// out.
Result<std::size_t> Repeat::read_to_end(Vec<std::uint8_t>&) { return Err(Error(ErrorKind::OutOfMemory)); }
Result<std::size_t> Repeat::read_to_string(String&) { return Err(Error(ErrorKind::OutOfMemory)); }

Result<void> Repeat::read_buf(BorrowedCursor& cursor) {
  std::size_t n = cursor.capacity();
  if (n != 0) std::memset(cursor.as_mut_ptr(), byte_, n);
  cursor.advance(n);
  return {};
}

namespace {
// Counts discarded bytes as written, so callers see complete writes.
std::size_t total_len(std::span<const IoSlice> bufs) {
  std::size_t total = 0;
  for (const IoSlice& b : bufs) total += b.len();
  return total;
}

}  // namespace

Result<std::size_t> Empty::write_vectored(std::span<const IoSlice> bufs) { return total_len(bufs); }
Result<std::size_t> Sink::write_vectored(std::span<const IoSlice> bufs) { return total_len(bufs); }

namespace detail {
fmt::Result debug_repeat(const void*, fmt::Formatter& f) { return f.debug_struct("Repeat").finish_non_exhaustive(); }
fmt::Result debug_empty(const void*, fmt::Formatter& f) { return f.write_str("Empty"); }
fmt::Result debug_sink(const void*, fmt::Formatter& f) { return f.write_str("Sink"); }
}  // namespace detail

}  // namespace kelp::io
