// kelp::io::Seek: a stream with a movable position, and kelp::io::SeekFrom,
// the three ways of naming a target position.
//
//   kelp::io::Result<std::uint64_t> length_of(kelp::io::Seek& file) {
//     KELP_TRY(std::uint64_t end, file.seek(kelp::io::SeekFrom::End(0)));
//     KELP_TRY_VOID(file.rewind());
//     return end;
//   }
// (example: not a function body)
//
// SeekFrom::Start takes an unsigned offset from the beginning; End and
// Current take a signed offset from the end or from the current position.
// Seeking before the beginning is an error; seeking past the end is not.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error.hpp>

namespace kelp::io {

class SeekFrom {
 public:
  enum class Origin : std::uint8_t { Start, End, Current };

  static constexpr SeekFrom Start(std::uint64_t offset) noexcept {
    return SeekFrom(Origin::Start, static_cast<std::int64_t>(offset));
  }
  static constexpr SeekFrom End(std::int64_t offset) noexcept { return SeekFrom(Origin::End, offset); }
  static constexpr SeekFrom Current(std::int64_t offset) noexcept { return SeekFrom(Origin::Current, offset); }

  constexpr Origin origin() const noexcept { return origin_; }
  // The offset of a Start target.
  constexpr std::uint64_t start_offset() const noexcept { return static_cast<std::uint64_t>(offset_); }
  // The offset of an End or Current target.
  constexpr std::int64_t offset() const noexcept { return offset_; }

  friend constexpr bool operator==(SeekFrom, SeekFrom) noexcept = default;

 private:
  constexpr SeekFrom(Origin origin, std::int64_t offset) noexcept : offset_(offset), origin_(origin) {}

  std::int64_t offset_;
  Origin origin_;
};

class KELP_API Seek {
 public:
  // Moves to `pos`; returns the new position from the start.
  virtual Result<std::uint64_t> seek(SeekFrom pos) = 0;
  // seek(Start(0)).
  virtual Result<void> rewind();
  // The length of the stream. The default seeks to the end and back, so
  // the position is unchanged on success.
  virtual Result<std::uint64_t> stream_len();
  // seek(Current(0)).
  virtual Result<std::uint64_t> stream_position();
  // seek(Current(offset)) without the new position.
  virtual Result<void> seek_relative(std::int64_t offset);

 protected:
  // Not destroyed through the interface, as with io::Read and io::Write.
  Seek() = default;
  Seek(const Seek&) = default;
  Seek& operator=(const Seek&) = default;
  ~Seek() = default;
};

namespace detail {
KELP_API fmt::Result debug_seek_from(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::io

namespace kelp::fmt {
// `Start(5)`, `End(-1)`, `Current(0)`.
template <> struct Debug<io::SeekFrom> { static constexpr RenderFn erased = &io::detail::debug_seek_from; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
