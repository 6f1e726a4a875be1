/*
 * Buffered reading and writing over an inner Read or Write. Readers go through fill_buf and
 * consume: the buffer is refilled from the inner reader only once it is used up, and large reads
 * into an empty buffer go straight to the inner reader. Writers collect small pieces and hand them
 * on in flush_buf; data that bypasses the buffer goes out only after the older bytes, so order is
 * kept. LineWriterShim adds a rule on top: text up to the last newline is pushed out, the rest
 * stays buffered. The panicked_ flag is shared by the calls to the inner writer and by the flush
 * at destruction.
 */
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <kelp/alloc/global.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/buffered.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>

namespace kelp::io {

using namespace kelp::literals;

namespace {

// Upper bound for one read into the buffer, whatever the capacity: a length must fit in ptrdiff_t.
constexpr std::size_t MAX_READ = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
constexpr std::uint8_t NEWLINE = '\n';

Option<std::size_t> find_byte(std::uint8_t b, std::span<const std::uint8_t> s) noexcept {
  return slice::memchr::memchr(b, s);
}

// Index of the last newline, or None. Short input is scanned backwards by hand; the i-- > 0
// condition also ends at once for an empty span.
Option<std::size_t> rfind_newline(std::span<const std::uint8_t> s) noexcept {
  if (s.size() < 16) {
    for (std::size_t i = s.size(); i-- > 0;)
      if (s[i] == NEWLINE) return i;
    return None;
  }
  return slice::memchr::memrchr(NEWLINE, s);
}

// UTF-8 validation with a word-at-a-time pass for text that is all ASCII,
// the common case of a line.
bool is_utf8(std::span<const std::uint8_t> b) noexcept {
  const std::uint8_t* p = b.data();
  const std::size_t n = b.size();
  std::size_t i = 0;
  __m128i wide = _mm_setzero_si128();
  // ORs the input together 32 bytes at a time. A byte outside ASCII has its top bit set, and OR
  // never clears a bit, so one test after the loop covers the whole run.
  for (; i + 32 <= n; i += 32) {
    wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
  }
  // movemask gathers the top bit of each of the 16 lanes. If one is set, the full validator runs
  // over b from its start, since a character may straddle a block border.
  if (_mm_movemask_epi8(wide) != 0) return str::from_utf8(b).is_ok();
  std::uint64_t acc = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    acc |= w;
  }
  // The last 0 to 7 bytes land in the low byte of acc, which the mask below tests along with the
  // other seven.
  for (; i < n; ++i) acc |= p[i];
  if ((acc & 0x8080808080808080u) == 0) return true;
  return str::from_utf8(b).is_ok();
}

// The bytes a String holds, moved out for an append and moved back in,
// cut to the accepted length, whatever happens (a panic included).
class StringBytes {
 public:
  // len_ is declared before bytes_, so the length is read before the string is moved from.
  // Swapping the two members would break this.
  explicit StringBytes(String& s) : s_(&s), len_(s.len()), bytes_(std::move(s).into_bytes()) {}
  StringBytes(const StringBytes&) = delete;
  StringBytes& operator=(const StringBytes&) = delete;
  // Everything past len_ is dropped before the unchecked conversion. len_ is either the old length
  // or one that accept_if_utf8 has checked, so the String stays valid UTF-8 on every exit.
  ~StringBytes() {
    bytes_.truncate(len_);
    *s_ = String::from_utf8_unchecked(std::move(bytes_));
  }
  Vec<std::uint8_t>& bytes() noexcept { return bytes_; }
  std::size_t old_len() const noexcept { return len_; }
  // Keeps the appended bytes when they are UTF-8; whether they were.
  bool accept_if_utf8() noexcept {
    // Only the new part is checked, as the old part came from a String. A character cannot begin
    // in the old part and end in the new one.
    std::span<const std::uint8_t> added(bytes_.data() + len_, bytes_.len() - len_);
    if (!is_utf8(added)) return false;
    len_ = bytes_.len();
    return true;
  }

