// kelp::io::IoSlice and kelp::io::IoSliceMut: scatter/gather buffers.
//
//   #include <kelp/io/read.hpp>
//   kelp::io::Result<std::size_t> read_parts(kelp::io::Read& reader) {
//     std::uint8_t head[4], body[64];
//     kelp::io::IoSliceMut bufs[] = {kelp::io::IoSliceMut(head), kelp::io::IoSliceMut(body)};
//     return reader.read_vectored(bufs);
//   }
// (example: not a function body)
//
// Each is exactly a platform `iovec` (a pointer, then a length), so an array
// of them goes to readv/writev unchanged. Advancing consumes bytes from the
// front in place; going past the end panics.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::io {

namespace detail {
// "advancing IoSlice beyond its length".
[[noreturn]] KELP_API void advance_slice_failed(const panic::Location& loc);
// "advancing io slices beyond their length".
[[noreturn]] KELP_API void advance_slices_failed(const panic::Location& loc);
// A debug list of the bytes, each as an unsigned 8-bit number.
KELP_API fmt::Result debug_byte_list(const std::uint8_t* bytes, std::size_t len, fmt::Formatter& f);
}  // namespace detail

// A read-only buffer for vectored writes.
class IoSlice {
 public:
  constexpr IoSlice() noexcept : base_(nullptr), len_(0) {}
  constexpr explicit IoSlice(std::span<const std::uint8_t> bytes) noexcept : base_(bytes.data()), len_(bytes.size()) {}

  constexpr const std::uint8_t* data() const noexcept { return base_; }
  constexpr std::size_t len() const noexcept { return len_; }
  constexpr std::size_t size() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr std::span<const std::uint8_t> as_span() const noexcept { return {base_, len_}; }
  constexpr operator std::span<const std::uint8_t>() const noexcept { return as_span(); }

  // Drops the first `n` bytes; more than the length panics with
  // "advancing IoSlice beyond its length".
  constexpr void advance(std::size_t n, const panic::Location& loc = panic::Location::caller()) {
    if (len_ < n) [[unlikely]]
      detail::advance_slice_failed(loc);
    base_ += n;
    len_ -= n;
  }

  // Consumes `n` bytes from the front of the array: whole slices are dropped
  // from `bufs` (empty ones included) and the first remaining one is
  // advanced by the rest. Going past the total length panics with
  // "advancing io slices beyond their length".
  static constexpr void advance_slices(std::span<IoSlice>& bufs, std::size_t n,
                                       const panic::Location& loc = panic::Location::caller());

 private:
  const std::uint8_t* base_;
  std::size_t len_;
};

// A writable buffer for vectored reads.
class IoSliceMut {
 public:
  constexpr IoSliceMut() noexcept : base_(nullptr), len_(0) {}
  constexpr explicit IoSliceMut(std::span<std::uint8_t> bytes) noexcept : base_(bytes.data()), len_(bytes.size()) {}

  constexpr std::uint8_t* data() const noexcept { return base_; }
  constexpr std::size_t len() const noexcept { return len_; }
  constexpr std::size_t size() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr std::span<const std::uint8_t> as_span() const noexcept { return {base_, len_}; }
  constexpr std::span<std::uint8_t> as_mut_span() noexcept { return {base_, len_}; }
  // The underlying bytes, with the full (current) length.
  constexpr std::span<std::uint8_t> into_slice() && noexcept { return {base_, len_}; }

  constexpr void advance(std::size_t n, const panic::Location& loc = panic::Location::caller()) {
    if (len_ < n) [[unlikely]]
      detail::advance_slice_failed(loc);
    base_ += n;
    len_ -= n;
  }
  static constexpr void advance_slices(std::span<IoSliceMut>& bufs, std::size_t n,
                                       const panic::Location& loc = panic::Location::caller());

 private:
  std::uint8_t* base_;
  std::size_t len_;
};

static_assert(sizeof(IoSlice) == 2 * sizeof(void*) && alignof(IoSlice) == alignof(void*));
static_assert(sizeof(IoSliceMut) == 2 * sizeof(void*) && alignof(IoSliceMut) == alignof(void*));

namespace detail {
template <class S>
constexpr void advance_slices(std::span<S>& bufs, std::size_t n, const panic::Location& loc) {
  std::size_t remove = 0;
  while (remove < bufs.size() && n >= bufs[remove].len()) {
    n -= bufs[remove].len();
    ++remove;
  }
  bufs = bufs.subspan(remove);
  if (bufs.empty()) {
    if (n != 0) [[unlikely]]
      advance_slices_failed(loc);
    return;
  }
  bufs[0].advance(n, loc);
}
}  // namespace detail

constexpr void IoSlice::advance_slices(std::span<IoSlice>& bufs, std::size_t n, const panic::Location& loc) {
  detail::advance_slices(bufs, n, loc);
}
constexpr void IoSliceMut::advance_slices(std::span<IoSliceMut>& bufs, std::size_t n, const panic::Location& loc) {
  detail::advance_slices(bufs, n, loc);
}

}  // namespace kelp::io

namespace kelp::fmt {
template <> struct Debug<io::IoSlice> {
  static Result fmt(const io::IoSlice& s, Formatter& f) { return io::detail::debug_byte_list(s.data(), s.len(), f); }
};
template <> struct Debug<io::IoSliceMut> {
  static Result fmt(const io::IoSliceMut& s, Formatter& f) { return io::detail::debug_byte_list(s.data(), s.len(), f); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
