// TryFromIntError and the checked conversion: the texts, and try_from
// against std::in_range on generated values of every width pairing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include <kelp/fmt/format.hpp>
#include <kelp/num/try_from_int_error.hpp>

namespace {

// Checks the fixed texts of the conversion error, then compares try_from with std::in_range for
// the 64 ordered pairs of the eight fixed-width integer types. check_from_all expands into one
// check_against_in_range call per source type, and that call builds its list of source values
// before testing them one by one. A single generator with a fixed seed is passed by reference
// through the calls, so runs repeat, but reordering the calls changes the random values a pair
// receives.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

TEST(TryFromIntError, Texts) {
  const kelp::num::TryFromIntError e;
  EXPECT_EQ(S(kelp::format("{}", e)), "out of range integral type conversion attempted");
  EXPECT_EQ(S(kelp::format("{:?}", e)), "TryFromIntError(())");
  EXPECT_EQ(S(kelp::format("{:#?}", e)), "TryFromIntError(\n    (),\n)");
  // The message has 47 characters, so a width of 50 puts three spaces in front.
  EXPECT_EQ(S(kelp::format("{:>50}", e)), "   out of range integral type conversion attempted");
}

template <class To, class From>
void check_against_in_range(std::mt19937_64& rng) {
  // Values near the edges of both types, and random ones.
  std::vector<From> values = {std::numeric_limits<From>::min(), std::numeric_limits<From>::max(), From{0}, From{1}};
  if constexpr (std::numeric_limits<From>::is_signed) values.push_back(From{-1});
  using wide = __int128;
  for (wide edge : {wide{std::numeric_limits<To>::min()}, wide{std::numeric_limits<To>::max()}}) {
    for (int d = -2; d <= 2; ++d) {
      const wide v = edge + d;
      // The 128-bit type holds any edge plus or minus 2 without overflow, and values From cannot
      // hold are dropped before the cast. From uint8_t to int8_t, the upper edge adds 125 to 129
      // and the lower edge, -130 to -126, adds nothing.
      if (v >= wide{std::numeric_limits<From>::min()} && v <= wide{std::numeric_limits<From>::max()}) {
        values.push_back(static_cast<From>(v));
      }
    }
  }
  // The random shift, 0 to 63 and so below the word width, spreads the values over small and large
  // magnitudes. The cast keeps the low bits, so signed types get negative values too.
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<From>(rng() >> (rng() % 64)));
  for (From v : values) {
    const auto r = kelp::num::try_from<To>(v);
    // Unary plus promotes the 8-bit types to int, so a failure prints a number and not a
    // character.
    ASSERT_EQ(r.is_ok(), std::in_range<To>(v)) << +v;
    if (r.is_ok()) {
      ASSERT_EQ(r.value(), static_cast<To>(v));
    }
  }
}

template <class To, class... From>
void check_from_all(std::mt19937_64& rng) {
  (check_against_in_range<To, From>(rng), ...);
}

TEST(TryFrom, AgreesWithInRange) {
  std::mt19937_64 rng(0x6b656c70);
#define KELP_ALL_INTS std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t
  check_from_all<std::int8_t, KELP_ALL_INTS>(rng);
  check_from_all<std::uint8_t, KELP_ALL_INTS>(rng);
  check_from_all<std::int16_t, KELP_ALL_INTS>(rng);
  check_from_all<std::uint16_t, KELP_ALL_INTS>(rng);
  check_from_all<std::int32_t, KELP_ALL_INTS>(rng);
  check_from_all<std::uint32_t, KELP_ALL_INTS>(rng);
  check_from_all<std::int64_t, KELP_ALL_INTS>(rng);
  check_from_all<std::uint64_t, KELP_ALL_INTS>(rng);
#undef KELP_ALL_INTS
  // 2^63 is one more than the largest int64_t, and the next line takes the largest itself.
  static_assert(kelp::num::try_from<std::int64_t>(std::uint64_t{1} << 63).is_err());
  static_assert(kelp::num::try_from<std::int64_t>((std::uint64_t{1} << 63) - 1).is_ok());
}

}  // namespace
