// kelp::io::Cursor<T>: a position over an in-memory byte buffer.
//
//   #include <kelp/io/write.hpp>
//   const std::uint8_t bytes[] = {1, 2, 3};
//   std::uint8_t out[16];
//   kelp::io::Cursor<std::span<std::uint8_t>> c(out);
//   std::size_t n = c.write_some(bytes);     // copies what fits at the position
//   kelp::io::CursorWriter w(c);             // the io::Write over it (<kelp/io/write.hpp>)
//
// T is a byte span: `std::span<std::uint8_t>` can be written and read,
// `std::span<const std::uint8_t>` read. The position is a 64-bit offset that
// may lie past the end; a write then copies nothing, a read gives nothing.
// The stream interfaces live in the std layer (CursorReader, CursorWriter);
// this header has the position logic, which never fails.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>

namespace kelp::io {

template <class T>
class Cursor {
  static_assert(std::is_same_v<T, std::span<std::uint8_t>> || std::is_same_v<T, std::span<const std::uint8_t>>,
                "a Cursor is over a byte span");

 public:
  constexpr explicit Cursor(T inner) noexcept : inner_(inner), pos_(0) {}

  constexpr T into_inner() const noexcept { return inner_; }
  constexpr const T& get_ref() const noexcept { return inner_; }
  constexpr T& get_mut() noexcept { return inner_; }

  constexpr std::uint64_t position() const noexcept { return pos_; }
  constexpr void set_position(std::uint64_t pos) noexcept { pos_ = pos; }

  // The bytes from the position to the end (none when past the end).
  constexpr std::span<const std::uint8_t> remaining_slice() const noexcept {
    std::size_t start = clamped_pos();
    return std::span<const std::uint8_t>(inner_).subspan(start);
  }
  constexpr bool is_empty() const noexcept { return pos_ >= inner_.size(); }

  // Copies min(remaining, bytes.size()) bytes into the buffer at
  // min(position, length) and advances the position by that count.
  constexpr std::size_t write_some(std::span<const std::uint8_t> bytes) noexcept
    requires(!std::is_const_v<typename T::element_type>)
  {
    std::size_t start = clamped_pos();
    const std::size_t room = inner_.size() - start;
    std::size_t amt = room < bytes.size() ? room : bytes.size();
    if (amt != 0) copy(inner_.data() + start, bytes.data(), amt);
    pos_ += amt;
    return amt;
  }

  // Copies min(remaining, out.size()) bytes from the position into `out`
  // and advances the position by that count.
  constexpr std::size_t read_some(std::span<std::uint8_t> out) noexcept {
    std::span<const std::uint8_t> rest = remaining_slice();
    std::size_t amt = rest.size() < out.size() ? rest.size() : out.size();
    if (amt != 0) copy(out.data(), rest.data(), amt);
    pos_ += amt;
    return amt;
  }

 private:
  constexpr std::size_t clamped_pos() const noexcept {
    return pos_ < inner_.size() ? static_cast<std::size_t>(pos_) : inner_.size();
  }
  static constexpr void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t n) noexcept {
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memmove(to, from, n);
    }
  }

  T inner_;
  std::uint64_t pos_;
};

template <class E, std::size_t N>
Cursor(std::span<E, N>) -> Cursor<std::span<E>>;

}  // namespace kelp::io

#include <kelp/detail/epilogue.hpp>
