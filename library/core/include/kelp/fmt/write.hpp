// kelp::fmt::Write: the sink interface every formatted byte goes through.
//
//   class Counter final : public kelp::fmt::Write {
//    public:
//     kelp::fmt::Result write_str(kelp::Str s) override { n += s.len(); return {}; }
//     std::size_t n = 0;
//   };
//
// Three operations in this order: write_str (required), write_char (default:
// encode as UTF-8 and call write_str), write_fmt (default: fmt::write with
// this sink). A failure stops the formatting at once.
//
// A sink whose text is one contiguous block it appends to (a String, a fixed
// buffer) may also expose that block with `expose_room`: the interpreter and
// the renderers then copy literal pieces, digits and padded text straight
// into the free bytes after its text, and call write_str only for what does
// not fit. A sink that exposes nothing sees every piece through write_str.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::fmt {

// Where a contiguous sink keeps its block: the three words are read at each
// use, never cached, so the sink may move or grow the block at any time
// (in write_str, say). The free room is [*len, *capacity) of *data; whoever
// copies bytes there adds their count to *len.
struct SpareRoom {
  std::uint8_t* const* data;
  const std::size_t* capacity;
  std::size_t* len;
};

class KELP_API Write {
 public:
  virtual Result write_str(Str text) = 0;
  virtual Result write_char(char32_t c);
  virtual Result write_fmt(Arguments args);

  // The block this sink exposes, or null.
  const SpareRoom* spare_room() const noexcept { return room_; }

 protected:
  Write() = default;
  // A copy exposes nothing: the room of the original names its members.
  Write(const Write&) noexcept {}
  Write& operator=(const Write&) noexcept { return *this; }
  ~Write() = default;

  // Exposes `room` (which must outlive this sink, or be replaced first);
  // null exposes nothing.
  void expose_room(const SpareRoom* room) noexcept { room_ = room; }

 private:
  const SpareRoom* room_ = nullptr;
};

// Interprets `args` into `sink`. Stops at the first failure of the sink or of
// a rendering function; what was written before stays written.
KELP_API Result write(Write& sink, Arguments args);

namespace detail {
using str::detail::scalar_or_replacement;

// Copies n bytes with fixed-size moves for n up to 16 (two overlapping
// loads and stores), memcpy above. Up to 16 bytes every byte is loaded
// before any is stored, so the ranges may overlap as with memmove. Inlined where the source is a small
// array, GCC warns about the branches for larger n that cannot run there.
#if !KELP_CLANG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
KELP_ALWAYS_INLINE void copy_short(std::uint8_t* to, const char* from, std::size_t n) noexcept {
  if (n >= 8) {
    if (n > 16) {
      __builtin_memcpy(to, from, n);
      return;
    }
    std::uint64_t a, b;
    __builtin_memcpy(&a, from, 8);
    __builtin_memcpy(&b, from + n - 8, 8);
    __builtin_memcpy(to, &a, 8);
    __builtin_memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    __builtin_memcpy(&a, from, 4);
    __builtin_memcpy(&b, from + n - 4, 4);
    __builtin_memcpy(to, &a, 4);
    __builtin_memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = from[0], b = from[n / 2], c = from[n - 1];
    to[0] = static_cast<std::uint8_t>(a);
    to[n / 2] = static_cast<std::uint8_t>(b);
    to[n - 1] = static_cast<std::uint8_t>(c);
  }
}
#if !KELP_CLANG
#pragma GCC diagnostic pop
#endif

// Where n bytes can be put in the sink's exposed room, or null when it
// exposes none or they do not fit. Follow with commit_room(sink, n).
KELP_ALWAYS_INLINE std::uint8_t* room_for(const Write& sink, std::size_t n) noexcept {
  const SpareRoom* r = sink.spare_room();
  if (r == nullptr) return nullptr;
  const std::size_t len = *r->len;
  if (*r->capacity - len < n) return nullptr;
  return *r->data + len;
}
KELP_ALWAYS_INLINE void commit_room(const Write& sink, std::size_t n) noexcept { *sink.spare_room()->len += n; }

// write_str, through the exposed room when the text fits there.
KELP_ALWAYS_INLINE Result put_str(Write& sink, Str text) {
  if (std::uint8_t* at = room_for(sink, text.len())) {
    copy_short(at, text.data(), text.len());
    commit_room(sink, text.len());
    return Result::ok();
  }
  return sink.write_str(text);
}
}  // namespace detail

// The UTF-8 form of `c` into `buf` (four bytes); returns its length. A value
// that is no scalar value is written as U+FFFD, so the bytes are always
// valid UTF-8.
constexpr std::size_t encode_utf8(char32_t c, char* buf) noexcept {
  auto v = static_cast<std::uint32_t>(c);
  if (v >= 0xD800) v = static_cast<std::uint32_t>(detail::scalar_or_replacement(c));
  return str::detail::utf8_encode_code_point(v, buf);
}

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
