// Integer rendering.
#include <kelp/fmt/num.hpp>

namespace kelp::fmt::num_detail {

Result fmt_u64(std::uint64_t n, bool is_nonnegative, Formatter& f) {
  char buf[20];
  std::size_t i = sizeof buf;
  do {
    buf[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return f.pad_integral(is_nonnegative, "", Str::from_utf8_unchecked(buf + i, sizeof buf - i));
}

Result fmt_u128(num::u128 n, bool is_nonnegative, Formatter& f) {
  char buf[39];
  std::size_t i = sizeof buf;
  do {
    buf[--i] = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  } while (n != 0);
  return f.pad_integral(is_nonnegative, "", Str::from_utf8_unchecked(buf + i, sizeof buf - i));
}

}  // namespace kelp::fmt::num_detail
