// The front-ends: guards and their moves, try_lock results, the scoped
// locks, the condition variable's waits and time-outs, and the Debug and
// Display forms, for the poisoning locks and the nonpoison ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/panicking/panic_count_impl.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sync/condvar.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/nonpoison.hpp>
#include <kelp/sync/rwlock.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::time::Duration;

// The std::string copies the text before the temporary that format() returns is destroyed, so no
// view outlives its buffer.
#define Fmt(...) std::string(kelp::format(__VA_ARGS__).as_string_view())

TEST(Mutex, GuardsLockAndUnlock) {
  // The arguments after std::in_place go to the vector's constructor: (3, 1) builds three ones, so
  // one push_back gives size 4.
  kelp::sync::Mutex<std::vector<int>> m(std::in_place, 3, 1);
  {
    auto g = m.lock().unwrap();
    g->push_back(2);
    EXPECT_EQ(g->size(), 4u);
    // try_lock() probes from the same thread because it returns an error on a held lock, where
    // lock() would wait on its own holder.
    EXPECT_TRUE(m.try_lock().is_err());
    // Moving the guard moves the lock; the moved-from guard releases nothing.
    auto h = std::move(g);
    EXPECT_TRUE(m.try_lock().is_err());
    h->push_back(5);
  }
  auto t = m.try_lock();
  ASSERT_TRUE(t.is_ok());
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((std::vector<int>{1, 1, 1, 2, 5}), *t.value());
}

TEST(Mutex, MoveAssignmentReleasesTheOldLock) {
  kelp::sync::Mutex<int> a(1), b(2);
  auto ga = a.lock().unwrap();
  auto gb = b.lock().unwrap();
  // The old lock has to be released by the assignment itself: ga no longer refers to a afterwards,
  // so nothing later could unlock it.
  ga = std::move(gb);  // a is released, ga now holds b
  // The guard inside this result is a temporary and goes at the end of the statement, so a is free
  // again.
  EXPECT_TRUE(a.try_lock().is_ok());
  EXPECT_TRUE(b.try_lock().is_err());
  EXPECT_EQ(*ga, 2);
}

TEST(Mutex, DefaultValueAndScopedLock) {
  kelp::sync::Mutex<> unit;
  {
    kelp::sync::MutexLock lock(unit);
    EXPECT_TRUE(unit.try_lock().is_err());
  }
  EXPECT_TRUE(unit.try_lock().is_ok());
  // The int starts value-initialized at 0, which is why adding 4 under the scoped lock gives
  // exactly 4 below.
  kelp::sync::Mutex<int> n;
  {
    kelp::sync::MutexLock lock(n);
    *lock += 4;
  }
  EXPECT_EQ(*n.lock().unwrap(), 4);
}

// The guard's accessors are noexcept: the panic aborts.
TEST(MutexDeathTest, MovedFromGuardPanics) {
  kelp::sync::Mutex<int> m(1);
  auto g = m.lock().unwrap();
  auto h = std::move(g);
  // The statement runs in a child process and the message is matched against that child's standard
  // error, so the abort does not end this test run.
  EXPECT_DEATH((void)*g, "lock guard used after it was moved from");
}

TEST(Mutex, ScopedLockOfAPoisonedMutexPanics) {
  kelp::sync::Mutex<int> m(1);
  {
    auto g = m.lock().unwrap();
    namespace pc = kelp::panicking::panic_count;
    // The order matters: the guard is taken first, then the count is raised, then the guard is
    // dropped in the inner block. Raised before the lock, the count would not lead to poisoning.
    // The decrease() afterwards keeps the simulated panic from leaking into later checks and
    // tests.
    ASSERT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
    { auto dying = std::move(g); }
    pc::decrease();
  }
  ASSERT_TRUE(m.is_poisoned());
  const char* poisoned = "called `Result::unwrap()` on an `Err` value: PoisonError { .. }";
  KELP_EXPECT_PANIC({ kelp::sync::MutexLock lock(m); }, poisoned);
  kelp::sync::RwLock<int> l(1);
  {
    auto g = l.write().unwrap();
    namespace pc = kelp::panicking::panic_count;
    ASSERT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
    { auto dying = std::move(g); }
    pc::decrease();
  }
  // A reader fails as well: the flag is set by exclusive guards only, but shared acquisition
  // reports it too.
  KELP_EXPECT_PANIC({ kelp::sync::ReadLock lock(l); }, poisoned);
  KELP_EXPECT_PANIC({ kelp::sync::WriteLock lock(l); }, poisoned);
  // The failed scoped locks released what they took.
  EXPECT_FALSE(m.try_lock().error().is_would_block());
  // The flag stays set, so try_write() gives an error either way. Only the kind tells the two
  // states apart: would-block would mean a scoped lock had kept its hold, poisoned means the lock
  // was free to take.
  EXPECT_FALSE(l.try_write().error().is_would_block());
}