 private:
  String* s_;
  std::size_t len_;
  Vec<std::uint8_t> bytes_;
};

// Appends under the read-to-string rule: the appended bytes stay only when
// they are UTF-8.
template <class F>
Result<std::size_t> append_to_string(String& s, F&& append) {
  StringBytes g(s);
  Result<std::size_t> ret = append(g.bytes());
  // Valid bytes are kept even when the read failed, so a caller may find text appended next to an
  // error. When the bytes are invalid, a read error takes precedence over the UTF-8 error.
  if (g.accept_if_utf8()) return ret;
  if (ret.is_err()) return ret;
  return Err(invalid_utf8_error());
}

}  // namespace

// ---- BufRead ------------------------------------------------------------

namespace {
// Consumes up to and including `delim` (or to the end of the stream),
// appending what it consumes to `out` when there is one; the count consumed.
Result<std::size_t> consume_until(BufRead& r, std::uint8_t delim, Vec<std::uint8_t>* out) {
  // Takes one buffer's worth per turn: with "ab" and then "c\nd" available and a newline as
  // delimiter, it consumes 2 and then 2 bytes, returns 4 and leaves "d" in the reader.
  std::size_t read = 0;
  for (;;) {
    bool done;
    std::size_t used;
    {
      Result<std::span<const std::uint8_t>> got = r.fill_buf();
      if (got.is_err()) {
        // An interrupted fill consumed nothing here, so the turn simply starts again. On any other
        // error, what earlier turns appended stays in out.
        if (got.error().is_interrupted()) continue;
        return Err(std::move(got).error());
      }
      std::span<const std::uint8_t> available = got.value_unchecked();
      Option<std::size_t> at = find_byte(delim, available);
      used = at.is_some() ? *at + 1 : available.size();
      // An empty span means the end of the stream, so the count may be short of a delimiter, or 0
      // when nothing was left.
      done = at.is_some() || available.empty();
      // The copy must come before consume, because available points into the reader's own buffer.
      if (out != nullptr) out->extend_from_slice(available.first(used));
    }
    r.consume(used);
    read += used;
    if (done || used == 0) return read;
  }
}
}  // namespace

Result<std::size_t> BufRead::read_until(std::uint8_t delim, Vec<std::uint8_t>& buf) {
  return consume_until(*this, delim, &buf);
}

Result<std::size_t> BufRead::skip_until(std::uint8_t delim) { return consume_until(*this, delim, nullptr); }

Result<std::size_t> BufRead::read_line(String& buf) {
  return append_to_string(buf, [&](Vec<std::uint8_t>& bytes) { return read_until(NEWLINE, bytes); });
}

// May block or read from the source, since an empty buffer has to be refilled to learn the answer.
// Nothing is consumed.
Result<bool> BufRead::has_data_left() {
  KELP_TRY(std::span<const std::uint8_t> b, fill_buf());
  return !b.empty();
}

Option<Result<String>> Lines::next() {
  String line;
  Result<std::size_t> got = r_->read_line(line);
  if (got.is_err()) return Option<Result<String>>(Result<String>(Err(std::move(got).error())));
  // A blank line still counts its newline, so 0 can only mean the end of the stream.
  if (got.value_unchecked() == 0) return None;
  std::span<const std::uint8_t> b = line.as_bytes();
  std::size_t len = b.size();
  // Strips one line end: "ab\r\n" goes from 4 to 3 to 2 bytes. A '\r' is removed only in front of
  // a '\n', so a last line "ab\r" without a newline keeps it.
  if (len > 0 && b[len - 1] == '\n') {
    --len;
    if (len > 0 && b[len - 1] == '\r') --len;
  }
  Vec<std::uint8_t> bytes = std::move(line).into_bytes();
  // Only ASCII bytes are cut off, so no character is split and the unchecked conversion holds.
  bytes.truncate(len);
  return Option<Result<String>>(Result<String>(String::from_utf8_unchecked(std::move(bytes))));
}

Option<Result<Vec<std::uint8_t>>> Split::next() {
  Vec<std::uint8_t> piece;
  Result<std::size_t> got = r_->read_until(delim_, piece);
  if (got.is_err()) return Option<Result<Vec<std::uint8_t>>>(Result<Vec<std::uint8_t>>(Err(std::move(got).error())));
  if (got.value_unchecked() == 0) return None;
  // piece started empty and the count is not 0, so the index is in range. The last piece of the
  // stream may lack the delimiter and is then kept whole.
  if (piece[piece.len() - 1] == delim_) piece.truncate(piece.len() - 1);
  return Option<Result<Vec<std::uint8_t>>>(Result<Vec<std::uint8_t>>(std::move(piece)));
}

