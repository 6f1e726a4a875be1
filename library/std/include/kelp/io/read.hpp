// kelp::io::Read: the reading interface of every byte stream.
//
//   class Zeros final : public kelp::io::Read {
//    public:
//     kelp::io::Result<std::size_t> read(std::span<std::uint8_t> buf) override {
//       std::fill(buf.begin(), buf.end(), 0);
//       return buf.size();
//     }
//   };
//
//   kelp::Vec<std::uint8_t> all;
//   KELP_TRY(std::size_t n, reader.read_to_end(all));
//   std::uint8_t header[16];
//   KELP_TRY_VOID(reader.read_exact(header));
//
// One operation is required, `read`, which returns the number of bytes read
// (0 at end of stream or for an empty buffer). The others have defaults
// built on it, and streams override them where they can do better. Every
// loop in the defaults retries an interrupted read (kind Interrupted, in any
// representation) and no other error.
//
// Operations, in this order: read, read_vectored, is_read_vectored,
// read_to_end, read_to_string, read_exact, read_buf, read_buf_exact.
// A stream is never destroyed through this interface (its destructor is
// protected, as fmt::Write's); make concrete streams `final`.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/cursor.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/option/option.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::io {

// The default buffer size: the first read limit of read_to_end, the step of
// its size-hint rounding, the buffer of the buffered streams.
inline constexpr std::size_t STREAM_BUFFER_SIZE = 8192;
// Reads that only test for end of stream use a stack array of this size.
inline constexpr std::size_t PROBE_SIZE = 32;

class KELP_API Read {
 public:
  // Reads into `buf`; the count read, 0 at end of stream.
  virtual Result<std::size_t> read(std::span<std::uint8_t> buf) = 0;

  // Reads into the buffers in order. Default: `read` into the first
  // non-empty one.
  virtual Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs);
  // Whether read_vectored does better than the default. Default: false.
  virtual bool is_read_vectored() const;

  // Appends everything up to end of stream to `buf`; the count appended.
  // On an error the bytes read before it stay in `buf`. Default:
  // default_read_to_end without a size hint.
  virtual Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf);
  // The same for text: the appended bytes must be valid UTF-8, else they are
  // dropped and the result is the InvalidData error "stream did not contain
  // valid UTF-8" (or the read's own error).
  virtual Result<std::size_t> read_to_string(String& buf);

  // Fills `buf` completely; end of stream first gives the UnexpectedEof
  // error "failed to fill whole buffer", with the bytes read so far at the
  // front of `buf`.
  virtual Result<void> read_exact(std::span<std::uint8_t> buf);

  // Appends to the cursor's buffer. Default: initialise the unfilled part,
  // then `read` into it.
  virtual Result<void> read_buf(BorrowedCursor& cursor);
  // Fills the cursor's buffer to its capacity, as read_exact does.
  virtual Result<void> read_buf_exact(BorrowedCursor& cursor);

 protected:
  // Not destroyed through the interface (as with fmt::Write): the concrete
  // stream's destructor may be what it needs to be, a panicking one included.
  Read() = default;
  Read(const Read&) = default;
  Read& operator=(const Read&) = default;
  ~Read() = default;
};

// The adaptive read-to-end loop. With a size hint h each read asks for at
// most h + 1024 rounded up to a multiple of 8192 (8192 when that
// overflows); without one the first read asks for at most 8192 and later
// ones for whatever spare capacity the doubling growth leaves. A 32-byte
// probe read catches end of stream before the buffer grows. A failed growth
// is the OutOfMemory error, with the data read so far kept.
KELP_API Result<std::size_t> default_read_to_end(Read& reader, Vec<std::uint8_t>& buf,
                                                Option<std::size_t> size_hint);
// read-to-end into the string's bytes, then UTF-8 validation of the
// appended part only.
KELP_API Result<std::size_t> default_read_to_string(Read& reader, String& buf, Option<std::size_t> size_hint);
// The loop of read_exact over `reader.read`.
KELP_API Result<void> default_read_exact(Read& reader, std::span<std::uint8_t> buf);
// The loop of read_buf_exact over `reader.read_buf`.
KELP_API Result<void> default_read_buf_exact(Read& reader, BorrowedCursor& cursor);
// `read` into the first non-empty buffer.
KELP_API Result<std::size_t> default_read_vectored(Read& reader, std::span<IoSliceMut> bufs);

// The static errors the loops report.
KELP_API Error read_exact_eof() noexcept;      // UnexpectedEof, "failed to fill whole buffer"
KELP_API Error invalid_utf8_error() noexcept;  // InvalidData, "stream did not contain valid UTF-8"

// A cursor over a byte slice as a reader: reads copy from the position and
// advance it; at the end they give 0.
class KELP_API CursorReader final : public Read {
 public:
  explicit CursorReader(Cursor<std::span<const std::uint8_t>>& cursor) noexcept : cursor_(&cursor) {}

  Result<std::size_t> read(std::span<std::uint8_t> buf) override { return cursor_->read_some(buf); }
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<std::size_t> read_to_string(String& buf) override;
  // Too few bytes left: they are all copied, the position goes to the end
  // and the result is "failed to fill whole buffer".
  Result<void> read_exact(std::span<std::uint8_t> buf) override;
  Result<void> read_buf(BorrowedCursor& cursor) override;

  Cursor<std::span<const std::uint8_t>>& cursor() noexcept { return *cursor_; }

 private:
  Cursor<std::span<const std::uint8_t>>* cursor_;
};

namespace detail {
// A stream claimed more bytes than the buffer it was given. Where the loop
// would keep the first `count` bytes, that is the end of the range kept
// ("range end index ..."); where it would go on after them, the start of
// the range left ("range start index ...").
[[noreturn]] KELP_API void read_count_out_of_range(std::size_t count, std::size_t len,
                                                  const panic::Location& loc = panic::Location::caller());
[[noreturn]] KELP_API void count_past_slice_start(std::size_t count, std::size_t len,
                                                 const panic::Location& loc = panic::Location::caller());
}  // namespace detail

}  // namespace kelp::io

#include <kelp/detail/epilogue.hpp>