TEST(RwLock, ReadersShareWritersExclude) {
  kelp::sync::RwLock<int> l(1);
  {
    auto r1 = l.read().unwrap();
    auto r2 = l.try_read();
    ASSERT_TRUE(r2.is_ok());
    EXPECT_EQ(*r1 + *r2.value(), 2);
    EXPECT_TRUE(l.try_write().is_err());
    EXPECT_TRUE(l.try_write().error().is_would_block());
    // Debug shows the value while other readers hold the lock; under a writer, in the next block,
    // it prints <locked> instead of waiting.
    EXPECT_EQ(Fmt("{:?}", l), "RwLock { data: 1, poisoned: false, .. }");
    EXPECT_EQ(Fmt("{:?} {}", r1, r1), "1 1");
  }
  {
    auto w = l.write().unwrap();
    *w = 9;
    EXPECT_TRUE(l.try_read().is_err());
    EXPECT_EQ(Fmt("{:?}", l), "RwLock { data: <locked>, poisoned: false, .. }");
    EXPECT_EQ(Fmt("{:?} {}", w, w), "9 9");
  }
  {
    kelp::sync::ReadLock r(l);
    EXPECT_EQ(*r, 9);
  }
  {
    kelp::sync::WriteLock w(l);
    *w = 10;
  }
  // into_inner() consumes the lock, so the guards above are confined to blocks that have ended by
  // now.
  EXPECT_EQ(*std::move(l).into_inner(), 10);
}

TEST(Condvar, TimeoutsAndForms) {
  kelp::sync::Mutex<int> m(0);
  kelp::sync::Condvar cv;
  EXPECT_EQ(Fmt("{:?}", cv), "Condvar { .. }");
  auto g = m.lock().unwrap();
  // The wait takes the guard by value and hands it back as the first of a pair, with the time-out
  // result second. Each later wait must be given the guard returned by the one before.
  auto r = cv.wait_timeout(std::move(g), Duration::from_micros(50)).unwrap();
  EXPECT_TRUE(r.second.timed_out());
  EXPECT_EQ(Fmt("{:?}", r.second), "WaitTimeoutResult(true)");
  EXPECT_EQ(Fmt("{:?}", kelp::sync::WaitTimeoutResult(false)), "WaitTimeoutResult(false)");
  // The lock is held again after the wait.
  EXPECT_TRUE(m.try_lock().is_err());
  // The condition never turns false: timed out once the time is spent.
  auto w = cv.wait_timeout_while(std::move(r.first), Duration::from_micros(50), [](int& v) { return v == 0; })
               .unwrap();
  EXPECT_TRUE(w.second.timed_out());
  // The condition is false at once: no wait.
  *w.first = 1;
  // The predicate says whether to go on waiting. With the value at 1 it is false on the first
  // check; a wait that slept before checking could hold the test for an hour.
  auto w2 = cv.wait_timeout_while(std::move(w.first), Duration::from_secs(3600), [](int& v) { return v == 0; })
                .unwrap();
  EXPECT_FALSE(w2.second.timed_out());
}

TEST(Condvar, WaitWhileAcrossThreads) {
  kelp::sync::Mutex<int> m(0);
  kelp::sync::Condvar cv;
  // Each increment's guard is a temporary released at the end of its statement, so notify_all()
  // runs without the lock. If all three increments come before the main thread locks, its
  // predicate is false at once and no notification is needed.
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) {
      *m.lock().unwrap() += 1;
      cv.notify_all();
    }
  });
  auto g = cv.wait_while(m.lock().unwrap(), [](int& v) { return v < 3; }).unwrap();
  EXPECT_EQ(*g, 3);
  // A long time-out that a notification cuts short is not a time-out.
  auto w = cv.wait_timeout_while(std::move(g), Duration::from_secs(3600), [](int& v) { return v < 3; }).unwrap();
  // The value is already 3 when this wait begins, so the predicate ends it on the first check.
  EXPECT_FALSE(w.second.timed_out());
  // Joining while w still holds m cannot deadlock: the value 3 shows that the last increment is
  // done, and the notify_all() left to the thread needs no lock.
  t.join();
}

