// kelp::sys::os_str::bytes: the storage behind OsStr and OsString on this
// platform, where an OS string is any sequence of bytes.
//
//   kelp::sys::os_str::bytes::Slice s("a\xFF" "b", 3);   // any bytes, borrowed
//
//   Slice  a borrowed (pointer, length) view;
//   Buf    an owned, growable byte buffer on the buffer engine.
//
// Also the boundary rule that every split and truncation of an OS string
// obeys: index i of bytes b is a boundary when i is 0 or b.size(), or
// i < b.size() and b[i - 1] or b[i] is ASCII, or a complete well-formed UTF-8
// sequence starts at i, or one of 2 to 4 bytes ends at i. Splitting between
// two invalid bytes is therefore refused.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <kelp/config.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>

namespace kelp::sys::os_str::bytes {

// True when `index` is a boundary of `bytes` by the rule above.
KELP_API bool is_boundary_slow(std::span<const std::uint8_t> bytes, std::size_t index) noexcept;

inline bool is_boundary(std::span<const std::uint8_t> bytes, std::size_t index) noexcept {
  if (index == 0 || index == bytes.size()) return true;
  if (index < bytes.size() && (bytes[index] < 0x80 || bytes[index - 1] < 0x80)) return true;
  return is_boundary_slow(bytes, index);
}

// "byte index {} is not an OsStr boundary", at `loc`.
[[noreturn]] KELP_API void boundary_fail(std::size_t index, const panic::Location& loc);

inline void check_boundary(std::span<const std::uint8_t> bytes, std::size_t index,
                           const panic::Location& loc = panic::Location::caller()) {
  if (!is_boundary(bytes, index)) [[unlikely]]
    boundary_fail(index, loc);
}

// A borrowed byte string. Never holds a null pointer: the empty slice points
// at a static empty string, so its bytes can always go to memcpy.
class Slice {
 public:
  constexpr Slice() noexcept : ptr_(""), len_(0) {}
  constexpr Slice(const char* ptr, std::size_t len) noexcept : ptr_(ptr), len_(len) {}

  constexpr const char* data() const noexcept { return ptr_; }
  constexpr std::size_t len() const noexcept { return len_; }
  std::span<const std::uint8_t> as_bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(ptr_), len_};
  }
  constexpr std::string_view as_string_view() const noexcept { return {ptr_, len_}; }

 private:
  const char* ptr_;
  std::size_t len_;
};

// An owned byte buffer. Appending copes with source bytes that lie in the
// buffer itself (a view of this buffer taken before it grows or shrinks).
class KELP_API Buf {
 public:
  Buf() noexcept : buf_(1), len_(0) {}
  // A copy with capacity exactly the length.
  Buf(const Buf& other) : Buf() {
    reserve_exact(other.len_);
    extend(other.data(), other.len_);
  }
  Buf(Buf&& other) noexcept : buf_(other.buf_), len_(other.len_) { other.forget(); }
  Buf& operator=(const Buf& other) {
    if (this != &other) {
      len_ = 0;
      extend(other.data(), other.len_);
    }
    return *this;
  }
  Buf& operator=(Buf&& other) noexcept {
    if (this != &other) {
      buf_.deallocate(1, 1);
      buf_ = other.buf_;
      len_ = other.len_;
      other.forget();
    }
    return *this;
  }
  ~Buf() { buf_.deallocate(1, 1); }

  // Takes over an engine buffer holding `len` bytes.
  static Buf from_raw_parts(raw_vec::RawVecInner buf, std::size_t len) noexcept {
    Buf b;
    b.buf_ = buf;
    b.len_ = len;
    return b;
  }
  // Gives up the engine buffer; the Buf is left empty.
  raw_vec::RawVecInner into_raw_parts(std::size_t& len) noexcept {
    raw_vec::RawVecInner b = buf_;
    len = len_;
    forget();
    return b;
  }

  const char* data() const noexcept { return reinterpret_cast<const char*>(buf_.ptr()); }
  std::uint8_t* data_mut() noexcept { return buf_.ptr(); }
  std::size_t len() const noexcept { return len_; }
  std::size_t capacity() const noexcept { return buf_.capacity(1); }
  Slice as_slice() const noexcept { return Slice(data(), len_); }

  void reserve(std::size_t additional) { buf_.reserve(len_, additional, 1, 1); }
  void reserve_exact(std::size_t additional) { buf_.reserve_exact(len_, additional, 1, 1); }
  // Gives back the room past the length; an empty buffer frees its block.
  void shrink_to_fit();

  // Appends `n` bytes from `p`, which may point into this buffer.
  void extend(const char* p, std::size_t n) {
    if (n > capacity() - len_) [[unlikely]] {
      extend_growing(p, n);
      return;
    }
    if (n != 0) std::memmove(buf_.ptr() + len_, p, n);
    len_ += n;
  }
  void push_byte(std::uint8_t b) {
    if (len_ == capacity()) [[unlikely]]
      buf_.grow_one(1, 1);
    buf_.ptr()[len_++] = b;
  }
  // Keeps the first `n` bytes (n <= len(); the caller checks boundaries).
  void truncate(std::size_t n) noexcept {
    if (n < len_) len_ = n;
  }
  void clear() noexcept { len_ = 0; }

 private:
  void extend_growing(const char* p, std::size_t n);
  void forget() noexcept {
    buf_ = raw_vec::RawVecInner(1);
    len_ = 0;
  }

  raw_vec::RawVecInner buf_;
  std::size_t len_;
};

static_assert(sizeof(Slice) == 2 * sizeof(void*));
static_assert(sizeof(Buf) == 3 * sizeof(void*));

}  // namespace kelp::sys::os_str::bytes

#include <kelp/detail/epilogue.hpp>
