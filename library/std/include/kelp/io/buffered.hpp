// Buffered streams: kelp::io::BufRead, BufReader<R>, BufWriter<W> and
// LineWriter<W>.
//
//   kelp::Vec<std::uint8_t> out;
//   {
//     kelp::io::BufWriter<kelp::io::VecWriter> w(kelp::io::VecWriter{out});
//     (void)kelp::io::write(w, "{} items\n", 3);     // buffered
//   }                                                // flushed when dropped
//   const std::uint8_t text[] = {'a', '\n', 'b'};
//   kelp::io::Cursor<std::span<const std::uint8_t>> c{std::span<const std::uint8_t>(text)};
//   kelp::io::BufReader<kelp::io::CursorReader> r(kelp::io::CursorReader{c});
//   kelp::String line;
//   auto n = r.read_line(line);                      // Ok(2), line == "a\n"
//   (void)n;
//
// The templates hold the inner stream by value; the buffer logic is compiled
// into the library (detail::BufReaderBase, detail::BufWriterBase and
// LineWriterShim), which reaches the inner stream through its io::Read or
// io::Write interface.
//
// BufReader reads ahead in blocks of its capacity: a read into an empty
// buffer of at least the capacity goes straight to the inner reader. The
// buffer is allocated once and never grows.
//
// BufWriter collects writes shorter than its capacity; longer ones go
// straight to the inner writer, after the pending bytes. While a call into
// the inner writer runs, the writer is marked `panicked`; a panic that
// leaves it so means nothing is flushed when it is dropped, and into_parts
// hands the bytes back as WriterPanicked. Dropping a BufWriter flushes it
// and ignores the error: call flush() to see it.
//
// LineWriter is a BufWriter that passes every completed line to the inner
// writer at once and keeps only the text after the last newline.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::io {

// The capacity of a BufReader or BufWriter built without one.
inline constexpr std::size_t DEFAULT_BUF_SIZE = STREAM_BUFFER_SIZE;
// The capacity of a LineWriter built without one.
inline constexpr std::size_t DEFAULT_LINE_BUF_SIZE = 1024;

class BufRead;

// The lines of a BufRead, without their "\n" or "\r\n"; next() is None at
// end of stream, and an error once the stream fails (the stream's own error,
// or "stream did not contain valid UTF-8").
class KELP_API Lines {
 public:
  explicit Lines(BufRead& r) noexcept : r_(&r) {}
  Option<Result<String>> next();

 private:
  BufRead* r_;
};

// The pieces of a BufRead between occurrences of a delimiter byte, without
// it.
class KELP_API Split {
 public:
  Split(BufRead& r, std::uint8_t delim) noexcept : r_(&r), delim_(delim) {}
  Option<Result<Vec<std::uint8_t>>> next();

 private:
  BufRead* r_;
  std::uint8_t delim_;
};

// A reader with a buffer the caller can look into. fill_buf and consume are
// required; the line and delimiter readers are built on them.
class KELP_API BufRead : public Read {
 public:
  // The buffered bytes, reading more from the inner stream first when none
  // are left; empty only at end of stream.
  virtual Result<std::span<const std::uint8_t>> fill_buf() = 0;
  // Marks `n` buffered bytes as used (at most the buffered count).
  virtual void consume(std::size_t n) = 0;

  // Appends bytes to `buf` up to and including `delim` or end of stream;
  // the count appended. Interrupted reads are retried; on another error the
  // bytes appended before it stay. (Virtual so that a reader that owns its
  // buffer can take a line straight from it.)
  virtual Result<std::size_t> read_until(std::uint8_t delim, Vec<std::uint8_t>& buf);
  // Skips bytes up to and including `delim`; the count skipped.
  Result<std::size_t> skip_until(std::uint8_t delim);
  // Appends one line, its "\n" included, to `buf`; the count appended (0 at
  // end of stream). A line that is not UTF-8 leaves `buf` as it was and
  // gives "stream did not contain valid UTF-8".
  virtual Result<std::size_t> read_line(String& buf);
  // Whether fill_buf has any byte left.
  Result<bool> has_data_left();

  Lines lines() noexcept { return Lines(*this); }
  Split split(std::uint8_t delim) noexcept { return Split(*this, delim); }

