// kelp::io::BorrowedBuf and kelp::io::BorrowedCursor: a fixed buffer that is
// partly filled and partly initialised, and the cursor readers append with.
//
//   #include <kelp/io/read.hpp>
//   kelp::io::Result<void> fill(kelp::io::Read& reader) {
//     std::uint8_t storage[256];
//     kelp::io::BorrowedBuf buf(storage);          // all 256 bytes initialised
//     kelp::io::BorrowedCursor cursor = buf.unfilled();
//     KELP_TRY_VOID(reader.read_buf(cursor));
//     std::span<const std::uint8_t> got = buf.filled();
//     return {};
//   }
// (example: not a function body)
//
// filled <= init <= capacity always holds. A reader writes into the unfilled
// part (which may be uninitialised memory) and then advances the cursor by
// the count; that raises `init` to at least `filled`.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/panic/location.hpp>

namespace kelp::io {

class BorrowedCursor;

namespace detail {
// The cursor was advanced or appended to past its capacity.
[[noreturn]] KELP_API void cursor_overflow(std::size_t n, std::size_t capacity, const panic::Location& loc);
}  // namespace detail

class BorrowedBuf {
 public:
  // Over bytes that are all initialised: init = capacity, filled = 0.
  constexpr BorrowedBuf(std::span<std::uint8_t> bytes) noexcept
      : buf_(bytes.data()), capacity_(bytes.size()), filled_(0), init_(bytes.size()) {}
  // Over `capacity` bytes of possibly uninitialised memory: init = 0.
  static constexpr BorrowedBuf from_uninit(std::uint8_t* memory, std::size_t capacity) noexcept {
    return BorrowedBuf(memory, capacity, 0);
  }

  BorrowedBuf(const BorrowedBuf&) = delete;
  BorrowedBuf& operator=(const BorrowedBuf&) = delete;
  constexpr BorrowedBuf(BorrowedBuf&&) noexcept = default;

  constexpr std::size_t capacity() const noexcept { return capacity_; }
  // The number of filled bytes.
  constexpr std::size_t len() const noexcept { return filled_; }
  // The number of initialised bytes (filled ones included).
  constexpr std::size_t init_len() const noexcept { return init_; }

  constexpr std::span<const std::uint8_t> filled() const noexcept { return {buf_, filled_}; }
  constexpr std::span<std::uint8_t> filled_mut() noexcept { return {buf_, filled_}; }

  // A cursor that appends at the end of the filled part.
  constexpr BorrowedCursor unfilled() noexcept;

  // Forgets the filled bytes; they stay initialised.
  constexpr BorrowedBuf& clear() noexcept {
    filled_ = 0;
    return *this;
  }
  // The caller promises the first `n` bytes are initialised; `init` never
  // goes down.
  constexpr BorrowedBuf& set_init(std::size_t n) noexcept {
    if (n > init_) init_ = n <= capacity_ ? n : capacity_;
    return *this;
  }

 private:
  friend class BorrowedCursor;
  constexpr BorrowedBuf(std::uint8_t* p, std::size_t cap, std::size_t init) noexcept
      : buf_(p), capacity_(cap), filled_(0), init_(init) {}

  std::uint8_t* buf_;
  std::size_t capacity_;
  std::size_t filled_;
  std::size_t init_;
};

// Appends to the unfilled part of a BorrowedBuf. It refers to the buffer,
// which must outlive it.
class BorrowedCursor {
 public:
  // The bytes that still fit.
  constexpr std::size_t capacity() const noexcept { return buf_->capacity_ - buf_->filled_; }
  // The bytes appended through this cursor (or a reborrow of it).
  constexpr std::size_t written() const noexcept { return buf_->filled_ - start_; }

  // The unfilled bytes already initialised, and the whole unfilled part
  // (possibly uninitialised: write before reading it).
  constexpr std::span<std::uint8_t> init_mut() noexcept {
    return {buf_->buf_ + buf_->filled_, buf_->init_ - buf_->filled_};
  }
  constexpr std::uint8_t* as_mut_ptr() noexcept { return buf_->buf_ + buf_->filled_; }

  // Zeroes the uninitialised rest so that the whole unfilled part is
  // initialised; returns the cursor.
  BorrowedCursor& ensure_init() noexcept {
    if (buf_->init_ < buf_->capacity_) {
      std::memset(buf_->buf_ + buf_->init_, 0, buf_->capacity_ - buf_->init_);
      buf_->init_ = buf_->capacity_;
    }
    return *this;
  }
  // The caller promises the first `n` unfilled bytes are initialised.
  constexpr BorrowedCursor& set_init(std::size_t n) noexcept {
    buf_->set_init(buf_->filled_ + n);
    return *this;
  }

  // Marks `n` more bytes filled, after a reader wrote them; raises `init`
  // to at least the new filled mark. More than the capacity panics.
  constexpr BorrowedCursor& advance(std::size_t n, const panic::Location& loc = panic::Location::caller()) {
    if (n > capacity()) [[unlikely]]
      detail::cursor_overflow(n, capacity(), loc);
    buf_->filled_ += n;
    if (buf_->init_ < buf_->filled_) buf_->init_ = buf_->filled_;
    return *this;
  }
  // Copies `bytes` in and advances over them; more than the capacity panics.
  BorrowedCursor& append(std::span<const std::uint8_t> bytes, const panic::Location& loc = panic::Location::caller()) {
    if (bytes.size() > capacity()) [[unlikely]]
      detail::cursor_overflow(bytes.size(), capacity(), loc);
    if (!bytes.empty()) std::memcpy(as_mut_ptr(), bytes.data(), bytes.size());
    return advance(bytes.size(), loc);
  }

  // A cursor over the same buffer whose written() counts from now.
  constexpr BorrowedCursor reborrow() noexcept { return BorrowedCursor(*buf_); }

 private:
  friend class BorrowedBuf;
  constexpr explicit BorrowedCursor(BorrowedBuf& buf) noexcept : buf_(&buf), start_(buf.filled_) {}

  BorrowedBuf* buf_;
  std::size_t start_;
};

constexpr BorrowedCursor BorrowedBuf::unfilled() noexcept { return BorrowedCursor(*this); }

namespace detail {
KELP_API fmt::Result debug_borrowed_buf(const void* value, fmt::Formatter& f);
}

}  // namespace kelp::io

namespace kelp::fmt {
// BorrowedBuf { init: 8, filled: 3, capacity: 16 }
template <> struct Debug<io::BorrowedBuf> { static constexpr RenderFn erased = &io::detail::debug_borrowed_buf; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
