// Duration: construction, arithmetic at its limits, float and chrono
// conversions, and the Debug rendering.
#include <gtest/gtest.h>

#include <kelp/time/duration.hpp>
#include <kelp/time/duration_chrono.hpp>
#include <kelp/time/chrono.hpp>
#include <kelp/time/instant.hpp>
#include <kelp/time/system_time.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <ostream>
#include <string>

#include "../fmt/counting_sink.hpp"
#include "support/panic_capture.hpp"

namespace kelp::time {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// Duration. It prints the two fields and stays clear of the Debug rendering, which is itself under
// test.
void PrintTo(const Duration& d, std::ostream* os) { *os << d.as_secs() << "s+" << d.subsec_nanos() << "ns"; }
}  // namespace kelp::time

namespace {

using kelp::time::Duration;
using kelp::time::TryFromFloatSecsError;
using Kind = TryFromFloatSecsError::Kind;

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// The arithmetic is usable in constant expressions.
static_assert(Duration::new_(1, 1'500'000'000) == Duration::new_(2, 500'000'000));
static_assert(Duration::from_millis(1500) + Duration::from_millis(500) == Duration::from_secs(2));
// MAX already holds 999'999'999 ns, so one more nanosecond carries into a seconds count that is
// full.
static_assert(Duration::MAX.checked_add(Duration::NANOSECOND).is_none());
// The odd second is not lost: 7 / 2 leaves 3 s and a remainder of 1 s, which becomes 500 ms.
static_assert(Duration::from_secs(7) / 2 == Duration::from_millis(3500));

// Copies the bytes, so the result outlives the temporary kelp::String the callers pass in.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

// Shows both fields exactly and without kelp's formatter, for traces and for comparisons whose
// failure should show the numbers.
std::string parts(Duration d) { return std::to_string(d.as_secs()) + "s+" + std::to_string(d.subsec_nanos()) + "ns"; }

TEST(Duration, ConstructionCarriesNanos) {
  struct Case {
    std::uint64_t secs;
    std::uint32_t nanos;
    std::uint64_t want_secs;
    std::uint32_t want_nanos;
  };
  // Nanos of a second or more carry into the seconds. The largest 32-bit value, 4'294'967'295, is
  // 4 s and 294'967'295 ns, so U64_MAX - 4 is the largest seconds count that can still take it.
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 999'999'999, 1, 999'999'999},
      {1, 1'000'000'000, 2, 0},
      {1, 2'000'000'001, 3, 1},
      {0, 4'294'967'295, 4, 294'967'295},
      {U64_MAX - 4, 4'294'967'295, U64_MAX, 294'967'295},
      {U64_MAX, 999'999'999, U64_MAX, 999'999'999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.secs) + " " + std::to_string(c.nanos));
    Duration d = Duration::new_(c.secs, c.nanos);
    EXPECT_EQ(d.as_secs(), c.want_secs);
    EXPECT_EQ(d.subsec_nanos(), c.want_nanos);
  }
  KELP_EXPECT_PANIC_HERE((void)Duration::new_(U64_MAX, 1'000'000'000), "overflow in Duration::new");
  // One second more than the table's limit case: U64_MAX - 3 plus the 4 carried seconds no longer
  // fits.
  KELP_EXPECT_PANIC((void)Duration::new_(U64_MAX - 3, 4'294'967'295), "overflow in Duration::new");
}

TEST(Duration, UnitConstructorsAndAccessors) {
  EXPECT_EQ(Duration::from_millis(1'234'567), Duration::new_(1234, 567'000'000));
  // The remainder is in microseconds and has to be scaled to nanoseconds: U64_MAX ends in 551'615
  // µs, which gives 551'615'000 ns.
  EXPECT_EQ(Duration::from_micros(U64_MAX), Duration::new_(U64_MAX / 1'000'000, (U64_MAX % 1'000'000) * 1000));
  EXPECT_EQ(Duration::from_nanos(U64_MAX), Duration::new_(U64_MAX / 1'000'000'000, U64_MAX % 1'000'000'000));
  EXPECT_EQ(Duration::MAX, Duration::new_(U64_MAX, 999'999'999));
  EXPECT_EQ(Duration::SECOND, Duration::from_secs(1));
  EXPECT_EQ(Duration::MILLISECOND, Duration::from_nanos(1'000'000));
  EXPECT_EQ(Duration::MICROSECOND, Duration::from_nanos(1'000));
  EXPECT_EQ(Duration::NANOSECOND.subsec_nanos(), 1u);
  EXPECT_TRUE(Duration::ZERO.is_zero());
  EXPECT_FALSE(Duration::NANOSECOND.is_zero());

  Duration d = Duration::new_(5, 123'456'789);
  // The accessors truncate: 123'456'789 ns is 123'456 whole microseconds, although 123'457 would
  // be nearer.
  EXPECT_EQ(d.subsec_millis(), 123u);
  EXPECT_EQ(d.subsec_micros(), 123'456u);
  EXPECT_TRUE(d.as_millis() == 5'123);
  EXPECT_TRUE(d.as_micros() == 5'123'456);
  EXPECT_TRUE(d.as_nanos() == 5'123'456'789);
  // MAX in nanoseconds needs more than 64 bits.
  EXPECT_TRUE(Duration::MAX.as_nanos() == kelp::num::u128(U64_MAX) * 1'000'000'000 + 999'999'999);

  // Seconds decide first and nanos only break ties, so 1 s with 999'999'999 ns is still below 2 s
  // with none.
  EXPECT_LT(Duration::new_(1, 999'999'999), Duration::from_secs(2));
  EXPECT_LT(Duration::new_(1, 1), Duration::new_(1, 2));
  EXPECT_GT(Duration::from_secs(2), Duration::new_(1, 999'999'999));
}

TEST(Duration, CheckedArithmeticAtTheLimits) {
  const auto some = [](Duration d) { return kelp::Option<Duration>(d); };
  const kelp::Option<Duration> none;
  // One nanosecond below MAX, so that a sum can land on the limit exactly.
  const Duration almost = Duration::new_(U64_MAX, 999'999'998);
  struct Case {
    const char* what;
    kelp::Option<Duration> got, want;
  };
  // The limit rows rest on U64_MAX being odd and divisible by 3. Twice U64_MAX / 2 is U64_MAX - 1:
  // doubling 499'999'999 ns carries nothing and stays there, while doubling 500'000'000 ns carries
  // one second and reaches U64_MAX exactly. Three times U64_MAX / 3 is already U64_MAX, so the 2 s
  // carried from 3 * 999'999'999 ns overflow. Dividing MAX by 3 leaves no seconds over, hence
  // plain 333'333'333 ns.
  const Case cases[] = {
      {"add carry", Duration::new_(1, 600'000'000).checked_add(Duration::new_(1, 500'000'000)),
       some(Duration::new_(3, 100'000'000))},
      {"add to MAX exactly", almost.checked_add(Duration::NANOSECOND), some(Duration::MAX)},
      {"add past MAX by carry", Duration::MAX.checked_add(Duration::NANOSECOND), none},
      {"add past MAX by secs", Duration::from_secs(U64_MAX).checked_add(Duration::SECOND), none},
      {"sub borrow", Duration::new_(2, 100).checked_sub(Duration::new_(0, 200)),
       some(Duration::new_(1, 999'999'900))},
      {"sub to zero", Duration::MAX.checked_sub(Duration::MAX), some(Duration::ZERO)},
      {"sub below zero by borrow", Duration::new_(1, 0).checked_sub(Duration::new_(1, 1)), none},
      {"sub below zero by secs", Duration::ZERO.checked_sub(Duration::SECOND), none},
      {"mul carry", Duration::new_(0, 500'000'001).checked_mul(4), some(Duration::new_(2, 4))},
      {"mul at MAX secs", Duration::new_(U64_MAX / 2, 499'999'999).checked_mul(2),
       some(Duration::new_(U64_MAX - 1, 999'999'998))},
      {"mul overflow by carry", Duration::new_(U64_MAX / 3, 999'999'999).checked_mul(3), none},
      {"mul to MAX secs by carry", Duration::new_(U64_MAX / 2, 500'000'000).checked_mul(2),
       some(Duration::from_secs(U64_MAX))},
      {"mul overflow by secs", Duration::from_secs(U64_MAX).checked_mul(2), none},
      {"mul by zero", Duration::MAX.checked_mul(0), some(Duration::ZERO)},
      {"div carries the seconds' remainder", Duration::new_(5, 0).checked_div(2),
       some(Duration::new_(2, 500'000'000))},
      {"div MAX", Duration::MAX.checked_div(3), some(Duration::new_(U64_MAX / 3, 333'333'333))},
      {"div by zero", Duration::SECOND.checked_div(0), none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This must be an ASSERT: it leaves the test on a mismatch, so the dereferences below run only
    // when both options hold a value.
    ASSERT_EQ(c.got.is_some(), c.want.is_some());
    if (c.got.is_some()) {
      EXPECT_EQ(parts(*c.got), parts(*c.want));
    }
  }
  EXPECT_EQ(Duration::MAX.saturating_add(Duration::NANOSECOND), Duration::MAX);
  EXPECT_EQ(Duration::SECOND.saturating_sub(Duration::MAX), Duration::ZERO);
  EXPECT_EQ(Duration::MAX.saturating_mul(2), Duration::MAX);
  EXPECT_EQ(Duration::from_secs(3).saturating_mul(2), Duration::from_secs(6));
  // The difference has no sign, so both orders of the operands must give the same 2 s and 5 ns.
  EXPECT_EQ(Duration::from_secs(1).abs_diff(Duration::new_(3, 5)), Duration::new_(2, 5));
  EXPECT_EQ(Duration::new_(3, 5).abs_diff(Duration::from_secs(1)), Duration::new_(2, 5));
}

TEST(Duration, OperatorsPanicOnOverflow) {
  Duration d = Duration::from_secs(1);
  // The running value goes 1 s, 1.5 s, 4.5 s, 2.25 s, 2 s, so a compound operator that drops a
  // carry or a remainder changes the end result.
  d += Duration::from_millis(500);
  d *= 3;
  d /= 2;
  d -= Duration::from_millis(250);
  EXPECT_EQ(d, Duration::from_secs(2));
  EXPECT_EQ(2 * Duration::from_secs(3), Duration::from_secs(6));

  KELP_EXPECT_PANIC((void)(Duration::MAX + Duration::NANOSECOND), "overflow when adding durations");
  KELP_EXPECT_PANIC((void)(Duration::ZERO - Duration::NANOSECOND), "overflow when subtracting durations");
  KELP_EXPECT_PANIC((void)(Duration::MAX * 2u), "overflow when multiplying duration by scalar");
  KELP_EXPECT_PANIC((void)(Duration::SECOND / 0u), "divide by zero error when dividing duration by scalar");
  // The named forms report their caller.
  KELP_EXPECT_PANIC_HERE((void)Duration::MAX.add(Duration::MAX), "overflow when adding durations");
}

// The operators report the line that uses them, not the header's.
TEST(Duration, OperatorPanicsReportTheCallersLine) {
  constexpr Duration MAX = Duration::MAX, NS = Duration::NANOSECOND;
  Duration d = MAX;
  KELP_EXPECT_PANIC_HERE((void)(MAX + NS), "overflow when adding durations");
  KELP_EXPECT_PANIC_HERE((void)(Duration::ZERO - NS), "overflow when subtracting durations");
  KELP_EXPECT_PANIC_HERE((void)(MAX * 2), "overflow when multiplying duration by scalar");
  KELP_EXPECT_PANIC_HERE((void)(2 * MAX), "overflow when multiplying duration by scalar");
  KELP_EXPECT_PANIC_HERE((void)(NS / 0), "divide by zero error when dividing duration by scalar");
  // A compound assignment that panics leaves its target as it was.
  KELP_EXPECT_PANIC_HERE(d += NS, "overflow when adding durations");
  EXPECT_EQ(d, MAX);
  KELP_EXPECT_PANIC_HERE(d *= 2, "overflow when multiplying duration by scalar");
  KELP_EXPECT_PANIC_HERE(d /= 0, "divide by zero error when dividing duration by scalar");
  EXPECT_EQ(d, MAX);
  // Subtraction can only fail from below, so the target moves from MAX to ZERO for the last case.
  d = Duration::ZERO;
  KELP_EXPECT_PANIC_HERE(d -= NS, "overflow when subtracting durations");
  EXPECT_EQ(d, Duration::ZERO);
}

TEST(Duration, FromFloatSeconds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double secs;
    std::uint64_t want_secs;
    std::uint32_t want_nanos;
  };
  // Seconds are rounded to the nearest nanosecond, ties to even, from the exact binary value.
  // Negative zero counts as zero, not as negative. The double just below 2^64 is 2^64 - 2048, the
  // largest one accepted. 4503599627370495.5 is 2^52 - 0.5; doubles there are half a second apart,
  // so the fraction must come through as exactly 500'000'000 ns.
  const Case ok[] = {
      {0.0, 0, 0},
      {-0.0, 0, 0},
      {1.5, 1, 500'000'000},
      {2.7, 2, 700'000'000},
      {1e-9, 0, 1},
      {std::ldexp(1.0, -31), 0, 0},  // 0.466 ns
      {std::ldexp(1.0, -30), 0, 1},  // 0.931 ns
      {std::ldexp(1.0, -10), 0, 976'562},    // 976562.5 ns: tie, even stays
      {std::ldexp(3.0, -10), 0, 2'929'688},  // 2929687.5 ns: tie, odd goes up
      {0.9999999999, 1, 0},                   // rounds up into the seconds
      {std::numeric_limits<double>::denorm_min(), 0, 0},
      {std::nextafter(std::ldexp(1.0, 64), 0.0), 18'446'744'073'709'549'568u, 0},
      {4503599627370495.5, 4503599627370495u, 500'000'000},
  };
  for (const auto& c : ok) {
    SCOPED_TRACE(c.secs);
    auto r = Duration::try_from_secs_f64(c.secs);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(parts(r.value()), parts(Duration::new_(c.want_secs, c.want_nanos)));
  }
  struct Bad {
    double secs;
    Kind kind;
  };
  // The sign is judged before size and rounding: -inf is Negative rather than too big, and -1e-300
  // is Negative although its magnitude would round to zero. 2^64 is the first double past the
  // largest seconds count.
  const Bad bad[] = {
      {-1.0, Kind::Negative},       {-1e-300, Kind::Negative},
      {-inf, Kind::Negative},       {nan, Kind::OverflowOrNan},
      {inf, Kind::OverflowOrNan},   {std::ldexp(1.0, 64), Kind::OverflowOrNan},
      {1e300, Kind::OverflowOrNan},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.secs);
    auto r = Duration::try_from_secs_f64(c.secs);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), c.kind);
  }

  // A float is converted at its exact value.
  EXPECT_EQ(parts(Duration::try_from_secs_f32(2.7f).value()), parts(Duration::new_(2, 700'000'048)));
  // The float below 1 is 1 - 2^-24, or 0.99999994039..., so the nanoseconds are 999'999'940 and
  // nothing carries into the seconds.
  EXPECT_EQ(parts(Duration::try_from_secs_f32(std::nextafter(1.0f, 0.0f)).value()), "0s+999999940ns");
  EXPECT_EQ(Duration::try_from_secs_f32(std::ldexp(1.0f, 64)).error().kind(), Kind::OverflowOrNan);
  EXPECT_EQ(Duration::try_from_secs_f32(-0.5f).error().kind(), Kind::Negative);

  EXPECT_EQ(S(kelp::format("{}", TryFromFloatSecsError(Kind::Negative))),
            "cannot convert float seconds to Duration: value is negative");
  EXPECT_EQ(S(kelp::format("{}", TryFromFloatSecsError(Kind::OverflowOrNan))),
            "cannot convert float seconds to Duration: value is either too big or NaN");
  EXPECT_EQ(S(kelp::format("{:?}", TryFromFloatSecsError(Kind::Negative))), "TryFromFloatSecsError { kind: Negative }");
  const char* negative = "cannot convert float seconds to Duration: value is negative";
  KELP_EXPECT_PANIC_HERE((void)Duration::from_secs_f64(-2.0), negative);
  KELP_EXPECT_PANIC((void)Duration::from_secs_f32(nan),
                    "cannot convert float seconds to Duration: value is either too big or NaN");
}

TEST(Duration, ToFloatSecondsAndScaling) {
  EXPECT_EQ(Duration::new_(1, 500'000'000).as_secs_f64(), 1.5);
  // The result must be the very float that the literal 2.7f denotes, so the comparison is exact
  // and allows no tolerance.
  EXPECT_EQ(Duration::new_(2, 700'000'000).as_secs_f32(), 2.7f);
  EXPECT_EQ(Duration::ZERO.as_secs_f64(), 0.0);
  EXPECT_EQ(Duration::from_secs(3).mul_f64(0.5), Duration::new_(1, 500'000'000));
  EXPECT_EQ(Duration::from_secs(3).div_f64(4.0), Duration::from_millis(750));
  // Dividing by a duration gives a plain ratio, 3 s / 1.5 s = 2, where div_f64 above gives a
  // duration.
  EXPECT_EQ(Duration::from_secs(3).div_duration_f64(Duration::from_millis(1500)), 2.0);
  // A negative factor gives negative seconds and is reported with the same message as the float
  // conversion.
  KELP_EXPECT_PANIC((void)Duration::SECOND.mul_f64(-1.0),
                    "cannot convert float seconds to Duration: value is negative");

  // Every whole-millisecond duration goes to float seconds and back unchanged.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // The bound keeps the round trip exact. 2^30 ms is about 1'073'742 s, where neighbouring
    // doubles are 2^-32 s or about 0.23 ns apart, so rounding to whole nanoseconds finds the
    // original value again. Much larger durations would not survive this.
    Duration d = Duration::from_millis(rng() % (std::uint64_t{1} << 30));
    EXPECT_EQ(Duration::from_secs_f64(d.as_secs_f64()), d);
  }
}

TEST(Duration, ChronoInterop) {
  using namespace std::chrono;
  const Duration d = Duration::new_(2, 345'678'901);
  EXPECT_EQ(kelp::time::to_chrono(d), nanoseconds(2'345'678'901));
  // Coarser integer units truncate: 2'345.678901 ms becomes 2'345 ms, and the same duration is 0
  // whole hours.
  EXPECT_EQ(kelp::time::to_chrono<milliseconds>(d), milliseconds(2'345));
  EXPECT_EQ(kelp::time::to_chrono<hours>(d), hours(0));
  EXPECT_EQ(kelp::time::to_chrono<duration<double>>(d).count(), 2.345678901);
  EXPECT_EQ((kelp::time::to_chrono<duration<std::int64_t, std::pico>>(Duration::NANOSECOND).count()), 1000);
  EXPECT_EQ(kelp::time::to_chrono<microseconds>(d).count(), 2'345'678);
  EXPECT_EQ(kelp::time::to_chrono(Duration::from_millis(3)).count(), 3'000'000);

  // The default target counts signed 64-bit nanoseconds, which run out after about 292 years, far
  // below MAX.
  EXPECT_TRUE(kelp::time::checked_to_chrono(Duration::MAX).is_none());
  EXPECT_TRUE(kelp::time::checked_to_chrono<seconds>(Duration::from_secs(U64_MAX)).is_none());
  EXPECT_TRUE(kelp::time::checked_to_chrono<seconds>(Duration::from_secs(std::numeric_limits<std::int64_t>::max())).is_some());
  // The limit comes from the representation of the target: 8 unsigned bits stop at 255 seconds.
  EXPECT_TRUE(kelp::time::checked_to_chrono<duration<std::uint8_t>>(Duration::from_secs(256)).is_none());
  KELP_EXPECT_PANIC((void)kelp::time::to_chrono(Duration::MAX),
                    "overflow converting between Duration and std::chrono::duration");

  EXPECT_EQ(kelp::time::from_chrono(milliseconds(1'500)), Duration::new_(1, 500'000'000));
  EXPECT_EQ(kelp::time::from_chrono(hours(2)), Duration::from_secs(7200));
  // Picoseconds are finer than a Duration can hold, so 1'999 ps drop to 1 ns and are not rounded
  // to 2.
  EXPECT_EQ(kelp::time::from_chrono(duration<std::int64_t, std::pico>(1'999)), Duration::NANOSECOND);
  EXPECT_EQ(kelp::time::from_chrono(duration<double>(1.25)), Duration::new_(1, 250'000'000));
  EXPECT_EQ(kelp::time::from_chrono(seconds(std::numeric_limits<std::int64_t>::max())),
            Duration::from_secs(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(kelp::time::try_from_chrono(nanoseconds(-1)).is_none());
  // 1e30 s is far above the 2^64 s a Duration can count.
  EXPECT_TRUE(kelp::time::try_from_chrono(duration<double>(1e30)).is_none());
  // 2^63 - 1 of a unit of 10^9 s exceeds Duration::MAX.
  EXPECT_TRUE(kelp::time::try_from_chrono(duration<std::int64_t, std::giga>(std::numeric_limits<std::int64_t>::max()))
                  .is_none());
  KELP_EXPECT_PANIC((void)kelp::time::from_chrono(seconds(-1)),
                    "cannot convert a negative std::chrono::duration to Duration");

  // The ends of the nanosecond count, and one past them.
  const Duration ns_max = Duration::new_(9'223'372'036, 854'775'807);
  // 9'223'372'036 s and 854'775'807 ns together are 2^63 - 1 ns, the largest signed 64-bit count.
  EXPECT_EQ(kelp::time::from_chrono(nanoseconds::max()), ns_max);
  EXPECT_EQ(kelp::time::to_chrono(ns_max), nanoseconds::max());
  EXPECT_TRUE(kelp::time::checked_to_chrono((ns_max + Duration::NANOSECOND)).is_none());
  EXPECT_EQ(kelp::time::from_chrono(nanoseconds::zero()), Duration::ZERO);
  EXPECT_TRUE(kelp::time::try_from_chrono(nanoseconds::min()).is_none());
  EXPECT_TRUE(kelp::time::try_from_chrono(seconds::min()).is_none());
  // An unsigned 64-bit count of seconds can hold even MAX, whose fraction is cut off.
  EXPECT_EQ(kelp::time::to_chrono<duration<std::uint64_t>>(Duration::MAX).count(), U64_MAX);

  std::mt19937_64 rng(11);
  for (int i = 0; i < 5000; ++i) {
    // The shift leaves 63 bits, so the cast to a signed count never turns negative, which
    // from_chrono would refuse.
    const nanoseconds ns(static_cast<std::int64_t>(rng() >> 1));
    EXPECT_EQ(kelp::time::to_chrono(kelp::time::from_chrono(ns)), ns);
    // The same shift keeps this below 2^63 ns, the most to_chrono can return in nanoseconds.
    const Duration back = Duration::from_nanos(rng() >> 1);
    EXPECT_EQ(kelp::time::from_chrono(kelp::time::to_chrono(back)), back);
  }
}

// The rendering from the decimal digits of the exact value, by string
// arithmetic: an independent way to the same text.
std::string reference_debug(Duration d, int precision, bool plus) {
  // The value is split into integer digits, fraction digits and a unit, all as text. Rounding then
  // works on the digits alone, so nothing can overflow, not even for MAX.
  std::string integer, frac, suffix;
  const std::uint32_t n = d.subsec_nanos();
  char buf[16];
  // The largest unit with a nonzero integer part wins. The fraction is padded to the full width of
  // that unit, 9, 6 or 3 digits, because its leading zeros count: 1 s and 1 ns is "1" and
  // "000000001".
  if (d.as_secs() > 0) {
    integer = std::to_string(d.as_secs());
    std::snprintf(buf, sizeof buf, "%09u", n);
    frac = buf;
    suffix = "s";
  } else if (n >= 1'000'000) {
    integer = std::to_string(n / 1'000'000);
    std::snprintf(buf, sizeof buf, "%06u", n % 1'000'000);
    frac = buf;
    suffix = "ms";
  } else if (n >= 1'000) {
    integer = std::to_string(n / 1'000);
    std::snprintf(buf, sizeof buf, "%03u", n % 1'000);
    frac = buf;
    suffix = "µs";
  } else {
    // Nanoseconds are the smallest unit, so frac stays empty here.
    integer = std::to_string(n);
    suffix = "ns";
  }
  std::string digits;
  if (precision < 0) {
    // A negative precision stands for none given, and trailing zeros go: "500000000" becomes "5".
    // For a fraction that is empty or all zeros the search returns npos, and npos + 1 wraps to 0,
    // which leaves no digits.
    digits = frac.substr(0, frac.find_last_not_of('0') + 1);
  } else if (static_cast<std::size_t>(precision) >= frac.size()) {
    // Every fraction digit is kept here, so zeros are appended and no rounding is needed.
    digits = frac + std::string(precision - frac.size(), '0');
  } else {
    digits = frac.substr(0, precision);
    const std::string dropped = frac.substr(precision);
    // In this branch precision is below frac.size(), so dropped has at least one digit and the
    // subtraction cannot wrap.
    const std::string half = "5" + std::string(dropped.size() - 1, '0');
    // The last digit kept settles a tie; with precision 0 that is the last digit of the integer
    // part.
    const char last = precision > 0 ? digits.back() : integer.back();
    // dropped and half have the same length, so comparing them as text orders them as numbers. At
    // precision 0, 2.5 s is a tie after an even 2 and stays 2, while 3.5 s goes up to 4.
    if (dropped > half || (dropped == half && (last - '0') % 2 == 1)) {
      // Integer and fraction are joined so that a carry can run through both. For 999.9995 ms at
      // precision 3, "999999" turns into "000000" and gains a leading 1.
      std::string all = integer + digits;
      int i = static_cast<int>(all.size()) - 1;
      while (i >= 0 && all[i] == '9') all[i--] = '0';
      if (i < 0) all.insert(all.begin(), '1');
      else ++all[i];
      // Split from the right: the number of fraction digits is fixed, while the integer part may
      // have grown, so "1000000" gives "1000" and "000". The integer part has to be cut first and
      // digits last, since both lines read the old digits.size().
      integer = all.substr(0, all.size() - digits.size());
      digits = all.substr(all.size() - digits.size());
    }
  }
  // Without fraction digits the point is left out too.
  return (plus ? "+" : "") + integer + (digits.empty() ? "" : "." + digits) + suffix;
}

TEST(DurationDebug, Table) {
  struct Case {
    std::string got, want;
  };
  // This is 999.9995 ms, exactly halfway between two values at three decimals, with an odd last
  // digit, so it rounds up through all the nines.
  const Duration ms999_9995 = Duration::from_nanos(999'999'500);
  // Without an alignment the text goes to the left, and the 0 flag pads with spaces on the right
  // as if only the width were given. Centring puts the odd fill character on the right: "1.5s" in
  // a width of 9 leaves 5, split 2 and 3. The sign counts towards the width, so "+1ms" in 8 gets 4
  // fill characters. A width smaller than the text cuts nothing.
  const Case cases[] = {
      {S(kelp::format("{:?}", Duration::new_(1, 500'000'000))), "1.5s"},
      {S(kelp::format("{:?}", Duration::NANOSECOND)), "1ns"},
      {S(kelp::format("{:?}", Duration::from_nanos(1'001))), "1.001µs"},
      {S(kelp::format("{:?}", Duration::ZERO)), "0ns"},
      {S(kelp::format("{:?}", Duration::new_(1, 1))), "1.000000001s"},
      {S(kelp::format("{:?}", Duration::from_millis(100))), "100ms"},
      {S(kelp::format("{:?}", Duration::from_nanos(999))), "999ns"},
      {S(kelp::format("{:?}", Duration::from_nanos(123'456'789))), "123.456789ms"},
      {S(kelp::format("{:?}", Duration::MAX)), "18446744073709551615.999999999s"},
      // Precision and ties to even.
      {S(kelp::format("{:.0?}", Duration::new_(2, 500'000'000))), "2s"},
      {S(kelp::format("{:.0?}", Duration::new_(3, 500'000'000))), "4s"},
      {S(kelp::format("{:.0?}", Duration::new_(2, 500'000'001))), "3s"},
      {S(kelp::format("{:.1?}", Duration::new_(1, 250'000'000))), "1.2s"},
      {S(kelp::format("{:.1?}", Duration::new_(1, 350'000'000))), "1.4s"},
      {S(kelp::format("{:.1?}", Duration::new_(1, 250'000'001))), "1.3s"},
      {S(kelp::format("{:.3?}", Duration::SECOND)), "1.000s"},
      {S(kelp::format("{:.12?}", Duration::new_(1, 500'000'000))), "1.500000000000s"},
      {S(kelp::format("{:.2?}", Duration::from_nanos(5))), "5.00ns"},
      {S(kelp::format("{:.0?}", Duration::from_nanos(1'500))), "2µs"},
      // A carry through every digit into the integer part, which keeps its unit.
      {S(kelp::format("{:.3?}", ms999_9995)), "1000.000ms"},
      {S(kelp::format("{:.2?}", Duration::new_(9, 999'000'000))), "10.00s"},
      {S(kelp::format("{:.0?}", Duration::MAX)), "18446744073709551616s"},
      {S(kelp::format("{:.3?}", Duration::MAX)), "18446744073709551616.000s"},
      // Sign, fill, alignment and width; the width counts µ as one character.
      {S(kelp::format("{:+?}", Duration::MILLISECOND)), "+1ms"},
      {S(kelp::format("{:>8?}", Duration::MILLISECOND)), "     1ms"},
      {S(kelp::format("{:8?}", Duration::MILLISECOND)), "1ms     "},
      {S(kelp::format("{:<8?}", Duration::MILLISECOND)), "1ms     "},
      {S(kelp::format("{:^8?}", Duration::MILLISECOND)), "  1ms   "},
      {S(kelp::format("{:*>+8?}", Duration::MILLISECOND)), "****+1ms"},
      {S(kelp::format("{:>6?}", Duration::MICROSECOND)), "   1µs"},
      {S(kelp::format("{:é^9.1?}", Duration::new_(1, 500'000'000))), "éé1.5sééé"},
      {S(kelp::format("{:>2?}", Duration::from_secs(100))), "100s"},
      {S(kelp::format("{:>23.0?}", Duration::MAX)), "  18446744073709551616s"},
      {S(kelp::format("{:08?}", Duration::MILLISECOND)), "1ms     "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DurationDebug, LongPrecisionPadsWithZeros) {
  const std::string got = S(kelp::format("{:.200?}", Duration::new_(1, 5)));
  // The fraction supplies 9 digits, so 191 zeros make up the 200 asked for.
  EXPECT_EQ(got, "1.000000005" + std::string(191, '0') + "s");
}

TEST(DurationDebug, MatchesDecimalReference) {
  std::mt19937_64 rng(42);
  const std::uint64_t secs_choices[] = {0, 1, 9, 999, U64_MAX};
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t secs = secs_choices[rng() % 5];
    // 999 is a marker for random seconds. Shifting by 0 to 63 bits spreads them over all
    // magnitudes, where a plain 64-bit draw would almost always have about 19 digits.
    if (secs == 999) secs = rng() >> (rng() % 64);
    // Nanos of every magnitude, with runs of 9s and trailing 5s to reach the
    // carry and tie paths.
    std::uint32_t nanos;
    switch (rng() % 4) {
      case 0: nanos = static_cast<std::uint32_t>(rng() % 1'000'000'000); break;
      case 1: nanos = static_cast<std::uint32_t>(rng() % 1'000'000); break;
      case 2: nanos = static_cast<std::uint32_t>(rng() % 1'000); break;
      default: {
        const std::uint32_t pats[] = {999'999'999, 999'999'500, 500'000'000, 250'000'000, 999'500,
                                      999'999, 995, 5, 1'500, 1'000'500, 999'950'000};
        // The divisor is the number of entries in pats and has to change with it.
        nanos = pats[rng() % 11];
      }
    }
    // nanos is below one second in every case above, so new_ carries nothing and cannot overflow
    // even with U64_MAX seconds.
    const Duration d = Duration::new_(secs, nanos);
    // The range is -1 to 11: -1 means no precision, and 10 and 11 ask for more digits than even
    // seconds have, which reaches the zero padding.
    const int precision = static_cast<int>(rng() % 13) - 1;
    const bool plus = rng() % 4 == 0;
    SCOPED_TRACE(parts(d) + " precision " + std::to_string(precision));
    std::string got;
    // A precision of -1 is never handed to the formatter; the format string without one is used
    // instead.
    if (precision < 0) got = plus ? S(kelp::format("{:+?}", d)) : S(kelp::format("{:?}", d));
    else got = plus ? S(kelp::format("{:+.*?}", precision, d)) : S(kelp::format("{:.*?}", precision, d));
    ASSERT_EQ(got, reference_debug(d, precision, plus));
  }
}

// Padding goes out in runs, not one write per fill character.
TEST(Duration, PaddedDebugInFewWrites) {
  CountingSink k;
  ASSERT_TRUE(kelp::format_to(k, "{:>1000?}", Duration::from_millis(1500)).is_ok());
  // The text "1.5s" takes 4 of the 1000 columns, which leaves 996 spaces on the left.
  EXPECT_EQ(k.out, std::string(996, ' ') + "1.5s");
  // The bound leaves room for how the runs are divided, but one write per space would need 996
  // calls.
  EXPECT_LE(k.calls, 12);
}

}  // namespace