 protected:
  BufRead() = default;
  BufRead(const BufRead&) = default;
  BufRead& operator=(const BufRead&) = default;
  ~BufRead() = default;
};

namespace bufreader {

// A heap array of fixed capacity: the bytes [pos, filled) are the buffered
// data, the first `initialized` bytes are known to be initialised.
//
// The buffer also remembers how far its data is known to be UTF-8: the
// bytes [pos, utf8_end) when utf8_end > pos, found by validate_utf8 once
// per fill so that lines taken from the buffer need no check of their own.
// A fill or discard forgets it, backshift moves it with the data, and a
// consume that stops inside a character forgets it.
class KELP_API Buffer {
 public:
  explicit Buffer(std::size_t capacity);
  Buffer(Buffer&& o) noexcept;
  Buffer& operator=(Buffer&& o) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  std::span<const std::uint8_t> buffer() const noexcept { return {buf_ + pos_, filled_ - pos_}; }
  std::size_t capacity() const noexcept { return capacity_; }
  std::size_t pos() const noexcept { return pos_; }
  std::size_t filled() const noexcept { return filled_; }
  std::size_t initialized() const noexcept { return initialized_; }

  void discard_buffer() noexcept { pos_ = filled_ = utf8_end_ = 0; }
  void consume(std::size_t n) noexcept {
    pos_ = pos_ + n < filled_ ? pos_ + n : filled_;
    if (pos_ < utf8_end_ && (buf_[pos_] & 0xC0) == 0x80) utf8_end_ = 0;
  }
  // How many buffered bytes from pos are known to be UTF-8 (0 when none
  // are known).
  std::size_t utf8_len() const noexcept { return utf8_end_ > pos_ ? utf8_end_ - pos_ : 0; }
  // Validates the buffered bytes and remembers the result; the length of
  // their longest UTF-8 prefix (a character cut at the end excluded).
  std::size_t validate_utf8() noexcept;
  // Moves [pos, filled) to the front.
  void backshift() noexcept;
  // One read_buf of `inner` into the whole array when nothing is buffered.
  // An error leaves the buffer empty.
  Result<std::span<const std::uint8_t>> fill_buf(Read& inner);

 private:
  std::uint8_t* buf_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::size_t initialized_ = 0;
  std::size_t utf8_end_ = 0;
};

}  // namespace bufreader

namespace detail {

// The buffer logic of BufReader<R>, over the inner reader's interface.
class KELP_API BufReaderBase : public BufRead {
 public:
  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override;
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<std::size_t> read_to_string(String& buf) override;
  Result<void> read_exact(std::span<std::uint8_t> buf) override;
  Result<void> read_buf(BorrowedCursor& cursor) override;
  Result<std::span<const std::uint8_t>> fill_buf() override;
  void consume(std::size_t n) override { buf_.consume(n); }
  // A line that is whole in the buffer is taken from it directly.
  Result<std::size_t> read_until(std::uint8_t delim, Vec<std::uint8_t>& buf) override;
  Result<std::size_t> read_line(String& buf) override;

  // The buffered bytes, without reading.
  std::span<const std::uint8_t> buffer() const noexcept { return buf_.buffer(); }
  std::size_t capacity() const noexcept { return buf_.capacity(); }
  // Drops the buffered bytes.
  void discard_buffer() noexcept { buf_.discard_buffer(); }
  const bufreader::Buffer& raw_buffer() const noexcept { return buf_; }
  bufreader::Buffer& raw_buffer_mut() noexcept { return buf_; }
  // The wrapped reader (reading from it skips the buffered bytes).
  Read& inner_reader() noexcept { return *inner_; }

 protected:
  explicit BufReaderBase(std::size_t capacity) : buf_(capacity) {}
  BufReaderBase(BufReaderBase&& o) noexcept : BufRead(o), buf_(std::move(o.buf_)) {}
  ~BufReaderBase() = default;

  Read* inner_ = nullptr;
  bufreader::Buffer buf_;
};

// The buffer logic of BufWriter<W> and LineWriter<W>.
class KELP_API BufWriterBase : public Write {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;

  // Writes the pending bytes out; the unwritten ones stay, at the front.
  Result<void> flush_buf();