TEST(Nonpoison, LocksAndForms) {
  using namespace kelp::sync::nonpoison;
  Mutex<int> m(1);
  {
    // There is no poison to report, so lock() gives the guard itself and needs no unwrap();
    // try_lock() can fail only with WouldBlock.
    auto g = m.lock();
    *g += 1;
    auto t = m.try_lock();
    ASSERT_TRUE(t.is_err());
    EXPECT_EQ(Fmt("{:?} / {}", t.error(), t.error()), "WouldBlock / try_lock failed because the operation would block");
    EXPECT_EQ(Fmt("{:?}", m), "Mutex { data: <locked>, .. }");
    EXPECT_EQ(Fmt("{:?} {}", g, g), "2 2");
  }
  EXPECT_EQ(Fmt("{:?}", m), "Mutex { data: 2, .. }");
  // The text is longer than 12 characters, so the minimum width adds no padding; the bar shows
  // where the output ends.
  EXPECT_EQ(Fmt("{:>12}|", WouldBlock{}), "try_lock failed because the operation would block|");
  {
    MutexLock lock(m);
    *lock = 3;
  }
  EXPECT_EQ(std::move(m).into_inner(), 3);

  RwLock<kelp::String> l(kelp::String::from("a"));
  {
    auto r1 = l.read();
    auto r2 = l.read();
    EXPECT_TRUE(l.try_write().is_err());
    EXPECT_EQ(Fmt("{:?}", l), "RwLock { data: \"a\", .. }");
    EXPECT_EQ(Fmt("{} {:?}", r1, r2), "a \"a\"");
  }
  {
    auto w = l.write();
    w->push_str("b");
    EXPECT_EQ(Fmt("{:?}", l), "RwLock { data: <locked>, .. }");
    EXPECT_TRUE(l.try_read().is_err());
  }
  {
    ReadLock r(l);
    EXPECT_EQ(Fmt("{}", *r), "ab");
  }
  {
    WriteLock w(l);
    w->push_str("c");
  }
  // The temporary guard lives to the end of the full expression, so the string is still locked
  // while it is formatted.
  EXPECT_EQ(Fmt("{}", *l.try_write().value()), "abc");

  Condvar cv;
  EXPECT_EQ(Fmt("{:?}", cv), "Condvar { .. }");
  Mutex<bool> ready(false);
  auto g = ready.lock();
  // This condition variable borrows the guard instead of consuming it, so the same g serves every
  // wait below.
  EXPECT_TRUE(cv.wait_timeout(g, Duration::from_micros(50)).timed_out());
  EXPECT_TRUE(ready.try_lock().is_err());  // held again
  EXPECT_TRUE(cv.wait_timeout_while(g, Duration::from_micros(50), [](bool& r) { return !r; }).timed_out());
  // g is held when the thread starts, so its store has to wait until wait_while() releases the
  // mutex. The notification therefore cannot come before the wait and be lost.
  std::thread t([&] {
    *ready.lock() = true;
    cv.notify_one();
  });
  cv.wait_while(g, [](bool& r) { return !r; });
  EXPECT_TRUE(*g);
  t.join();
}