// ---- BufReader's buffer ---------------------------------------------------

namespace bufreader {

// Capacity 0 allocates nothing and leaves buf_ null, which the destructor and the move assignment
// test before they free.
Buffer::Buffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity == 0) {
    buf_ = nullptr;
    return;
  }
  buf_ = static_cast<std::uint8_t*>(__kelp_alloc(capacity, 1));
  if (buf_ == nullptr) alloc::handle_alloc_error(alloc::Layout{capacity, 1});
}

Buffer::Buffer(Buffer&& o) noexcept
    : buf_(o.buf_),
      capacity_(o.capacity_),
      pos_(o.pos_),
      filled_(o.filled_),
      initialized_(o.initialized_),
      utf8_end_(o.utf8_end_) {
  // The source becomes an empty buffer of capacity 0, so its destructor frees nothing and the
  // block has one owner.
  o.buf_ = nullptr;
  o.capacity_ = o.pos_ = o.filled_ = o.initialized_ = o.utf8_end_ = 0;
}

Buffer& Buffer::operator=(Buffer&& o) noexcept {
  // Without this test, a self-assignment would free the block and then keep using it.
  if (this != &o) {
    if (buf_ != nullptr) __kelp_dealloc(buf_, capacity_, 1);
    buf_ = o.buf_;
    capacity_ = o.capacity_;
    pos_ = o.pos_;
    filled_ = o.filled_;
    initialized_ = o.initialized_;
    utf8_end_ = o.utf8_end_;
    o.buf_ = nullptr;
    o.capacity_ = o.pos_ = o.filled_ = o.initialized_ = o.utf8_end_ = 0;
  }
  return *this;
}

Buffer::~Buffer() {
  if (buf_ != nullptr) __kelp_dealloc(buf_, capacity_, 1);
}

// Moves the unread bytes to the front to make room behind them. With pos_ 3, filled_ 10 and
// utf8_end_ 8, seven bytes move and the fields become 0, 7 and 5. memmove is needed because the
// ranges may overlap. initialized_ stays, since bytes past filled_ remain initialised.
void Buffer::backshift() noexcept {
  if (pos_ != 0 && filled_ > pos_) std::memmove(buf_, buf_ + pos_, filled_ - pos_);
  filled_ -= pos_;
  utf8_end_ = utf8_end_ > pos_ ? utf8_end_ - pos_ : 0;
  pos_ = 0;
}

// Returns the length of the valid run counted from pos_, but stores its end as an index into the
// whole buffer, so the mark stays right while pos_ advances.
std::size_t Buffer::validate_utf8() noexcept {
  std::span<const std::uint8_t> b = buffer();
  auto r = str::from_utf8(b);
  const std::size_t good = r.is_ok() ? b.size() : r.error().valid_up_to();
  utf8_end_ = pos_ + good;
  return good;
}

Result<std::span<const std::uint8_t>> Buffer::fill_buf(Read& inner) {
  // Unread data is returned as it is; the inner reader is called only when nothing is left, so a
  // refill never overwrites bytes that are still wanted.
  if (pos_ >= filled_) {
    BorrowedBuf bb = BorrowedBuf::from_uninit(buf_, std::min(capacity_, MAX_READ));
    // Tells the reader how much of the block earlier fills have initialised, so that this
    // knowledge is not lost between fills.
    bb.set_init(initialized_);
    BorrowedCursor cursor = bb.unfilled();
    Result<void> r = inner.read_buf(cursor);
    // The positions are reset even when the read failed, and utf8_end_ with them, because it
    // described the previous contents.
    pos_ = 0;
    utf8_end_ = 0;
    filled_ = bb.len();
    initialized_ = bb.init_len();
    if (r.is_err()) {
      // After an error the buffer reads as empty, so the next call asks the inner reader again.
      filled_ = 0;
      return Err(std::move(r).error());
    }
  }
  return buffer();
}

}  // namespace bufreader

// ---- BufReader ----------------------------------------------------------

