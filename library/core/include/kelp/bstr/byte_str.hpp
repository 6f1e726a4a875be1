// kelp::bstr::ByteStr: a view of bytes that are usually, but not always,
// UTF-8 text, with a lossy Display and Debug.
//
//   const std::uint8_t raw[] = {'a', 0xFF, 'b'};
//   kelp::bstr::ByteStr b(raw);
//   kelp::format("{}", b);      // a\uFFFDb (one U+FFFD per invalid sequence)
//   kelp::format("{:?}", b);    // "a\xFFb"
//
// Display writes each valid run unchanged and each invalid sequence (one
// maximal subpart in the sense of str::Utf8Chunks) as U+FFFD. Precision keeps
// that many characters, a U+FFFD counting as one; width pads with the fill in
// characters: left and unset alignment pad after, right before, centre puts
// the smaller half before. Debug is double-quoted: valid runs escaped as in a
// string's Debug, each invalid byte as \x and two upper-case hex digits.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::bstr {

class KELP_GSL_POINTER ByteStr {
 public:
  constexpr ByteStr() noexcept = default;
  constexpr ByteStr(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  ByteStr(std::string_view text) noexcept
      : bytes_(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) {}

  constexpr std::span<const std::uint8_t> as_bytes() const noexcept { return bytes_; }
  constexpr const std::uint8_t* data() const noexcept { return bytes_.data(); }
  constexpr std::size_t len() const noexcept { return bytes_.size(); }
  constexpr bool is_empty() const noexcept { return bytes_.empty(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The lossy Display of `bytes` (see the top of this file).
KELP_API fmt::Result display_lossy(std::span<const std::uint8_t> bytes, fmt::Formatter& f);
// The lossy Debug of `bytes`: quoted, escaped, invalid bytes as \xNN.
KELP_API fmt::Result debug_lossy(std::span<const std::uint8_t> bytes, fmt::Formatter& f);

namespace detail {
KELP_API fmt::Result display_byte_str(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_byte_str(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::bstr

namespace kelp::fmt {
template <> struct Display<bstr::ByteStr> { static constexpr RenderFn erased = &bstr::detail::display_byte_str; };
template <> struct Debug<bstr::ByteStr> { static constexpr RenderFn erased = &bstr::detail::debug_byte_str; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
