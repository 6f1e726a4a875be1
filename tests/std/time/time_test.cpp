// Timespec, Instant and SystemTime: differences, arithmetic at the limits of
// the signed seconds, the clock reading through the system-call seam, the
// text forms and the chrono interop.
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
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include <time.h>

#include "support/panic_capture.hpp"

namespace kelp::time {
// Lives in the namespace of Duration because GoogleTest finds PrintTo by argument-dependent
// lookup; it prints the raw fields, so a failing comparison shows the exact nanoseconds without
// rounding.
void PrintTo(const Duration& d, std::ostream* os) { *os << d.as_secs() << "s+" << d.subsec_nanos() << "ns"; }
}  // namespace kelp::time

namespace {

using kelp::sys::pal::unix::time::Timespec;
using kelp::time::Duration;
using kelp::time::Instant;
using kelp::time::SystemTime;
using kelp::time::SystemTimeError;

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();
// Also the widest distance in whole seconds between two signed counts: I64_MAX - I64_MIN = 2^64 -
// 1. Several limit cases below rest on that equality.
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Copies the text out, so the result stays valid after the temporary String passed in is gone, and
// GoogleTest can compare and print it.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }
// Shows the fields as stored. The nanoseconds count forward from tv_sec even for negative times,
// so one nanosecond before zero reads "-1s+999999999ns".
std::string T(const Timespec& t) { return std::to_string(t.tv_sec) + "s+" + std::to_string(t.tv_nsec) + "ns"; }

// Replaces clock_gettime for the life of the fixture; each reading returns
// `next` and records the clock asked for.
class FakeClock : public ::testing::Test {
 protected:
  // Static because the replacement function in SetUp captures nothing and so cannot reach a
  // fixture object. The value outlives each test, so a test calls set() before it relies on a
  // reading.
  static inline struct timespec next{};
  // An errno value to fail with, or 0 for a successful reading.
  static inline int fail_with = 0;
  static inline clockid_t last_clock = -1;

  // The table is saved before its entry is replaced; in the other order TearDown would put the
  // fake back. fail_with is cleared here because a static would otherwise carry a failure over
  // from an earlier test.
  void SetUp() override {
    saved_ = kelp::sys::testing::syscalls_mut();
    fail_with = 0;
    kelp::sys::testing::syscalls_mut().clock_gettime = [](clockid_t clock, struct timespec* ts) -> int {
      last_clock = clock;
      // Follows the contract of the real call: on failure it sets errno, returns -1 and leaves *ts
      // unwritten. The clock id is recorded before this point, so failed readings are recorded
      // too.
      if (fail_with != 0) {
        errno = fail_with;
        return -1;
      }
      *ts = next;
      return 0;
    };
  }
  // Without this, tests that run later in the same process, such as the ones reading the real
  // clocks, would still get the fake values.
  void TearDown() override { kelp::sys::testing::syscalls_mut() = saved_; }

  // Does no range check on purpose of the callers: tests pass nsec values such as -1 and
  // 1'000'000'000 through it to see how the clocks treat a malformed reading.
  static void set(std::int64_t sec, long nsec) {
    next.tv_sec = sec;
    next.tv_nsec = nsec;
  }