namespace detail {

Result<std::span<const std::uint8_t>> BufReaderBase::fill_buf() { return buf_.fill_buf(*inner_); }

Result<std::size_t> BufReaderBase::read_until(std::uint8_t delim, Vec<std::uint8_t>& out) {
  // The fast path serves a delimiter that is already buffered with one copy and no refill.
  // Otherwise nothing has been consumed yet, and the general loop starts from the same position.
  std::span<const std::uint8_t> avail = buf_.buffer();
  Option<std::size_t> at = find_byte(delim, avail);
  if (at.is_some()) {
    const std::size_t n = *at + 1;
    out.extend_from_slice(avail.first(n));
    buf_.consume(n);
    return n;
  }
  return BufRead::read_until(delim, out);
}

Result<std::size_t> BufReaderBase::read_line(String& s) {
  std::span<const std::uint8_t> avail = buf_.buffer();
  Option<std::size_t> at = find_byte(NEWLINE, avail);
  if (at.is_some()) {
    const std::size_t n = *at + 1;
    std::span<const std::uint8_t> line = avail.first(n);
    // The buffered data is validated once per fill, up to its first bad
    // byte; a line inside the known-good run needs no check. A line that
    // reaches past it is validated again from its start (which sits on a
    // character boundary), so every byte is checked at most twice.
    const bool ok = n <= buf_.utf8_len() || n <= buf_.validate_utf8();
    // Consumed either way, as the general loop does.
    buf_.consume(n);
    if (!ok) return Err(invalid_utf8_error());
    // line still points into the buffer after consume, so it has to be copied before anything
    // refills the buffer.
    s.push_str(Str::from_utf8_unchecked(line));
    return n;
  }
  return BufRead::read_line(s);
}

Result<std::size_t> BufReaderBase::read(std::span<std::uint8_t> out) {
  // A request at least as large as an empty buffer gains nothing from it and goes directly to the
  // inner reader. With unread bytes left this would skip them, hence the first condition.
  if (buf_.pos() == buf_.filled() && out.size() >= buf_.capacity()) {
    buf_.discard_buffer();
    return inner_->read(out);
  }
  KELP_TRY(std::span<const std::uint8_t> avail, buf_.fill_buf(*inner_));
  // At most one fill is used, so the result may be shorter than out even when the source has more.
  const std::size_t n = std::min(avail.size(), out.size());
  if (n == 1)
    out[0] = avail[0];
  else if (n != 0)
    std::memcpy(out.data(), avail.data(), n);
  buf_.consume(n);
  return n;
}

Result<void> BufReaderBase::read_buf(BorrowedCursor& cursor) {
  if (buf_.pos() == buf_.filled() && cursor.capacity() >= buf_.capacity()) {
    buf_.discard_buffer();
    return inner_->read_buf(cursor);
  }
  KELP_TRY(std::span<const std::uint8_t> avail, buf_.fill_buf(*inner_));
  const std::size_t n = std::min(avail.size(), cursor.capacity());
  cursor.append(avail.first(n));
  buf_.consume(n);
  return {};
}

Result<std::size_t> BufReaderBase::read_vectored(std::span<IoSliceMut> bufs) {
  std::size_t total = 0;
  // The sum saturates at SIZE_MAX instead of wrapping, as a wrapped, small total would choose the
  // wrong path below.
  for (const IoSliceMut& b : bufs) total = total + b.len() < total ? SIZE_MAX : total + b.len();
  if (buf_.pos() == buf_.filled() && total >= buf_.capacity()) {
    buf_.discard_buffer();
    return inner_->read_vectored(bufs);
  }
  KELP_TRY(std::span<const std::uint8_t> avail, buf_.fill_buf(*inner_));
  std::size_t copied = 0;
  for (IoSliceMut& b : bufs) {
    if (copied == avail.size()) break;
    const std::size_t n = std::min(b.len(), avail.size() - copied);
    if (n != 0) std::memcpy(b.data(), avail.data() + copied, n);
    copied += n;
  }
  buf_.consume(copied);
  return copied;
}

bool BufReaderBase::is_read_vectored() const { return inner_->is_read_vectored(); }

Result<void> BufReaderBase::read_exact(std::span<std::uint8_t> out) {
  std::span<const std::uint8_t> avail = buf_.buffer();
  // Succeeds at once when the buffer holds enough, which includes an empty out. Otherwise
  // default_read_exact gathers the bytes over several reads.
  if (avail.size() >= out.size()) {
    if (!out.empty()) std::memcpy(out.data(), avail.data(), out.size());
    buf_.consume(out.size());
    return {};
  }
  return default_read_exact(*this, out);
}

Result<std::size_t> BufReaderBase::read_to_end(Vec<std::uint8_t>& out) {
  std::span<const std::uint8_t> avail = buf_.buffer();
  const std::size_t n = avail.size();
  if (n != 0) {
    // The reservation comes before the buffer is touched, so on failure the unread bytes are still
    // there. A failed allocation is returned as an error here.
    if (out.try_reserve(n).is_err()) return Err(Error(ErrorKind::OutOfMemory));
    out.extend_from_slice(avail);
  }
  // The buffered bytes are in out by now; they must be dropped from the buffer or a later read
  // would deliver them twice.
  buf_.discard_buffer();
  KELP_TRY(std::size_t more, inner_->read_to_end(out));
  return n + more;
}

Result<std::size_t> BufReaderBase::read_to_string(String& s) {
  // An empty string can lend its own storage to the read. A non-empty one gets the text through a
  // separate vector, so it stays unchanged when the read fails or the bytes are not UTF-8.
  if (s.is_empty())
    return append_to_string(s, [&](Vec<std::uint8_t>& bytes) { return read_to_end(bytes); });
  Vec<std::uint8_t> bytes;
  KELP_TRY(std::size_t n, read_to_end(bytes));
  auto text = str::from_utf8(bytes.as_span());
  if (text.is_err()) return Err(invalid_utf8_error());
  s.push_str(text.value_unchecked());
  return n;
}

// ---- BufWriter ----------------------------------------------------------

BufWriterBase::BufWriterBase(std::size_t capacity) : buf_(Vec<std::uint8_t>::with_capacity(capacity)), capacity_(capacity) {}

namespace {
// Clears `panicked` when the inner call ends normally; a panic leaves it.
struct InCall {
  bool* flag;
  explicit InCall(bool* f) noexcept : flag(f) { *flag = true; }
  void done() noexcept { *flag = false; }
};

// Removes the written prefix of the buffer on every exit.
class BufGuard {
 public:
  explicit BufGuard(Vec<std::uint8_t>& buf) noexcept : buf_(&buf) {}
  BufGuard(const BufGuard&) = delete;
  BufGuard& operator=(const BufGuard&) = delete;
  // Drops what the inner writer accepted, also when flush_buf leaves by an error or a panic.
  // Without this, the next flush would write the same bytes again. With 10 bytes buffered and 4
  // written, the other 6 move to the front.
  ~BufGuard() {
    if (written_ == 0) return;
    const std::size_t len = buf_->len();
    if (written_ < len) std::memmove(buf_->data(), buf_->data() + written_, len - written_);
    buf_->truncate(len - written_);
  }
  std::span<const std::uint8_t> remaining() const noexcept {
    return {buf_->data() + written_, buf_->len() - written_};
  }
  bool done() const noexcept { return written_ >= buf_->len(); }
  void consume(std::size_t n) noexcept { written_ += n; }

