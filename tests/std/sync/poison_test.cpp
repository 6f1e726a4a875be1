// The panic counts and the poison flag they drive: a guard dropped while its
// thread panics poisons the lock, one taken while already panicking does
// not, and a poisoned lock still hands over its guard. A panic is simulated
// by raising this thread's count (the panic machinery's own increase and
// decrease).
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include <kelp/fmt/format.hpp>
#include <kelp/panicking/panic_count.hpp>
#include <kelp/panicking/panic_count_impl.hpp>
#include <kelp/sync/condvar.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/rwlock.hpp>

namespace {

namespace pc = kelp::panicking::panic_count;

std::string Fmt(const auto& fmt_result) { return std::string(fmt_result.as_string_view()); }

// Raises this thread's panic count for its life: the thread is panicking.
class SimulatedPanic {
 public:
  SimulatedPanic() { EXPECT_EQ(pc::increase(false), pc::IncreaseResult::Continue); }
  ~SimulatedPanic() { pc::decrease(); }
  SimulatedPanic(const SimulatedPanic&) = delete;
  SimulatedPanic& operator=(const SimulatedPanic&) = delete;
};

TEST(PanicCount, CountsAndTheFastPath) {
  EXPECT_FALSE(kelp::panicking::panicking());
  EXPECT_EQ(pc::GLOBAL_PANIC_COUNT.load(), 0u);
  {
    SimulatedPanic p;
    EXPECT_TRUE(kelp::panicking::panicking());
    EXPECT_EQ(pc::GLOBAL_PANIC_COUNT.load(), 1u);
    EXPECT_EQ(pc::get_count(), 1u);
    // Another thread sees the global count but its own count is zero.
    bool other = true;
    std::thread([&] { other = kelp::panicking::panicking(); }).join();
    EXPECT_FALSE(other);
    {
      SimulatedPanic nested;
      EXPECT_EQ(pc::get_count(), 2u);
    }
    EXPECT_EQ(pc::get_count(), 1u);
  }
  EXPECT_FALSE(kelp::panicking::panicking());
  EXPECT_EQ(pc::GLOBAL_PANIC_COUNT.load(), 0u);
  EXPECT_EQ(pc::get_count(), 0u);
}

TEST(PanicCount, HookAndAlwaysAbortResults) {
  EXPECT_EQ(pc::increase(true), pc::IncreaseResult::Continue);
  // A panic inside the hook: counted globally, not on the thread.
  EXPECT_EQ(pc::increase(true), pc::IncreaseResult::PanicInHook);
  EXPECT_EQ(pc::get_count(), 1u);
  EXPECT_EQ(pc::GLOBAL_PANIC_COUNT.load(), 2u);
  pc::GLOBAL_PANIC_COUNT.fetch_sub(1);
  pc::finished_panic_hook();
  EXPECT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
  EXPECT_EQ(pc::get_count(), 2u);
  pc::decrease();
  pc::decrease();
  EXPECT_EQ(pc::GLOBAL_PANIC_COUNT.load(), 0u);
}

TEST(PanicCountDeathTest, AlwaysAbortIgnoresTheFlagBitForPanicking) {
  // In a child, as the flag is never cleared.
  EXPECT_EXIT(
      {
        pc::set_always_abort();
        bool ok = !kelp::panicking::panicking();       // bit 63 alone: nobody panics
        ok &= pc::increase(false) == pc::IncreaseResult::AlwaysAbort;
        ok &= pc::get_count() == 0;                     // not counted on the thread
        ok &= !kelp::panicking::panicking();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Raises or lowers this thread's panic count by hand, for the table below.
void set_panicking(bool on) {
  if (on) {
    EXPECT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
  } else {
    pc::decrease();
  }
}

// The rule of the guard: poisoned exactly when its thread was not panicking
// at acquisition and is at release. Write guards of the RwLock follow it;
// read guards never poison.
TEST(Poison, FlagTable) {
  struct Case {
    bool panicking_at_lock, panicking_at_drop, want_poisoned;
  };
  const Case cases[] = {
      {false, false, false},
      {false, true, true},
      {true, true, false},
      {true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.panicking_at_lock << c.panicking_at_drop);
    kelp::sync::Mutex<int> m(0);
    kelp::sync::RwLock<int> l(0);
    kelp::sync::RwLock<int> r(0);
    if (c.panicking_at_lock) set_panicking(true);
    auto g = m.lock().unwrap();
    auto w = l.write().unwrap();
    auto rg = r.read().unwrap();
    if (c.panicking_at_lock != c.panicking_at_drop) set_panicking(c.panicking_at_drop);
    { auto dying = std::move(g); }
    { auto dying = std::move(w); }
    { auto dying = std::move(rg); }
    if (c.panicking_at_drop) set_panicking(false);
    ASSERT_FALSE(kelp::panicking::panicking());
    EXPECT_EQ(m.is_poisoned(), c.want_poisoned);
    EXPECT_EQ(l.is_poisoned(), c.want_poisoned);
    EXPECT_FALSE(r.is_poisoned());
    EXPECT_EQ(m.lock().is_err(), c.want_poisoned);
    EXPECT_EQ(l.read().is_err(), c.want_poisoned);
    EXPECT_EQ(l.write().is_err(), c.want_poisoned);
    EXPECT_EQ(m.try_lock().is_err(), c.want_poisoned);
  }
}

// Poisons `m` as a panic in a thread holding its guard would.
template <class Lock>
void poison_by_panic(Lock& lock_result_source) {
  auto g = lock_result_source.lock().unwrap();
  SimulatedPanic p;
  { auto dying = std::move(g); }
}

TEST(Poison, PoisonedMutexStillHandsOverItsGuard) {
  kelp::sync::Mutex<int> m(6);
  poison_by_panic(m);
  ASSERT_TRUE(m.is_poisoned());
  {
    auto r = m.lock();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(Fmt(kelp::format("{:?}", r.error())), "PoisonError { .. }");
    EXPECT_EQ(Fmt(kelp::format("{}", r.error())), "poisoned lock: another task failed inside");
    EXPECT_EQ(*r.error().get_ref(), 6);
    *r.error().get_mut() = 7;
    auto g = std::move(r).unwrap_err().into_inner();
    EXPECT_EQ(*g, 7);
    // Held: try_lock would block, whatever the flag says.
    auto t = m.try_lock();
    ASSERT_TRUE(t.is_err());
    EXPECT_TRUE(t.error().is_would_block());
    EXPECT_EQ(Fmt(kelp::format("{:?} / {}", t.error(), t.error())),
              "WouldBlock / try_lock failed because the operation would block");
    EXPECT_EQ(Fmt(kelp::format("{:?}", m)), "Mutex { data: <locked>, poisoned: true, .. }");
  }
  {
    auto t = m.try_lock();
    ASSERT_TRUE(t.is_err());
    ASSERT_TRUE(t.error().is_poisoned());
    EXPECT_EQ(Fmt(kelp::format("{:?} / {}", t.error(), t.error())),
              "Poisoned(..) / poisoned lock: another task failed inside");
    EXPECT_EQ(*t.error().poisoned().get_ref(), 7);
  }
  EXPECT_EQ(Fmt(kelp::format("{:?}", m)), "Mutex { data: 7, poisoned: true, .. }");
  m.clear_poison();
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(Fmt(kelp::format("{:?}", m)), "Mutex { data: 7, poisoned: false, .. }");
  poison_by_panic(m);
  auto inner = std::move(m).into_inner();
  ASSERT_TRUE(inner.is_err());
  EXPECT_EQ(std::move(inner).unwrap_err().into_inner(), 7);
}

TEST(Poison, CondvarWaitReportsAPoisonedMutex) {
  kelp::sync::Mutex<int> m(0);
  kelp::sync::Condvar cv;
  poison_by_panic(m);
  auto g = std::move(m.lock()).unwrap_err().into_inner();
  auto r = cv.wait_timeout(std::move(g), kelp::time::Duration::from_micros(10));
  ASSERT_TRUE(r.is_err());
  auto [g2, res] = std::move(r).unwrap_err().into_inner();
  EXPECT_TRUE(res.timed_out());
  EXPECT_EQ(*g2, 0);
  auto w = cv.wait_while(std::move(g2), [](int& v) { return v != 0; });
  EXPECT_TRUE(w.is_ok());  // the condition was false at once: no wait, so no new verdict
}

}  // namespace