 private:
  kelp::sys::SyscallTable saved_{};
};

// A difference is a Result: Ok holds a - b when a is not earlier than b, and Err holds the size of
// the reversed difference, so both outcomes carry a non-negative Duration.
TEST(Timespec, SubTimespec) {
  struct Case {
    Timespec a, b;
    bool ok;
    // Unsigned, since a span between signed seconds can be as large as U64_MAX and would not fit
    // an int64_t.
    std::uint64_t secs;
    std::uint32_t nanos;
  };
  // The borrow case: 5s+100ns less 2s+300ns becomes 4s+1'000'000'100ns less 2s+300ns, which is
  // 2s+999'999'800ns. The row after it swaps the roles of the seconds and expects the same size as
  // an error. In the last row the borrow takes one second off the widest span, giving U64_MAX - 1.
  const Case cases[] = {
      {{5, 300}, {2, 100}, true, 3, 200},
      {{5, 100}, {2, 300}, true, 2, 999'999'800},  // borrow
      {{2, 300}, {5, 100}, false, 2, 999'999'800},
      {{1, 5}, {1, 5}, true, 0, 0},
      {{-1, 0}, {-2, 999'999'999}, true, 0, 1},
      {{I64_MAX, 999'999'999}, {I64_MIN, 0}, true, U64_MAX, 999'999'999},  // the widest span
      {{I64_MIN, 0}, {I64_MAX, 999'999'999}, false, U64_MAX, 999'999'999},
      {{I64_MAX, 0}, {I64_MIN, 1}, true, U64_MAX - 1, 999'999'999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(T(c.a) + " - " + T(c.b));
    auto r = c.a.sub_timespec(c.b);
    // Must be an ASSERT: the next line opens value() or error() according to c.ok, and a mismatch
    // would open the side that is not there.
    ASSERT_EQ(r.is_ok(), c.ok);
    EXPECT_EQ(c.ok ? r.value() : r.error(), Duration::new_(c.secs, c.nanos));
  }
  // Seconds decide the order before nanoseconds do, so 1s+999'999'999ns is less than 2s, and a
  // negative second with some nanoseconds is still below zero.
  EXPECT_LT((Timespec{1, 999'999'999}), (Timespec{2, 0}));
  EXPECT_LT((Timespec{-1, 5}), (Timespec{0, 0}));
  EXPECT_EQ(S(kelp::format("{:?}", Timespec{-3, 7})), "Timespec { tv_sec: -3, tv_nsec: 7 }");
}

TEST(Timespec, AddAndSubtractAtTheLimits) {
  // The two lambdas give the table a typed Timespec parameter, so its rows can write the start as
  // a plain braced pair.
  const auto add = [](Timespec t, Duration d) { return t.checked_add_duration(d); };
  const auto sub = [](Timespec t, Duration d) { return t.checked_sub_duration(d); };
  const kelp::Option<Timespec> none;
  const auto some = [](std::int64_t s, std::uint32_t n) { return kelp::Option<Timespec>(Timespec{s, n}); };
  struct Case {
    const char* what;
    kelp::Option<Timespec> got, want;
  };
  // The rows come in pairs around each limit. I64_MIN + U64_MAX is exactly I64_MAX, so "whole
  // range up" fits, while one further nanosecond, carried into the seconds, does not. In "wrapped
  // sum below start" the true sum is 2^64 - 2; cut to 64 signed bits it would look like -2, a
  // plausible but wrong time, so none is required.
  const Case cases[] = {
      {"carry", add({1, 600'000'000}, Duration::new_(0, 500'000'000)), some(2, 100'000'000)},
      {"up to the top", add({I64_MAX - 1, 0}, Duration::new_(1, 999'999'999)), some(I64_MAX, 999'999'999)},
      {"carry past the top", add({I64_MAX, 999'999'999}, Duration::NANOSECOND), none},
      {"secs past the top", add({0, 0}, Duration::from_secs(std::uint64_t{1} << 63)), none},
      // Unsigned seconds beyond 2^63 still fit from a negative start.
      {"whole range up", add({I64_MIN, 0}, Duration::from_secs(U64_MAX)), some(I64_MAX, 0)},
      {"whole range plus one", add({I64_MIN, 1}, Duration::new_(U64_MAX, 999'999'999)), none},
      {"wrapped sum below start", add({-1, 0}, Duration::from_secs(U64_MAX)), none},
      {"borrow", sub({2, 100}, Duration::new_(0, 200)), some(1, 999'999'900)},
      {"below zero", sub({0, 0}, Duration::SECOND), some(-1, 0)},
      {"down to the bottom", sub({I64_MIN + 1, 0}, Duration::SECOND), some(I64_MIN, 0)},
      {"borrow past the bottom", sub({I64_MIN, 0}, Duration::NANOSECOND), none},
      {"secs past the bottom", sub({0, 0}, Duration::from_secs((std::uint64_t{1} << 63) + 1)), none},
      {"whole range down", sub({I64_MAX, 0}, Duration::from_secs(U64_MAX)), some(I64_MIN, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Presence is compared first, so that neither Option is dereferenced when empty.
    ASSERT_EQ(c.got.is_some(), c.want.is_some());
    if (c.got.is_some()) {
      EXPECT_EQ(T(*c.got), T(*c.want));
    }
  }

  // Adding then subtracting the same duration is the identity wherever it
  // does not overflow.
  std::mt19937_64 rng(3);
  // The generator has a fixed seed, so a failure can be repeated. The seconds of t cover the whole
  // signed range, negative starts included.
  for (int i = 0; i < 5000; ++i) {
    const Timespec t{static_cast<std::int64_t>(rng()), static_cast<std::uint32_t>(rng() % 1'000'000'000)};
    // Shifting by a random 0 to 63 bits varies the magnitude of the seconds. Unshifted values
    // would nearly all be huge, and short durations would hardly be tried.
    const Duration d = Duration::new_(rng() >> (rng() % 64), static_cast<std::uint32_t>(rng() % 1'000'000'000));
    auto up = t.checked_add_duration(d);
    // Sums that overflow have nothing to undo. For the others, subtracting d has to succeed,
    // because the result is t, which is known to fit.
    if (up.is_none()) continue;
    auto back = up->checked_sub_duration(d);
    ASSERT_TRUE(back.is_some());
    EXPECT_EQ(T(*back), T(t));
    // d is never negative, so up is not earlier than t and the difference must be Ok.
    EXPECT_EQ(up->sub_timespec(t).value(), d);
  }
}

// Drives two readings 999'999'999ns apart through the fake clock and compares the saturating,
// checked and operator forms of the difference in both directions.
TEST_F(FakeClock, InstantReadsTheMonotonicClock) {
  set(12, 5);
  const Instant a = Instant::now();
  EXPECT_EQ(last_clock, CLOCK_MONOTONIC);
  EXPECT_EQ(S(kelp::format("{:?}", a)), "Instant { tv_sec: 12, tv_nsec: 5 }");
  EXPECT_EQ(S(kelp::format("{:#?}", a)), "Instant {\n    tv_sec: 12,\n    tv_nsec: 5,\n}");
  set(13, 4);
  const Instant b = Instant::now();
  // Needs a borrow: 13s+4ns less 12s+5ns is 0s+999'999'999ns.
  EXPECT_EQ(b.duration_since(a), Duration::new_(0, 999'999'999));
  EXPECT_EQ(b - a, Duration::new_(0, 999'999'999));
  // A later argument gives zero, never a panic.
  EXPECT_EQ(a.duration_since(b), Duration::ZERO);
  EXPECT_EQ(a - b, Duration::ZERO);
  EXPECT_EQ(a.saturating_duration_since(b), Duration::ZERO);
  // The checked form is the one that tells "later argument" apart from "equal instants"; the forms
  // above give zero for both.
  EXPECT_TRUE(a.checked_duration_since(b).is_none());
  EXPECT_EQ(*b.checked_duration_since(a), Duration::new_(0, 999'999'999));
  set(20, 5);
  // elapsed() takes a new reading, so the value set just before counts: 20s+5ns less 12s+5ns is
  // 8s.
  EXPECT_EQ(a.elapsed(), Duration::from_secs(8));
  set(1, 0);
  // The clock now reads earlier than a, and elapsed() saturates to zero as duration_since does.
  EXPECT_EQ(a.elapsed(), Duration::ZERO);
  EXPECT_LT(a, b);
}

TEST_F(FakeClock, InstantArithmeticPanicsOnOverflow) {
  set(I64_MAX, 999'999'999);
  const Instant top = Instant::now();
  EXPECT_TRUE(top.checked_add(Duration::NANOSECOND).is_none());
  // The largest duration still fits here: I64_MAX - U64_MAX is I64_MIN and the nanoseconds cancel
  // to 0, which lands exactly on the lowest time.
  EXPECT_TRUE(top.checked_sub(Duration::MAX).is_some());
  KELP_EXPECT_PANIC((void)(top + Duration::NANOSECOND), "overflow when adding duration to instant");
  set(I64_MIN, 0);
  Instant bottom = Instant::now();
  EXPECT_TRUE(bottom.checked_sub(Duration::NANOSECOND).is_none());
  const char* sub_overflow = "overflow when subtracting duration from instant";
  KELP_EXPECT_PANIC((void)(bottom - Duration::NANOSECOND), sub_overflow);
  // A -= that panics leaves its target as it was.
  KELP_EXPECT_PANIC(bottom -= Duration::SECOND, sub_overflow);
  // Also a precondition for the += below, which reaches the top exactly only from an unchanged
  // bottom.
  EXPECT_EQ(bottom.as_timespec().tv_sec, I64_MIN);
  KELP_EXPECT_PANIC_HERE((void)bottom.sub(Duration::SECOND), sub_overflow);
  // I64_MIN + U64_MAX is I64_MAX, and 0 + 999'999'999 nanoseconds needs no carry, so this is the
  // largest duration that can be added without a panic.
  bottom += Duration::MAX;
  EXPECT_EQ(bottom.as_timespec().tv_sec, I64_MAX);
  EXPECT_EQ(bottom.as_timespec().tv_nsec, 999'999'999u);
}

TEST_F(FakeClock, SystemTimeReadsTheWallClock) {
  set(1'700'000'000, 250'000'000);
  const SystemTime now = SystemTime::now();
  EXPECT_EQ(last_clock, CLOCK_REALTIME);
  EXPECT_EQ(S(kelp::format("{:?}", now)), "SystemTime { tv_sec: 1700000000, tv_nsec: 250000000 }");
  EXPECT_EQ(now.duration_since(SystemTime::UNIX_EPOCH).value(), Duration::new_(1'700'000'000, 250'000'000));

  // Unlike Instant, which saturates, SystemTime reports a later argument as an error that holds
  // the distance between the two times.
  auto err = SystemTime::UNIX_EPOCH.duration_since(now);
  ASSERT_TRUE(err.is_err());
  EXPECT_EQ(err.error().duration(), Duration::new_(1'700'000'000, 250'000'000));
  EXPECT_EQ(S(kelp::format("{}", err.error())), "second time provided was later than self");
  // The debug form includes the duration; the display form checked above is a fixed sentence
  // without it.
  EXPECT_EQ(S(kelp::format("{:?}", SystemTimeError(Duration::from_millis(1500)))), "SystemTimeError(1.5s)");
  EXPECT_EQ(SystemTime::UNIX_EPOCH.saturating_duration_since(now), Duration::ZERO);

  // The fake clock still returns the reading that made now, so the elapsed times here are exact:
  // 10s for the past time, and an error of 1s for the one in the future.
  const SystemTime then = now - Duration::from_secs(10);
  EXPECT_EQ(then.elapsed().value(), Duration::from_secs(10));
  EXPECT_EQ((now + Duration::SECOND).elapsed().error().duration(), Duration::SECOND);
}

TEST(SystemTime, SaturatingAndPanickingArithmetic) {
  const SystemTime epoch = SystemTime::UNIX_EPOCH;
  EXPECT_EQ(T(epoch.saturating_sub(Duration::SECOND).as_timespec()), "-1s+0ns");
  const SystemTime bottom = SystemTime::from_timespec({I64_MIN, 0}).unwrap();
  const SystemTime top = SystemTime::from_timespec({I64_MAX, 999'999'999}).unwrap();
  EXPECT_EQ(bottom.saturating_sub(Duration::NANOSECOND), bottom);
  // Clamping replaces both fields, not just the seconds: the lower end is I64_MIN with 0ns, and
  // the upper end below is I64_MAX with 999'999'999ns.
  EXPECT_EQ(epoch.saturating_sub(Duration::MAX), bottom);
  EXPECT_EQ(epoch.saturating_add(Duration::MAX), top);
  EXPECT_EQ(top.saturating_add(Duration::NANOSECOND), top);
  EXPECT_EQ(epoch.saturating_add(Duration::SECOND), epoch + Duration::SECOND);
  EXPECT_TRUE(top.checked_add(Duration::NANOSECOND).is_none());
  EXPECT_TRUE(bottom.checked_sub(Duration::NANOSECOND).is_none());
  // The distance between the two ends is exactly Duration::MAX, so a difference of two valid times
  // cannot overflow.
  EXPECT_EQ(top.duration_since(bottom).value(), Duration::MAX);
  KELP_EXPECT_PANIC((void)(top + Duration::NANOSECOND), "overflow when adding duration to `SystemTime`");
  KELP_EXPECT_PANIC((void)(bottom - Duration::NANOSECOND), "overflow when subtracting duration from `SystemTime`");
  SystemTime t = epoch;
  t += Duration::from_millis(1500);
  t -= Duration::from_secs(2);
  // 0 + 1.5s - 2s is -0.5s, stored as second -1 plus 500'000'000ns.
  EXPECT_EQ(T(t.as_timespec()), "-1s+500000000ns");
  EXPECT_EQ(kelp::time::UNIX_EPOCH, epoch);
}

// Two kinds of bad reading are covered: the call itself fails with an errno, or it succeeds but
// gives nanoseconds outside 0 to 999'999'999. Both end in a panic from an unwrap, with different
// messages.
TEST_F(FakeClock, FailedOrInvalidReadingsPanic) {
  fail_with = EINVAL;
  // The clock's own unwrap, in the library.
  const kelp_test::Caught c = kelp_test::catch_panic([] { (void)Instant::now(); });
  EXPECT_TRUE(c.panicked);
  EXPECT_EQ(c.message,
            "called `Result::unwrap()` on an `Err` value: Os { code: 22, kind: InvalidInput, message: \"Invalid "
            "argument\" }");
  // This panic is raised inside the library and names the library's file, not the line of the
  // caller, in contrast to the arithmetic operators. That is why catch_panic is used directly: the
  // macros do not expose the location.
  EXPECT_EQ(c.file, "library/std/src/sys/pal/unix/time.cpp");
  const char* invalid =
      "called `Result::unwrap()` on an `Err` value: Error { kind: InvalidData, message: \"invalid timestamp\" }";
  fail_with = EPERM;
  KELP_EXPECT_PANIC((void)SystemTime::now(),
                    "called `Result::unwrap()` on an `Err` value: Os { code: 1, kind: PermissionDenied, message: "
                    "\"Operation not permitted\" }");
  // The call has to succeed again, or the readings below would stop at the OS error and never
  // reach the nanosecond check.
  fail_with = 0;
  set(1, 1'000'000'000);
  KELP_EXPECT_PANIC((void)Instant::now(), invalid);
  set(1, -1);
  KELP_EXPECT_PANIC((void)SystemTime::now(), invalid);
  set(1, 999'999'999);
  // The largest nanosecond count that is accepted, one below the value rejected above.
  EXPECT_EQ(Instant::now().as_timespec().tv_nsec, 999'999'999u);
}

// Uses TEST, not the fixture, so the real clocks are read. A chrono reading is taken between two
// library readings and must fall between them, which shows that both sides count from the same
// origin. The comparisons allow equality because successive readings may coincide.
TEST(Clocks, RealReadingsAreMonotonicAndMatchChrono) {
  const Instant a = Instant::now();
  const auto mid = std::chrono::steady_clock::now();
  const Instant b = Instant::now();
  EXPECT_LE(a, b);
  EXPECT_LE(a, kelp::time::from_chrono(mid));
  EXPECT_LE(kelp::time::from_chrono(mid), b);
  EXPECT_GE(b.elapsed(), Duration::ZERO);

  const SystemTime s = SystemTime::now();
  const auto wall = std::chrono::system_clock::now();
  const SystemTime s2 = SystemTime::now();
  EXPECT_LE(s, kelp::time::from_chrono(wall));
  EXPECT_LE(kelp::time::from_chrono(wall), s2);
  EXPECT_TRUE(s.duration_since(SystemTime::UNIX_EPOCH).is_ok());
}

TEST(Clocks, ChronoTimePointRoundTrips) {
  using namespace std::chrono;
  std::mt19937_64 rng(5);
  for (int i = 0; i < 5000; ++i) {
    // The cast keeps all 64 bits, so about half of the time points lie before the epoch, where the
    // split into seconds and nanoseconds has to round down.
    const auto ns = static_cast<std::int64_t>(rng());
    const steady_clock::time_point tp{nanoseconds(ns)};
    EXPECT_EQ(kelp::time::to_chrono(kelp::time::from_chrono(tp)), tp);
    const system_clock::time_point wp{nanoseconds(ns)};
    EXPECT_EQ(kelp::time::to_chrono(kelp::time::from_chrono(wp)), wp);
  }
  // Before the epoch the nanoseconds stay non-negative.
  EXPECT_EQ(T(kelp::time::from_chrono(system_clock::time_point(nanoseconds(-1))).as_timespec()), "-1s+999999999ns");
  EXPECT_EQ(T(kelp::time::from_chrono(sys_seconds(seconds(86400))).as_timespec()), "86400s+0ns");
  EXPECT_EQ(kelp::time::to_chrono(SystemTime::UNIX_EPOCH), system_clock::time_point{});
  const char* overflow = "overflow converting a time to a std::chrono::time_point";
  // A 64-bit nanosecond count spans roughly 292 years either side of the epoch, so the extreme
  // seconds of a Timespec cannot be represented and must panic instead of wrapping.
  KELP_EXPECT_PANIC((void)kelp::time::to_chrono(SystemTime::from_timespec({I64_MAX, 0}).unwrap()), overflow);
  KELP_EXPECT_PANIC((void)kelp::time::to_chrono(Instant::from_timespec({I64_MIN, 0}).unwrap()), overflow);
}

TEST(Clocks, FromTimespecRejectsNanosecondsOfASecondOrMore) {
  struct Case {
    Timespec t;
    bool ok;
  };
  // The check concerns the nanoseconds alone: the extreme seconds are accepted with a valid count,
  // and no count is normalised by carrying into the seconds.
  constexpr Case cases[] = {
      {{0, 0}, true},
      {{-1, 999'999'999}, true},
      {{I64_MAX, 999'999'999}, true},
      {{0, 1'000'000'000}, false},
      {{5, 4'294'967'295u}, false},  // a negative C nanosecond count, narrowed
      {{I64_MIN, 2'000'000'000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(T(c.t));
    auto s = SystemTime::from_timespec(c.t);
    auto i = Instant::from_timespec(c.t);
    // Guards the value() and error() calls below, which need the matching side to be present.
    ASSERT_EQ(s.is_ok(), c.ok);
    ASSERT_EQ(i.is_ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(s.value().as_timespec(), c.t);
      EXPECT_EQ(i.value().as_timespec(), c.t);
    } else {
      EXPECT_EQ(s.error().kind(), kelp::io::ErrorKind::InvalidData);
      EXPECT_EQ(S(kelp::format("{}", s.error())), "invalid timestamp");
      EXPECT_EQ(S(kelp::format("{}", i.error())), "invalid timestamp");
    }
  }
  // The arithmetic on an accepted value carries correctly at the top.
  const SystemTime t = SystemTime::from_timespec({0, 999'999'999}).unwrap();
  // The sum is 1'999'999'998ns, above one second but still within 32 unsigned bits, and one carry
  // brings it back into range.
  EXPECT_EQ(T((t + Duration::new_(0, 999'999'999)).as_timespec()), "1s+999999998ns");
}

// Every time point of both clocks converts out and back at the ends of the
// nanosecond range: the smallest one used to overflow in secs * 10^9.
TEST(Clocks, ChronoTimePointLimitsRoundTrip) {
  using namespace std::chrono;
  // Besides the two ends, the values sit on and next to whole seconds on both sides of zero, where
  // rounding down and the remainder change.
  constexpr std::int64_t edges[] = {I64_MIN,     I64_MIN + 1, I64_MIN + 999'999'999, I64_MIN + 1'000'000'000,
                                    -1'000'000'001, -1'000'000'000, -999'999'999, -1, 0, 1,
                                    999'999'999, 1'000'000'000, I64_MAX - 1'000'000'000, I64_MAX - 1, I64_MAX};
  for (std::int64_t ns : edges) {
    SCOPED_TRACE(ns);
    const system_clock::time_point wp{nanoseconds(ns)};
    const SystemTime s = kelp::time::from_chrono(wp);
    EXPECT_EQ(kelp::time::to_chrono(s), wp);
    // from_chrono must yield a normalised value, so from_timespec has to accept its fields and
    // give back the same time.
    EXPECT_EQ(SystemTime::from_timespec(s.as_timespec()).unwrap(), s);
    const steady_clock::time_point tp{nanoseconds(ns)};
    EXPECT_EQ(kelp::time::to_chrono(kelp::time::from_chrono(tp)), tp);
  }
  // The lowest count is -9223372036.854775808s. Rounded down, that is second -9223372037 plus
  // 145'224'192ns. That second times 10^9 lies below I64_MIN even though the full sum fits, so the
  // way back cannot simply multiply and then add.
  EXPECT_EQ(T(kelp::time::from_chrono(system_clock::time_point::min()).as_timespec()), "-9223372037s+145224192ns");
  EXPECT_EQ(T(kelp::time::from_chrono(steady_clock::time_point::max()).as_timespec()), "9223372036s+854775807ns");
  // One nanosecond beyond either end does not fit.
  const SystemTime bottom = kelp::time::from_chrono(system_clock::time_point::min());
  const SystemTime top = kelp::time::from_chrono(system_clock::time_point::max());
  const Instant ibottom = kelp::time::from_chrono(steady_clock::time_point::min());
  const char* overflow = "overflow converting a time to a std::chrono::time_point";
  // The subtraction itself is well within the range of SystemTime; it is the conversion back to
  // chrono that panics, as the expected message shows.
  KELP_EXPECT_PANIC((void)kelp::time::to_chrono((bottom - Duration::NANOSECOND)), overflow);
  KELP_EXPECT_PANIC((void)kelp::time::to_chrono((top + Duration::NANOSECOND)), overflow);
  KELP_EXPECT_PANIC((void)kelp::time::to_chrono((ibottom - Duration::NANOSECOND)), overflow);
}

// Coarse and floating chrono counts: whole range of the signed seconds
// without overflow in the conversion, and a clear panic beyond it.
TEST(Clocks, CoarseAndFloatingChronoTimePoints) {
  using namespace std::chrono;
  using sys_ms = time_point<system_clock, milliseconds>;
  using sys_min = time_point<system_clock, minutes>;
  using sys_f = time_point<system_clock, duration<double>>;
  // These seconds fit a Timespec directly but would overflow if they were first scaled to
  // nanoseconds, so the conversion has to split off the seconds in the source's own unit.
  EXPECT_EQ(T(kelp::time::from_chrono(sys_seconds::max()).as_timespec()), "9223372036854775807s+0ns");
  EXPECT_EQ(T(kelp::time::from_chrono(sys_seconds::min()).as_timespec()), "-9223372036854775808s+0ns");
  EXPECT_EQ(T(kelp::time::from_chrono(sys_ms(milliseconds(-1))).as_timespec()), "-1s+999000000ns");
  // I64_MIN milliseconds is -9223372036854775.808s, which rounds down to ...776 and leaves 192ms
  // counted forward.
  EXPECT_EQ(T(kelp::time::from_chrono(sys_ms::min()).as_timespec()), "-9223372036854776s+192000000ns");
  EXPECT_EQ(T(kelp::time::from_chrono(sys_min(minutes(-2))).as_timespec()), "-120s+0ns");
  // Floating counts round down as well: -1.5s is second -2 plus half a second, not second -1 minus
  // a half.
  EXPECT_EQ(T(kelp::time::from_chrono(sys_f(duration<double>(-1.5))).as_timespec()), "-2s+500000000ns");
  EXPECT_EQ(T(kelp::time::from_chrono(sys_f(duration<double>(2.25))).as_timespec()), "2s+250000000ns");
  const char* out_of_range = "std::chrono::time_point out of range for a time";
  // The source unit is coarser than a second, so its extreme counts times 60 go beyond the signed
  // seconds.
  KELP_EXPECT_PANIC((void)kelp::time::from_chrono(sys_min::max()), out_of_range);
  KELP_EXPECT_PANIC((void)kelp::time::from_chrono(sys_min::min()), out_of_range);
  // 2^63 is one more than I64_MAX and exact as a double, so it is the first whole second out of
  // range. The range is not symmetric: -2^63 equals I64_MIN and is accepted below.
  KELP_EXPECT_PANIC((void)kelp::time::from_chrono(sys_f(duration<double>(0x1p63))), out_of_range);
  const sys_f nan{duration<double>(std::numeric_limits<double>::quiet_NaN())};
  // NaN compares false with any bound, so a range test that merely looks for values too low or too
  // high would let it through to the integer conversion.
  KELP_EXPECT_PANIC((void)kelp::time::from_chrono(nan), out_of_range);
  EXPECT_EQ(T(kelp::time::from_chrono(sys_f(duration<double>(-0x1p63))).as_timespec()), "-9223372036854775808s+0ns");
}

// The clocks' operators report the line that uses them.
TEST(Clocks, OperatorPanicsReportTheCallersLine) {
  const SystemTime top = SystemTime::from_timespec({I64_MAX, 999'999'999}).unwrap();
  const SystemTime bottom = SystemTime::from_timespec({I64_MIN, 0}).unwrap();
  const Instant itop = Instant::from_timespec({I64_MAX, 999'999'999}).unwrap();
  const Instant ibottom = Instant::from_timespec({I64_MIN, 0}).unwrap();
  const Duration ns = Duration::NANOSECOND;
  KELP_EXPECT_PANIC_HERE((void)(top + ns), "overflow when adding duration to `SystemTime`");
  KELP_EXPECT_PANIC_HERE((void)(bottom - ns), "overflow when subtracting duration from `SystemTime`");
  KELP_EXPECT_PANIC_HERE((void)(itop + ns), "overflow when adding duration to instant");
  KELP_EXPECT_PANIC_HERE((void)(ibottom - ns), "overflow when subtracting duration from instant");
  SystemTime s = top;
  Instant i = ibottom;
  KELP_EXPECT_PANIC_HERE(s += ns, "overflow when adding duration to `SystemTime`");
  KELP_EXPECT_PANIC_HERE(i -= ns, "overflow when subtracting duration from instant");
  // The macro runs its statement through a by-reference capture, so s and i themselves were the
  // targets; they must keep their values after the compound operators panic.
  EXPECT_EQ(s, top);
  EXPECT_EQ(i, ibottom);
  // The difference of two instants still picks its own operator.
  EXPECT_EQ(ibottom - itop, Duration::ZERO);
}

}  // namespace