 private:
  Vec<std::uint8_t>* buf_;
  std::size_t written_ = 0;
};

Error write_buffered_zero() noexcept {
  return KELP_IO_CONST_ERROR(ErrorKind::WriteZero, "failed to write the buffered data");
}
}  // namespace

Result<void> BufWriterBase::flush_buf() {
  if (buf_.is_empty()) return {};
  BufGuard guard(buf_);
  while (!guard.done()) {
    // The flag is set for the duration of the inner call alone, and a new InCall is made on each
    // turn.
    InCall call(&panicked_);
    Result<std::size_t> r = inner_->write(guard.remaining());
    call.done();
    if (r.is_err()) {
      if (r.error().is_interrupted()) continue;
      return Err(std::move(r).error());
    }
    const std::size_t n = r.value_unchecked();
    // A writer that accepts 0 bytes would keep this loop going forever, so it is an error.
    if (n == 0) return Err(write_buffered_zero());
    // Checked before the guard advances, because its destructor subtracts the written count from
    // the length.
    if (n > guard.remaining().size()) [[unlikely]]
      count_past_slice_start(n, guard.remaining().size());
    guard.consume(n);
  }
  return {};
}

// Takes only as much as fits, so the vector need not grow; the caller has to look at the count,
// which may be 0.
std::size_t BufWriterBase::write_to_buf(std::span<const std::uint8_t> buf) noexcept {
  const std::size_t n = std::min(buf.size(), spare_capacity());
  if (n != 0) buf_.extend_from_slice(buf.first(n));
  return n;
}

Result<std::size_t> BufWriterBase::read_into_spare(Read& reader) {
  const std::size_t len = buf_.len();
  // The end of the room is bounded by the configured capacity as well as by the allocation, which
  // may differ.
  const std::size_t room_end = std::min(capacity_, buf_.capacity());
  for (;;) {
    BorrowedBuf room = BorrowedBuf::from_uninit(buf_.data() + len, room_end - len);
    BorrowedCursor cursor = room.unfilled();
    Result<void> r = reader.read_buf(cursor);
    if (r.is_err()) {
      if (r.error().kind() == ErrorKind::Interrupted) continue;
      return Err(std::move(r).error());
    }
    const std::size_t got = room.len();
    if (got != 0) {
      // The reader wrote behind the vector's length, so the vector is taken apart and rebuilt on
      // the same block with len + got as its length. Nothing is copied.
      std::size_t old_len;
      raw_vec::RawVecInner raw = buf_.into_raw_parts_unchecked(old_len);
      buf_ = Vec<std::uint8_t>::from_raw_parts_unchecked(raw, len + got);
    }
    return got;
  }
}

Result<std::size_t> BufWriterBase::inner_write(std::span<const std::uint8_t> buf) {
  InCall call(&panicked_);
  Result<std::size_t> r = inner_->write(buf);
  call.done();
  return r;
}

Result<void> BufWriterBase::inner_write_all(std::span<const std::uint8_t> buf) {
  InCall call(&panicked_);
  Result<void> r = inner_->write_all(buf);
  call.done();
  return r;
}

Result<std::size_t> BufWriterBase::inner_write_vectored(std::span<const IoSlice> bufs) {
  InCall call(&panicked_);
  Result<std::size_t> r = inner_->write_vectored(bufs);
  call.done();
  return r;
}

bool BufWriterBase::inner_is_write_vectored() const { return inner_->is_write_vectored(); }

Result<std::size_t> BufWriterBase::write(std::span<const std::uint8_t> buf) {
  // Strictly less, so a piece that fills the buffer exactly takes the cold path, which still
  // buffers it if it is below the capacity.
  if (buf.size() < spare_capacity()) {
    buf_.extend_from_slice(buf);
    return buf.size();
  }
  return write_cold(buf);
}

Result<std::size_t> BufWriterBase::write_cold(std::span<const std::uint8_t> buf) {
  // With capacity 8 and 5 bytes held, 3 bytes are appended without a flush, 4 flush first and are
  // then buffered, and 8 flush and go directly to the inner writer. A direct write therefore
  // always finds the buffer empty, which keeps the order.
  if (buf.size() > spare_capacity()) KELP_TRY_VOID(flush_buf());
  if (buf.size() < capacity_) {
    buf_.extend_from_slice(buf);
    return buf.size();
  }
  return inner_write(buf);
}

Result<void> BufWriterBase::write_all(std::span<const std::uint8_t> buf) {
  if (buf.size() < spare_capacity()) {
    buf_.extend_from_slice(buf);
    return {};
  }
  return write_all_cold(buf);
}

Result<void> BufWriterBase::write_all_cold(std::span<const std::uint8_t> buf) {
  if (buf.size() > spare_capacity()) KELP_TRY_VOID(flush_buf());
  if (buf.size() < capacity_) {
    buf_.extend_from_slice(buf);
    return {};
  }
  return inner_write_all(buf);
}

Result<std::size_t> BufWriterBase::write_vectored(std::span<const IoSlice> bufs) {
  if (inner_is_write_vectored()) {
    std::size_t total = 0;
    // Nothing is appended while the sizes are added up, so a flush here writes only older data.
    // When the loop ends, the total is below the capacity and fits the spare room, so the slices
    // can be appended without growth.
    for (const IoSlice& b : bufs) {
      total = total + b.len() < total ? SIZE_MAX : total + b.len();
      if (total > spare_capacity() && !buf_.is_empty()) KELP_TRY_VOID(flush_buf());
      if (total >= capacity_) return inner_write_vectored(bufs);
    }
    for (const IoSlice& b : bufs) buf_.extend_from_slice(b.as_span());
    return total;
  }
  // An inner writer without vectored writes: the first non-empty slice.
  for (const IoSlice& b : bufs)
    if (!b.is_empty()) return write(b.as_span());
  return std::size_t{0};
}

bool BufWriterBase::is_write_vectored() const { return true; }

// The buffer must be emptied first; the inner flush can only push on what the inner writer has
// received.
Result<void> BufWriterBase::flush() {
  KELP_TRY_VOID(flush_buf());
  return inner_->flush();
}

void BufWriterBase::flush_on_drop() KELP_MAY_PANIC {
  // After a panic in the inner writer it is unknown how much it took, and a flush could write data
  // twice. Otherwise the flush is tried and its error dropped, so callers who need the error must
  // flush themselves beforehand.
  if (!panicked_) (void)flush_buf();
}

Vec<std::uint8_t> BufWriterBase::take_buffer() noexcept {
  Vec<std::uint8_t> out = std::move(buf_);
  // Leaves an empty vector, so a later flush_buf finds nothing to write.
  buf_ = Vec<std::uint8_t>();
  return out;
}

// ---- LineWriter ---------------------------------------------------------

Result<std::size_t> LineWriterBase::write(std::span<const std::uint8_t> buf) { return LineWriterShim(*this).write(buf); }
Result<std::size_t> LineWriterBase::write_vectored(std::span<const IoSlice> bufs) {
  return LineWriterShim(*this).write_vectored(bufs);
}
Result<void> LineWriterBase::write_all(std::span<const std::uint8_t> buf) { return LineWriterShim(*this).write_all(buf); }

fmt::Result display_writer_panicked(const void*, fmt::Formatter& f) {
  return f.write_str("BufWriter inner writer panicked, what data remains unwritten is not known");
}

fmt::Result debug_writer_panicked(const void* value, fmt::Formatter& f) {
  const auto& w = *static_cast<const WriterPanicked*>(value);
  const std::size_t len = w.buffer().len();
  const std::size_t cap = w.capacity();
  // Prints only the fill level, such as 5/8192, and not the buffered bytes.
  return f.debug_struct("WriterPanicked")
      .field_with("buffer", [&](fmt::Formatter& g) { return g.write_fmt(kelp::format_args("{}/{}"_f, len, cap).args()); })
      .finish();
}

}  // namespace detail

