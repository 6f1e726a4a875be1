// The out-of-line pieces of Big32x40: its Debug form and its failures.
#include <kelp/fmt/format_args.hpp>
#include <kelp/num/bignum.hpp>
#include <kelp/panicking.hpp>

namespace kelp::num::imp::bignum {

namespace detail {

void bignum_overflow() { panicking::panic("Big32x40 overflow: the result needs more than 40 digits"); }

void bignum_sub_underflow() { panicking::panic("Big32x40 underflow: subtracting a larger value"); }

::kelp::fmt::Result debug_erased(const void* value, ::kelp::fmt::Formatter& f) {
  return debug_fmt(*static_cast<const Big32x40*>(value), f);
}

}  // namespace detail

::kelp::fmt::Result debug_fmt(const Big32x40& value, ::kelp::fmt::Formatter& f) {
  const std::span<const std::uint32_t> d = value.digits();
  // The top digit carries the 0x prefix and no padding. back() needs at least one digit, so the
  // span must not be empty.
  if (::kelp::fmt::Result r = kelp::format_to(f.sink(), "{:#x}", d.back()); r.is_err()) return r;
  // Starts at the digit below the top and ends at index 0. Padding to eight places keeps inner
  // zeros: digits {5, 1}, lowest first, print as 0x1_00000005.
  for (std::size_t i = d.size() - 1; i-- > 0;)
    if (::kelp::fmt::Result r = kelp::format_to(f.sink(), "_{:08x}", d[i]); r.is_err()) return r;
  return ::kelp::fmt::Result();
}

}  // namespace kelp::num::imp::bignum
