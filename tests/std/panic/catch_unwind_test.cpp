// catch_unwind and resume_unwind round trips, payload kinds and downcasts,
// destructors during unwinding, panics of threads and poisoning.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string_view>

#include <kelp/panic/panic.hpp>
#include <kelp/panicking/panic_count.hpp>
#include <kelp/panicking/panic_count_impl.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/thread/spawn.hpp>

namespace {

using kelp::Str;
using kelp::String;
using kelp::panic::Payload;
using kelp::panic::catch_unwind;

// Runs `f` with the default hook replaced by a silent one.
template <class F>
auto quietly(F&& f) {
  // The hook also covers panics caught inside `f`. Since `catch_unwind` turns a panic into an
  // error result, the `take_hook` call below is reached whether `f` returns or panics.
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  auto r = catch_unwind(std::forward<F>(f));
  (void)kelp::panic::take_hook();
  return r;
}

TEST(CatchUnwind, ValueOfACallableThatReturns) {
  auto r = catch_unwind([] { return 42; });
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(*r, 42);
  // A callable returning void still yields a result that can be asked for success.
  auto v = catch_unwind([] {});
  EXPECT_TRUE(v.is_ok());
}

TEST(CatchUnwind, StaticMessageIsAStr) {
  auto r = quietly([] { kelp::panicking::panic("static text"); });
  ASSERT_TRUE(r.is_err());
  Payload p = std::move(r).error();
  EXPECT_TRUE(p.is<Str>());
  EXPECT_FALSE(p.is<String>());
  ASSERT_TRUE(p.as_str().is_some());
  EXPECT_EQ(*p.as_str(), Str("static text"));
  // Catching must bring the panic count back to 0, or the thread would go on counting as
  // panicking.
  EXPECT_TRUE(kelp::panicking::panic_count::count_is_zero());
  EXPECT_EQ(kelp::panicking::panic_count::get_count(), 0u);
}

TEST(CatchUnwind, FormattedMessageIsAString) {
  int n = 3;
  auto r = quietly([&] { KELP_PANIC("{} items left", n); });
  ASSERT_TRUE(r.is_err());
  Payload p = std::move(r).error();
  EXPECT_TRUE(p.is<String>());
  EXPECT_EQ(*p.as_str(), Str("3 items left"));
  // `downcast` consumes the payload and, when the type matches, hands out the String itself.
  auto s = std::move(p).downcast<String>();
  ASSERT_TRUE(s.is_ok());
  EXPECT_EQ(s->as_str(), Str("3 items left"));
}

// KELP_PANIC builds its message in the caller's frame, which is gone when
// the payload is caught: text that lies there (a literal with escaped braces
// may be unescaped into it) must come back as an owned String.
TEST(CatchUnwind, KelpPanicMessageOutlivesTheFrame) {
  int n = 3;
  auto plain = quietly([] { KELP_PANIC("plain text"); });
  auto escaped = quietly([] { KELP_PANIC("{{escaped}} braces"); });
  auto formatted = quietly([&] { KELP_PANIC("{} left", n); });
  // The payloads are moved into a const array, so the loop can only borrow from them with `as_str`
  // and `downcast_ref`.
  const struct {
    Payload payload;
    std::string_view text;
  } cases[] = {{std::move(plain).error(), "plain text"},
               {std::move(escaped).error(), "{escaped} braces"},
               {std::move(formatted).error(), "3 left"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.payload.as_str().is_some()) << c.text;
    EXPECT_EQ(*c.payload.as_str(), Str::from_utf8_unchecked(c.text.data(), c.text.size()));
    // A Str payload does not own its text, so the text must lie in a loaded object such as the
    // program's static data. `dladdr` returns 0 for stack or heap addresses. A String owns its
    // text and needs no such check.
    if (const Str* s = c.payload.downcast_ref<Str>()) {
      Dl_info info;
      EXPECT_NE(::dladdr(s->data(), &info), 0) << c.text << " is a Str outside any loaded object";
    }
  }
  // The plain literal has to stay a Str, which also ensures that the `dladdr` branch above runs at
  // least once.
  EXPECT_TRUE(cases[0].payload.is<Str>());
}

TEST(CatchUnwind, MessageOverABufferOfTheCallerIsCopied) {
  auto r = quietly([] {
    // `text` is destroyed during unwinding, before the payload is read. The same `panic` function
    // keeps a literal as a Str, but here it has to copy.
    String text = String::from("from the heap");
    kelp::panicking::panic(text.as_str());
  });
  Payload p = std::move(r).error();
  EXPECT_TRUE(p.is<String>());
  EXPECT_EQ(*p.as_str(), Str("from the heap"));
}

struct UserValue {
  int code;
};

TEST(CatchUnwind, PanicAnyWithAUserTypeAndResumeUnwind) {
  auto r = quietly([] { kelp::panic::panic_any(UserValue{7}); });
  Payload p = std::move(r).error();
  EXPECT_TRUE(p.is<UserValue>());
  EXPECT_FALSE(p.as_str().is_some());
  ASSERT_NE(p.downcast_ref<UserValue>(), nullptr);
  EXPECT_EQ(p.downcast_ref<UserValue>()->code, 7);
  // A downcast to the wrong type loses nothing: the payload comes back as the error, and is put
  // into `p` again to be resumed below.
  auto wrong = std::move(p).downcast<int>();
  ASSERT_TRUE(wrong.is_err());
  p = std::move(wrong).error();
  // resume_unwind runs no hook: the default one stays in place here.
  auto again = catch_unwind([&] { kelp::panic::resume_unwind(std::move(p)); });
  ASSERT_TRUE(again.is_err());
  auto v = std::move(again).error().downcast<UserValue>();
  ASSERT_TRUE(v.is_ok());
  EXPECT_EQ(v->code, 7);
}

TEST(CatchUnwind, PanicAnyWithACString) {
  // A C string payload is readable as text through `as_str`; a null pointer is replaced by a fixed
  // message.
  auto r = quietly([] { kelp::panic::panic_any("c text"); });
  EXPECT_EQ(*std::move(r).error().as_str(), Str("c text"));
  const char* null = nullptr;
  auto n = quietly([&] { kelp::panic::panic_any(null); });
  EXPECT_EQ(*std::move(n).error().as_str(), Str("null pointer passed to panic_any"));
}

// Records its index in `order` when destroyed.
struct Recorder {
  std::vector<int>* order;
  int index;
  ~Recorder() { order->push_back(index); }
};

// Being volatile, it is read anew in each frame, so the compiler cannot work out the recursion
// depth in advance.
volatile int bottom = 100;

void descend(std::vector<int>& order, int depth) {
  Recorder r{&order, depth};
  if (depth >= bottom) kelp::panicking::panic("bottom");
  // The limit of 1000 only bounds the recursion; with `bottom` at 100 the panic comes first.
  if (depth < 1000) descend(order, depth + 1);
  // Work after the recursive call keeps it from becoming a tail call, so each depth has its own
  // frame.
  asm volatile("" ::: "memory");
}

TEST(CatchUnwind, DestructorsOfAHundredFramesRunOnceInOrder) {
  std::vector<int> order;
  auto r = quietly([&] { descend(order, 1); });
  ASSERT_TRUE(r.is_err());
  ASSERT_EQ(order.size(), 100u);
  // Unwinding starts at the innermost frame: `order[0]` is 100 and `order[99]` is 1.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], 100 - i);
}

TEST(CatchUnwind, Nested) {
  auto outer = quietly([] {
    // The inner catch needs no hook of its own, as the silent one set by the outer `quietly` is
    // still in place.
    auto inner = catch_unwind([] { kelp::panicking::panic("inner"); });
    EXPECT_EQ(*std::move(inner).error().as_str(), Str("inner"));
    // Once the inner panic is caught the thread no longer counts as panicking, so the next panic
    // is an ordinary one.
    EXPECT_FALSE(kelp::panicking::panicking());
    kelp::panicking::panic("outer");
  });
  EXPECT_EQ(*std::move(outer).error().as_str(), Str("outer"));
}

TEST(CatchUnwind, ThreadPanicIsTheJoinError) {
  // The panic happens on another thread, where a `catch_unwind` here would not see it. The silent
  // hook is therefore set by hand and must stay until `join` has returned.
  kelp::panic::set_hook([](const kelp::panic::PanicHookInfo&) {});
  auto h = kelp::thread::spawn([]() -> int { kelp::panicking::panic("in a thread"); });
  auto r = std::move(h).join();
  (void)kelp::panic::take_hook();
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(*r.error().as_str(), Str("in a thread"));
  auto ok = kelp::thread::spawn([] { return 5; });
  EXPECT_EQ(std::move(ok).join().unwrap(), 5);
}

TEST(CatchUnwind, PanicHoldingAMutexGuardPoisonsIt) {
  kelp::sync::Mutex<int> m(1);
  auto r = quietly([&] {
    // The guard is destroyed while the panic unwinds, and that is what poisons the mutex. Later
    // calls to `lock` then return an error.
    auto g = m.lock().unwrap();
    *g = 2;
    kelp::panicking::panic("while locked");
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_TRUE(m.is_poisoned());
  auto l = m.lock();
  ASSERT_TRUE(l.is_err());
}

}  // namespace