// A buffer that ends in a newline holds a finished line that an earlier short write left behind.
// It goes out before new text is added, since this test sees only the last byte.
Result<void> LineWriterShim::flush_if_completed_line() {
  std::span<const std::uint8_t> pending = w_->buffer();
  if (!pending.empty() && pending.back() == NEWLINE) return w_->flush_buf();
  return {};
}

Result<std::size_t> LineWriterShim::write(std::span<const std::uint8_t> buf) {
  Option<std::size_t> nl = rfind_newline(buf);
  if (nl.is_none()) {
    KELP_TRY_VOID(flush_if_completed_line());
    // The qualified name calls the plain buffering version and bypasses any override.
    // LineWriterBase::write leads into this function, so a virtual call could come straight back.
    return w_->detail::BufWriterBase::write(buf);
  }
  const std::size_t i = *nl;
  // Older bytes go out first; this also leaves the whole capacity free for the tail.
  KELP_TRY_VOID(w_->flush_buf());
  KELP_TRY(std::size_t flushed, w_->inner_write(buf.first(i + 1)));
  if (flushed == 0) return std::size_t{0};
  if (flushed > buf.size()) [[unlikely]]
    detail::count_past_slice_start(flushed, buf.size());
  const std::size_t cap = w_->capacity();
  std::span<const std::uint8_t> tail;
  // All lines are out. For "ab\ncd" with capacity 8, "cd" is buffered and 5 returned. A tail as
  // large as the buffer is left to the caller, who sees the short count.
  if (flushed >= i + 1) {
    tail = buf.subspan(flushed);
    if (tail.size() >= cap) return flushed;
  } else if (i + 1 - flushed <= cap) {
    // Short write: if only 1 byte of "ab\ncd" was taken, "b\n" is buffered and 3 returned. "cd" is
    // held back so that the buffer ends in the newline and the next write flushes it.
    tail = buf.subspan(flushed, i + 1 - flushed);
  } else {
    // The unwritten lines exceed the buffer, so one buffer's worth is cut after its last newline,
    // again to end on a finished line. Without a newline in it, the whole window is kept.
    std::span<const std::uint8_t> window = buf.subspan(flushed, cap);
    Option<std::size_t> last = rfind_newline(window);
    tail = last.is_some() ? window.first(*last + 1) : window;
  }
  return flushed + w_->write_to_buf(tail);
}

