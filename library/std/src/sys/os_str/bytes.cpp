// The boundary rule of OS strings and the slow paths of their buffer.
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>
#include <kelp/str/utf8_rules.hpp>
#include <kelp/sys/os_str/bytes.hpp>

namespace kelp::sys::os_str::bytes {

using namespace kelp::literals;

namespace {

// True when the `width` bytes at `p` are one well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_complete_sequence(const std::uint8_t* p, std::size_t width) noexcept {
  return str::detail::utf8_check_sequence(p, width, 0).width == width;
}

}  // namespace

bool is_boundary_slow(std::span<const std::uint8_t> bytes, std::size_t index) noexcept {
  const std::size_t len = bytes.size();
  if (index == 0 || index == len) return true;
  if (index > len) return false;
  const std::uint8_t* p = bytes.data();
  if (p[index] < 0x80 || p[index - 1] < 0x80) return true;
  // A complete sequence starts here...
  std::size_t w = str::detail::utf8_sequence_width(p[index]);
  if (w >= 2 && w <= len - index && is_complete_sequence(p + index, w)) return true;
  // ... or one of 2 to 4 bytes ends here.
  for (std::size_t k = 2; k <= 4 && k <= index; ++k)
    if (is_complete_sequence(p + index - k, k)) return true;
  return false;
}

void boundary_fail(std::size_t index, const panic::Location& loc) {
  panicking::panic_fmt(format_args("byte index {} is not an OsStr boundary"_f, index), loc);
}

void Buf::shrink_to_fit() {
  if (capacity() == len_) return;
  raw_vec::TryReserveError error;
  if (!buf_.shrink_to(len_, 1, 1, error)) raw_vec::handle_error(error);
}

void Buf::extend_growing(const char* p, std::size_t n) {
  const auto* start = reinterpret_cast<const char*>(buf_.ptr());
  const auto addr = reinterpret_cast<std::uintptr_t>(p);
  const auto lo = reinterpret_cast<std::uintptr_t>(start);
  // Bytes of this very buffer move with it when it is reallocated.
  const bool inside = capacity() != 0 && addr >= lo && addr < lo + capacity();
  const std::size_t offset = addr - lo;
  buf_.reserve(len_, n, 1, 1);
  if (inside) p = reinterpret_cast<const char*>(buf_.ptr()) + offset;
  std::memmove(buf_.ptr() + len_, p, n);
  len_ += n;
}

}  // namespace kelp::sys::os_str::bytes