TEST(Layout, FrontEndsAreTheStateWordsThenTheValue) {
  kelp::sync::Mutex<int> m(0);
  auto base = reinterpret_cast<const unsigned char*>(&m);
  // memcpy reads the object's bytes as a word without breaking the aliasing rules.
  auto as_word = [](const unsigned char* p) {
    unsigned v;
    std::memcpy(&v, p, 4);
    return v;
  };
  {
    auto g = m.lock().unwrap();
    // One uncontended holder makes the state word 1. The flag byte follows at offset 4, and the
    // int's 4-byte alignment then puts the value at offset 8, where it is read after the unlock.
    EXPECT_EQ(as_word(base), 1u);
    EXPECT_EQ(base[4], 0u);  // the poison flag
    *g = 0x12345678;
  }
  EXPECT_EQ(as_word(base), 0u);
  EXPECT_EQ(as_word(base + 8), 0x12345678u);

  kelp::sync::RwLock<int> l(0);
  auto lbase = reinterpret_cast<const unsigned char*>(&l);
  {
    auto r1 = l.read().unwrap();
    auto r2 = l.read().unwrap();
    // The state word counts readers, so two guards make it 2; a writer instead sets the low 30
    // bits, 0x3FFFFFFF.
    EXPECT_EQ(as_word(lbase), 2u);
  }
  {
    auto w = l.write().unwrap();
    EXPECT_EQ(as_word(lbase), 0x3FFFFFFFu);
    EXPECT_EQ(as_word(lbase + 4), 0u);  // writer_notify
  }
}

}  // namespace

namespace {

TEST(MappedGuard, HoldsTheLockAndPoisonsLikeItsGuard) {
  struct Pair {
    int a = 1;
    std::vector<int> b{2, 3};
  };
  kelp::sync::Mutex<Pair> m;
  {
    auto b = kelp::sync::MutexGuard<Pair>::map(m.lock().unwrap(), [](Pair& p) -> std::vector<int>& { return p.b; });
    EXPECT_TRUE(m.try_lock().is_err());
    b->push_back(4);
    // Mapping a mapped guard narrows it further and passes the lock on. The reference points into
    // the vector's buffer, so the push_back, which may reallocate, has to come first. {2, 3, 4}
    // then becomes {2, 3, 5} through last.
    auto last = kelp::sync::MappedMutexGuard<std::vector<int>>::map(std::move(b),
                                                                     [](std::vector<int>& v) -> int& { return v.back(); });
    *last = 5;
    EXPECT_EQ(Fmt("{:?} {}", last, last), "5 5");
    EXPECT_TRUE(m.try_lock().is_err());
  }
  {
    auto g = m.lock().unwrap();
    EXPECT_EQ((std::vector<int>{2, 3, 5}), g->b);
  }
  // Dropped while panicking: poisons the mutex.
  {
    auto a = kelp::sync::MutexGuard<Pair>::map(m.lock().unwrap(), [](Pair& p) -> int& { return p.a; });
    namespace pc = kelp::panicking::panic_count;
    ASSERT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
    { auto dying = std::move(a); }
    pc::decrease();
  }
  EXPECT_TRUE(m.is_poisoned());
  // Poisoned rather than would-block also shows that the mapped guard released the mutex.
  EXPECT_TRUE(m.try_lock().error().is_poisoned());
}

}  // namespace