  // The pending bytes.
  std::span<const std::uint8_t> buffer() const noexcept { return buf_.as_span(); }
  std::size_t capacity() const noexcept { return capacity_; }
  std::size_t spare_capacity() const noexcept { return capacity_ - buf_.len(); }
  bool panicked() const noexcept { return panicked_; }

  // Appends min(len, spare capacity) bytes of `buf`; the count appended.
  std::size_t write_to_buf(std::span<const std::uint8_t> buf) noexcept;
  // One read of `reader` straight into the spare capacity, retrying when
  // interrupted; the count appended (0 at the end of the stream).
  Result<std::size_t> read_into_spare(Read& reader);
  // The wrapped writer (writing to it puts the bytes before the pending
  // ones).
  Write& inner_writer() noexcept { return *inner_; }
  // One call of the inner writer's write, marked as in progress.
  Result<std::size_t> inner_write(std::span<const std::uint8_t> buf);
  Result<void> inner_write_all(std::span<const std::uint8_t> buf);
  Result<std::size_t> inner_write_vectored(std::span<const IoSlice> bufs);
  bool inner_is_write_vectored() const;

 protected:
  explicit BufWriterBase(std::size_t capacity);
  BufWriterBase(BufWriterBase&& o) noexcept
      : Write(o), buf_(std::move(o.buf_)), capacity_(o.capacity_), panicked_(o.panicked_) {}
  ~BufWriterBase() = default;

  // What the destructor of the template runs: flush_buf unless panicked,
  // ignoring its error.
  void flush_on_drop() KELP_MAY_PANIC;
  // Takes the pending bytes out (leaving none).
  Vec<std::uint8_t> take_buffer() noexcept;

  Result<std::size_t> write_cold(std::span<const std::uint8_t> buf);
  Result<void> write_all_cold(std::span<const std::uint8_t> buf);

  Write* inner_ = nullptr;
  Vec<std::uint8_t> buf_;
  std::size_t capacity_;
  bool panicked_ = false;
};

}  // namespace detail

// The bytes a BufWriter held when its inner writer panicked.
class KELP_API WriterPanicked {
 public:
  explicit WriterPanicked(Vec<std::uint8_t> buf, std::size_t capacity) noexcept
      : buf_(std::move(buf)), capacity_(capacity) {}
  Vec<std::uint8_t> into_inner() && noexcept { return std::move(buf_); }
  const Vec<std::uint8_t>& buffer() const noexcept { return buf_; }
  std::size_t capacity() const noexcept { return capacity_; }

 private:
  Vec<std::uint8_t> buf_;
  std::size_t capacity_;
};

// A writer whose into_inner failed to flush, with the error.
template <class W>
class IntoInnerError {
 public:
  IntoInnerError(W w, Error e) noexcept : w_(std::move(w)), e_(std::move(e)) {}
  const Error& error() const noexcept { return e_; }
  Error into_error() && noexcept { return std::move(e_); }
  W into_inner() && noexcept { return std::move(w_); }
  std::pair<Error, W> into_parts() && { return {std::move(e_), std::move(w_)}; }

 private:
  W w_;
  Error e_;
};

template <class R>
class BufReader final : public detail::BufReaderBase {
 public:
  explicit BufReader(R inner) : BufReader(DEFAULT_BUF_SIZE, std::move(inner)) {}
  BufReader(std::size_t capacity, R inner) : BufReaderBase(capacity), inner_value_(std::move(inner)) {
    this->inner_ = &inner_value_;
  }
  static BufReader with_capacity(std::size_t capacity, R inner) { return BufReader(capacity, std::move(inner)); }
  BufReader(BufReader&& o) noexcept : BufReaderBase(std::move(o)), inner_value_(std::move(o.inner_value_)) {
    this->inner_ = &inner_value_;
  }
  BufReader& operator=(BufReader&&) = delete;

  const R& get_ref() const noexcept { return inner_value_; }
  // Reading from the inner reader directly skips the buffered bytes.
  R& get_mut() noexcept { return inner_value_; }
  // The inner reader; the buffered bytes are lost.
  R into_inner() && noexcept { return std::move(inner_value_); }

 private:
  R inner_value_;
};

