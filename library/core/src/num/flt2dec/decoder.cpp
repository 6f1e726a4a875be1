// Decoding a binary float into its significand, exponent and rounding
// interval.
#include <kelp/num/flt2dec.hpp>

#include <cstring>

#include "impl.hpp"

namespace kelp::num::imp::flt2dec::decoder {

DecodedFloat decode(double v) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return detail::decode_bits<64, 52, 1023>(bits);
}

DecodedFloat decode(float v) noexcept {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return detail::decode_bits<32, 23, 127>(bits);
}

DecodedFloat decode(F16Bits v) noexcept { return detail::decode_bits<16, 10, 15>(v.bits); }

}  // namespace kelp::num::imp::flt2dec::decoder
