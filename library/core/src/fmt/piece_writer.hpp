// Gathers the small pieces of one rendering (quotes, escapes, fill, short
// runs of text) into few writes of the sink: an unbuffered sink (a file, a
// pipe) would otherwise see one system call per escaped or fill character.
// A piece too large to gather goes straight through after what was
// gathered, so order is kept. Pieces are whole UTF-8 sequences, so every
// write is valid text.
#pragma once

#include <cstddef>
#include <cstring>

#include <kelp/char_/escape.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/str/str.hpp>

namespace kelp::fmt::detail {

class PieceWriter {
 public:
  static constexpr std::size_t CAPACITY = 256;

  explicit PieceWriter(Write& sink) noexcept : sink_(sink) {}
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  Result write(const char* p, std::size_t n) {
    if (n > CAPACITY - used_) {
      KELP_FMT_TRY(flush());
      if (n > CAPACITY) return sink_.write_str(Str::from_utf8_unchecked(p, n));
    }
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
    return Result::ok();
  }
  Result write(Str s) { return write(s.data(), s.len()); }

  // `count` copies of `c` (a scalar value).
  Result fill(char32_t c, std::size_t count) {
    char unit[4];
    const std::size_t n = encode_utf8(c, unit);
    while (count > 0) {
      if (CAPACITY - used_ < n) KELP_FMT_TRY(flush());
      std::size_t k = (CAPACITY - used_) / n;
      if (k > count) k = count;
      for (std::size_t i = 0; i < k; ++i, used_ += n) std::memcpy(buf_ + used_, unit, n);
      count -= k;
    }
    return Result::ok();
  }

  // Writes what was gathered; call it before anything else writes to the
  // sink, and at the end.
  Result flush() {
    if (used_ == 0) return Result::ok();
    const std::size_t n = used_;
    used_ = 0;
    return sink_.write_str(Str::from_utf8_unchecked(buf_, n));
  }

 private:
  Write& sink_;
  std::size_t used_ = 0;
  char buf_[CAPACITY];
};

}  // namespace kelp::fmt::detail

namespace kelp::str::detail {
// write_escaped_debug into a PieceWriter, so that the quotes around the text
// join the same writes.
fmt::Result write_escaped_debug_pieces(fmt::detail::PieceWriter& out, Str text, char_::EscapeDebugExtArgs args);
}  // namespace kelp::str::detail