template <class W>
class BufWriter final : public detail::BufWriterBase {
 public:
  explicit BufWriter(W inner) : BufWriter(DEFAULT_BUF_SIZE, std::move(inner)) {}
  BufWriter(std::size_t capacity, W inner) : BufWriterBase(capacity), inner_value_(std::move(inner)) {
    this->inner_ = &inner_value_;
  }
  static BufWriter with_capacity(std::size_t capacity, W inner) { return BufWriter(capacity, std::move(inner)); }
  BufWriter(BufWriter&& o) noexcept : BufWriterBase(std::move(o)), inner_value_(std::move(o.inner_value_)) {
    this->inner_ = &inner_value_;
  }
  BufWriter& operator=(BufWriter&&) = delete;
  ~BufWriter() KELP_MAY_PANIC { this->flush_on_drop(); }

  const W& get_ref() const noexcept { return inner_value_; }
  // Writing to the inner writer directly puts the bytes before the pending
  // ones.
  W& get_mut() noexcept { return inner_value_; }

  // Flushes, then gives the inner writer back; a failed flush gives the
  // whole BufWriter back with the error.
  kelp::Result<W, IntoInnerError<BufWriter>> into_inner() && {
    Result<void> flushed = this->flush_buf();
    if (flushed.is_err()) return Err(IntoInnerError<BufWriter>(std::move(*this), std::move(flushed).error()));
    return std::move(*this).into_parts().first;
  }
  // The inner writer and the pending bytes, unwritten; WriterPanicked when
  // the inner writer panicked during a call.
  std::pair<W, kelp::Result<Vec<std::uint8_t>, WriterPanicked>> into_parts() && {
    Vec<std::uint8_t> buf = this->take_buffer();
    const bool was_panicked = this->panicked_;
    this->panicked_ = false;
    if (was_panicked)
      return {std::move(inner_value_), Err(WriterPanicked(std::move(buf), this->capacity_))};
    return {std::move(inner_value_), kelp::Result<Vec<std::uint8_t>, WriterPanicked>(std::move(buf))};
  }

 private:
  W inner_value_;
};

namespace detail {
// The line logic of LineWriter<W>: write, write_all and write_vectored go
// through LineWriterShim.
class KELP_API LineWriterBase : public BufWriterBase {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;

 protected:
  using BufWriterBase::BufWriterBase;
  ~LineWriterBase() = default;
};
}  // namespace detail

// The line-aware write logic over a BufWriter (what LineWriter runs).
class KELP_API LineWriterShim final : public Write {
 public:
  explicit LineWriterShim(detail::BufWriterBase& w) noexcept : w_(&w) {}
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;

 private:
  // A completed line waits when the last pending byte is a newline.
  Result<void> flush_if_completed_line();
  detail::BufWriterBase* w_;
};

template <class W>
class LineWriter final : public detail::LineWriterBase {
 public:
  explicit LineWriter(W inner) : LineWriter(DEFAULT_LINE_BUF_SIZE, std::move(inner)) {}
  LineWriter(std::size_t capacity, W inner) : LineWriterBase(capacity), inner_value_(std::move(inner)) {
    this->inner_ = &inner_value_;
  }
  static LineWriter with_capacity(std::size_t capacity, W inner) { return LineWriter(capacity, std::move(inner)); }
  LineWriter(LineWriter&& o) noexcept : LineWriterBase(std::move(o)), inner_value_(std::move(o.inner_value_)) {
    this->inner_ = &inner_value_;
  }
  LineWriter& operator=(LineWriter&&) = delete;
  ~LineWriter() KELP_MAY_PANIC { this->flush_on_drop(); }

  const W& get_ref() const noexcept { return inner_value_; }
  W& get_mut() noexcept { return inner_value_; }
  // Flushes, then gives the inner writer back, or the error.
  Result<W> into_inner() && {
    KELP_TRY_VOID(this->flush_buf());
    (void)this->take_buffer();
    return std::move(inner_value_);
  }

 private:
  W inner_value_;
};

namespace detail {
KELP_API fmt::Result display_writer_panicked(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_writer_panicked(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::io

namespace kelp::fmt {
// "BufWriter inner writer panicked, what data remains unwritten is not known"
template <> struct Display<io::WriterPanicked> { static constexpr RenderFn erased = &io::detail::display_writer_panicked; };
// WriterPanicked { buffer: 3/1024 }
template <> struct Debug<io::WriterPanicked> { static constexpr RenderFn erased = &io::detail::debug_writer_panicked; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
