// Bytes shown as ASCII text: each byte escaped by ascii::escape_default.
//
//   std::uint8_t bytes[] = {'a', '\n', 0xFF};
//   kelp::format("{}", kelp::slice::escape_ascii(bytes));   // a\n\xff
//
// The iterator yields the bytes of the escaped text; Display writes what it
// has not yet yielded, the bytes that stay as they are in runs.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <kelp/detail/default_sentinel.hpp>
#include <span>

#include <kelp/ascii/escape.hpp>
#include <kelp/config.hpp>
#include <kelp/detail/next_iterator.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>

namespace kelp::slice {

class EscapeAscii {
 public:
  explicit EscapeAscii(std::span<const std::uint8_t> bytes) noexcept : rest_(bytes) {}

  // The next byte of the escaped text, or none at the end.
  Option<std::uint8_t> next() noexcept {
    for (;;) {
      if (Option<std::uint8_t> b = front_.next(); b.is_some()) return b;
      if (rest_.empty()) return None;
      front_ = ascii::escape_default(rest_.front());
      rest_ = rest_.subspan(1);
    }
  }

  using Iterator = kelp::detail::NextIterator<EscapeAscii, std::uint8_t>;
  Iterator begin() noexcept { return Iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  const ascii::EscapeDefault& front() const noexcept { return front_; }
  std::span<const std::uint8_t> rest() const noexcept { return rest_; }

 private:
  ascii::EscapeDefault front_;
  std::span<const std::uint8_t> rest_;
};

inline EscapeAscii escape_ascii(std::span<const std::uint8_t> bytes) noexcept { return EscapeAscii(bytes); }

namespace detail {
KELP_API fmt::Result display_escape_ascii(const void* value, fmt::Formatter& f);
}

}  // namespace kelp::slice

namespace kelp::fmt {
template <> struct Display<slice::EscapeAscii> { static constexpr RenderFn erased = &slice::detail::display_escape_ascii; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