Result<void> LineWriterShim::write_all(std::span<const std::uint8_t> buf) {
  Option<std::size_t> nl = rfind_newline(buf);
  if (nl.is_none()) {
    KELP_TRY_VOID(flush_if_completed_line());
    return w_->detail::BufWriterBase::write_all(buf);
  }
  std::span<const std::uint8_t> lines = buf.first(*nl + 1);
  std::span<const std::uint8_t> tail = buf.subspan(*nl + 1);
  // With nothing pending, the lines skip the buffer. Otherwise they are added to it, so that the
  // start of a line and its end can leave in one inner write, and the flush follows.
  if (w_->buffer().empty()) {
    KELP_TRY_VOID(w_->inner_write_all(lines));
  } else {
    KELP_TRY_VOID(w_->detail::BufWriterBase::write_all(lines));
    KELP_TRY_VOID(w_->flush_buf());
  }
  if (tail.empty()) return {};  // the usual end of a line: nothing to keep
  return w_->detail::BufWriterBase::write_all(tail);
}

Result<std::size_t> LineWriterShim::write_vectored(std::span<const IoSlice> bufs) {
  if (!w_->inner_is_write_vectored()) {
    // Without native vectored writes: the line-aware write of the first
    // non-empty slice.
    for (const IoSlice& b : bufs)
      if (!b.is_empty()) return write(b.as_span());
    return std::size_t{0};
  }
  // Finds the last slice that holds a newline; j equal to bufs.size() means there is none.
  std::size_t j = bufs.size();
  for (std::size_t k = bufs.size(); k-- > 0;) {
    if (rfind_newline(bufs[k].as_span()).is_some()) {
      j = k;
      break;
    }
  }
  if (j == bufs.size()) {
    KELP_TRY_VOID(flush_if_completed_line());
    return w_->detail::BufWriterBase::write_vectored(bufs);
  }
  KELP_TRY_VOID(w_->flush_buf());
  // Slices go out whole: text behind the newline in slice j is written too, not buffered.
  std::span<const IoSlice> lines = bufs.first(j + 1);
  KELP_TRY(std::size_t flushed, w_->inner_write_vectored(lines));
  if (flushed == 0) return std::size_t{0};
  std::size_t total = 0;
  for (const IoSlice& b : lines) {
    total = total + b.len() < total ? SIZE_MAX : total + b.len();
    // The inner writer stopped inside the lines, so later slices must not be buffered: they would
    // overtake the unwritten part.
    if (flushed < total) return flushed;
  }
  std::size_t buffered = 0;
  for (const IoSlice& b : bufs.subspan(j + 1)) {
    if (b.is_empty()) continue;
    const std::size_t n = w_->write_to_buf(b.as_span());
    // A slice that fits only in part fills the buffer, so the next one gets 0 and ends the loop.
    // The sum then counts exactly the bytes taken, without a gap.
    if (n == 0) break;
    buffered += n;
  }
  return flushed + buffered;
}

bool LineWriterShim::is_write_vectored() const { return w_->is_write_vectored(); }
Result<void> LineWriterShim::flush() { return w_->detail::BufWriterBase::flush(); }

}  // namespace kelp::io
