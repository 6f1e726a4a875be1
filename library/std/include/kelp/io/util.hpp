// The trivial streams: an endless reader of one byte, an empty reader and a
// writer that discards everything.
//
//   kelp::io::Repeat r = kelp::io::repeat(0xAB);   // every read fills the buffer with 0xAB
//   kelp::io::Empty e = kelp::io::empty();         // reads give 0, writes take everything
//   kelp::io::Sink s = kelp::io::sink();           // writes take everything
//
// Reading an endless stream to its end cannot succeed: Repeat's read_to_end
// and read_to_string fail at once with the OutOfMemory error instead of
// filling memory until the allocator gives up.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>

namespace kelp::io {

class KELP_API Repeat final : public Read {
 public:
  explicit Repeat(std::uint8_t byte) noexcept : byte_(byte) {}

  Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    if (!buf.empty()) std::memset(buf.data(), byte_, buf.size());
    return buf.size();
  }
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<std::size_t> read_to_string(String& buf) override;
  Result<void> read_exact(std::span<std::uint8_t> buf) override {
    if (!buf.empty()) std::memset(buf.data(), byte_, buf.size());
    return {};
  }
  Result<void> read_buf(BorrowedCursor& cursor) override;
  Result<void> read_buf_exact(BorrowedCursor& cursor) override { return read_buf(cursor); }

  std::uint8_t byte() const noexcept { return byte_; }

 private:
  std::uint8_t byte_;
};

class KELP_API Empty final : public Read, public Write {
 public:
  Result<std::size_t> read(std::span<std::uint8_t>) override { return std::size_t{0}; }
  Result<void> read_buf(BorrowedCursor&) override { return {}; }
  Result<std::size_t> read_to_end(Vec<std::uint8_t>&) override { return std::size_t{0}; }
  Result<std::size_t> read_to_string(String&) override { return std::size_t{0}; }

  Result<std::size_t> write(std::span<const std::uint8_t> buf) override { return buf.size(); }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  Result<void> write_all(std::span<const std::uint8_t>) override { return {}; }
};

class KELP_API Sink final : public Write {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override { return buf.size(); }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  Result<void> write_all(std::span<const std::uint8_t>) override { return {}; }
};

inline Repeat repeat(std::uint8_t byte) noexcept { return Repeat(byte); }
inline Empty empty() noexcept { return Empty(); }
inline Sink sink() noexcept { return Sink(); }

namespace detail {
KELP_API fmt::Result debug_repeat(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_empty(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_sink(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::io

namespace kelp::fmt {
// Repeat { .. }
template <> struct Debug<io::Repeat> { static constexpr RenderFn erased = &io::detail::debug_repeat; };
// Empty
template <> struct Debug<io::Empty> { static constexpr RenderFn erased = &io::detail::debug_empty; };
// Sink
template <> struct Debug<io::Sink> { static constexpr RenderFn erased = &io::detail::debug_sink; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
