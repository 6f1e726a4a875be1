// kelp::str::Utf8Chunks: arbitrary bytes split into valid text and the
// invalid sequences between it; the basis of every lossy conversion.
//
//   #include <string>
//   const std::uint8_t bytes[] = {'a', 0xFF, 'b'};
//   std::string out;
//   for (kelp::str::Utf8Chunk c : kelp::str::Utf8Chunks(bytes)) {
//     out.append(c.valid());
//     if (!c.invalid().empty()) out.append("\uFFFD");
//   }
//
// Each item is a valid run (possibly empty) followed by one invalid sequence,
// which is empty only for the last item when the input ends validly. Each
// invalid part is one maximal subpart of an ill-formed sequence in the
// Unicode standard's sense, so writing one U+FFFD per invalid part follows
// the standard's recommended practice.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <kelp/detail/default_sentinel.hpp>
#include <span>
#include <string_view>

#include <kelp/config.hpp>
#include <kelp/detail/next_iterator.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>

namespace kelp::str {

class Utf8Chunk {
 public:
  constexpr Utf8Chunk(Str valid, std::span<const std::uint8_t> invalid) noexcept
      : valid_(valid), invalid_(invalid) {}

  // The valid text before the invalid bytes.
  constexpr Str valid() const noexcept { return valid_; }
  // The invalid sequence that follows; empty at a valid end.
  constexpr std::span<const std::uint8_t> invalid() const noexcept { return invalid_; }

 private:
  Str valid_;
  std::span<const std::uint8_t> invalid_;
};

class Utf8Chunks {
 public:
  constexpr explicit Utf8Chunks(std::span<const std::uint8_t> bytes) noexcept : source_(bytes) {}
  explicit Utf8Chunks(std::string_view bytes) noexcept
      : source_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}

  // The next (valid, invalid) pair, or None when the input is used up.
  KELP_API Option<Utf8Chunk> next() noexcept;

  // What is left to split.
  constexpr std::span<const std::uint8_t> remaining() const noexcept { return source_; }

  using Iterator = kelp::detail::NextIterator<Utf8Chunks, Utf8Chunk>;

  // Single pass: iterating consumes the chunks.
  Iterator begin() noexcept { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  std::span<const std::uint8_t> source_;
};

}  // namespace kelp::str

#include <kelp/detail/epilogue.hpp>