namespace {

// Only a panic that begins while a guard is held poisons, and only through
// a guard of exclusive access to a poisoning lock.
TEST(Poisoning, OnlyAPanicBegunUnderAnExclusiveGuard) {
  namespace pc = kelp::panicking::panic_count;
  kelp::sync::Mutex<int> m(1);
  kelp::sync::RwLock<int> l(1);
  kelp::sync::nonpoison::Mutex<int> n(1);
  // The count is raised before the three guards are taken and lowered after they are dropped, so
  // no panic begins under them.
  ASSERT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
  {
    auto g = m.lock().unwrap();    // taken while panicking already
    auto w = l.write().unwrap();
    auto h = n.lock();
  }
  pc::decrease();
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_FALSE(l.is_poisoned());
  {
    auto r = l.read().unwrap();
    auto h = n.lock();
    // Here the panic does begin under the guards, but one is shared and the other belongs to a
    // lock without a flag.
    ASSERT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
    { auto dying = std::move(r); }
    { auto dying = std::move(h); }
    pc::decrease();
  }
  EXPECT_FALSE(l.is_poisoned());
  // This lock has no flag to ask about, so the check is that its guard released it during the
  // panic.
  EXPECT_TRUE(n.try_lock().is_ok());
}

// What each guard offers: map() on the poisoning guards and on a mapped
// mutex guard, Display besides Debug except on the mapped RwLock guards, and
// the sizes the layouts give (a lock pointer and the panicking flag).
namespace shapes {
using kelp::fmt::Kind;
using kelp::fmt::detail::Supports;
// Both overloads are needed because map() passes a mutable reference from exclusive guards and a
// const one from read guards.
struct Id {
  int& operator()(int& x) const { return x; }
  const int& operator()(const int& x) const { return x; }
};
// The requires-expression is never evaluated: a guard without a usable map() gives false instead
// of a compile error.
template <class G>
constexpr bool maps = requires(G g) { G::map(std::move(g), Id{}); };
template <class G>
constexpr bool displays = Supports<G, Kind::Display>;
namespace ks = kelp::sync;
namespace np = kelp::sync::nonpoison;
static_assert(maps<ks::MutexGuard<int>> && maps<ks::MappedMutexGuard<int>> && maps<ks::RwLockReadGuard<int>> &&
              maps<ks::RwLockWriteGuard<int>>);
static_assert(!maps<ks::MappedRwLockReadGuard<int>> && !maps<ks::MappedRwLockWriteGuard<int>> &&
              !maps<np::MutexGuard<int>> && !maps<np::RwLockReadGuard<int>> && !maps<np::RwLockWriteGuard<int>>);
static_assert(displays<ks::MutexGuard<int>> && displays<ks::MappedMutexGuard<int>> &&
              displays<np::RwLockWriteGuard<int>> && !displays<ks::MappedRwLockReadGuard<int>> &&
              !displays<ks::MappedRwLockWriteGuard<int>> && Supports<ks::MappedRwLockReadGuard<int>, Kind::Debug>);
// The sizes assume 8-byte pointers: a pointer plus a flag pads to 16, and a pointer alone is 8.
// Adding a member to a guard breaks this assertion.
static_assert(sizeof(ks::MutexGuard<int>) == 16 && sizeof(ks::RwLockWriteGuard<int>) == 16 &&
              sizeof(ks::RwLockReadGuard<int>) == 8 && sizeof(np::MutexGuard<int>) == 8 &&
              sizeof(np::RwLockWriteGuard<int>) == 8 && sizeof(ks::MappedRwLockReadGuard<int>) == 16);
// The guards are non-const lvalues here, so the const comes from shared access and not from the
// guard.
static_assert(std::is_same_v<decltype(*std::declval<ks::RwLockReadGuard<int>&>()), const int&> &&
              std::is_same_v<decltype(*std::declval<np::RwLockReadGuard<int>&>()), const int&> &&
              std::is_same_v<decltype(*std::declval<ks::MappedRwLockReadGuard<int>&>()), const int&>);
}  // namespace shapes

#if __cpp_deduction_guides >= 201907L
// A guard's type deduces through the front ends' aliases.
TEST(Guards, DeduceThroughTheAliases) {
  kelp::sync::Mutex<int> m(1);
  kelp::sync::nonpoison::RwLock<int> l(2);
  kelp::sync::MutexGuard g = m.lock().unwrap();
  kelp::sync::nonpoison::RwLockReadGuard r = l.read();
  static_assert(std::is_same_v<decltype(g), kelp::sync::MutexGuard<int>>);
  EXPECT_EQ(*g + *r, 3);
}
#endif

TEST(MappedGuard, RwLockParts) {
  kelp::sync::RwLock<std::pair<int, int>> l(std::in_place, 1, 2);
  {
    auto first = kelp::sync::RwLockReadGuard<std::pair<int, int>>::map(
        l.read().unwrap(), [](const std::pair<int, int>& p) -> const int& { return p.first; });
    // A second reader gets in while the mapped guard lives, so mapping kept the lock shared, and
    // the failing try_write() shows it is still held.
    auto again = l.read().unwrap();  // still a shared lock
    EXPECT_TRUE(l.try_write().is_err());
    EXPECT_EQ(Fmt("{:?}", first), "1");
  }
  {
    auto second = kelp::sync::RwLockWriteGuard<std::pair<int, int>>::map(
        l.write().unwrap(), [](std::pair<int, int>& p) -> int& { return p.second; });
    *second = 7;
    EXPECT_TRUE(l.try_read().is_err());
    namespace pc = kelp::panicking::panic_count;
    ASSERT_EQ(pc::increase(false), pc::IncreaseResult::Continue);
    { auto dying = std::move(second); }
    pc::decrease();
  }
  EXPECT_TRUE(l.is_poisoned());
  // Poisoning does not undo the write: the error still carries a read guard, and the 7 stored
  // through the mapped guard is seen through it.
  EXPECT_EQ(l.read().error().get_ref()->second, 7);
}

}  // namespace
