// The panic hook: the default hook's output, set_hook and take_hook, the
// backtrace style, and the ways a panic ends the process (a panic in the
// hook, during cleanup, through a noexcept frame, caught and dropped by C++,
// the always-abort flag).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <kelp/io/stdio.hpp>
#include <kelp/panic/panic.hpp>
#include <kelp/panicking/panic_count.hpp>
#include <kelp/panicking/panic_count_impl.hpp>
#include <kelp/string/string.hpp>
#include <kelp/thread/spawn.hpp>

namespace {

using kelp::Str;
using kelp::panic::PanicHookInfo;

// `status` is the raw value from waitpid, so callers must go through WIFEXITED before WEXITSTATUS.
// `err` holds all that reached descriptor 2 until the child's write end closed.
struct ChildResult {
  int status;
  std::string err;
};

// Runs `f` in a forked child with its standard error captured; the child
// exits with f's result.
template <class F>
ChildResult in_child(F f) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  // The child leaves through _exit, so it never returns into the test runner or runs the parent's
  // exit handlers. Only the low 8 bits of f's result survive as the exit code. A failed
  // expectation inside the child would not fail the parent's test, which is why the lambdas report
  // by return value.
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    ::_exit(f());
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // Reading to the end comes before waitpid: a child that fills the pipe would otherwise block on
  // its write while the parent waits for it to exit. End of file arrives only because the parent
  // has closed its own write end.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {status, out};
}

// Builds "file:line:column", the form expected in the default hook's first line. The file name is
// copied by pointer and length, so it needs no terminator.
std::string location_of(const kelp::panic::Location& loc) {
  return std::string(loc.file().data(), loc.file().len()) + ":" + std::to_string(loc.line()) + ":" +
         std::to_string(loc.column());
}

const std::string NOTE = "note: run with `KELP_BACKTRACE=1` environment variable to display a backtrace\n";

// Forks by hand instead of using in_child because the expected text contains the child's pid. All
// three panics share one process, so the test can show that the backtrace note follows the first
// panic and is not repeated by later ones on other threads.
TEST(DefaultHook, BlockNoteOnceAndThreadNames) {
  // Static storage lets the captureless lambdas below use it, and the forked child and the parent
  // see the same value.
  static const kelp::panic::Location where = kelp::panic::Location::caller();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    ::unsetenv("KELP_BACKTRACE");
    auto a = kelp::panic::catch_unwind([] { kelp::panicking::panic("first", where); });
    auto named = kelp::thread::Builder().name(Str("worker")).spawn([] { kelp::panicking::panic("second", where); });
    // Each thread is joined before the next panic starts, which fixes the order of the three
    // blocks in the output.
    auto b = std::move(named).unwrap().join();
    auto unnamed = kelp::thread::spawn([] { kelp::panicking::panic("third", where); });
    auto c = std::move(unnamed).join();
    ::_exit(a.is_err() && b.is_err() && c.is_err() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string loc = location_of(where);
  // On Linux the main thread's id equals the process id, so the parent can build this block
  // exactly.
  const std::string first = "\nthread 'main' (" + std::to_string(pid) + ") panicked at " + loc + ":\nfirst\n" + NOTE;
  // Must stop the test on short output, since substr below throws when its start lies past the
  // end.
  ASSERT_GE(out.size(), first.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  const std::string rest = out.substr(first.size());
  // The other two come from threads whose ids the parent does not know.
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      rest, testing::internal::RE("\nthread 'worker' \\([0-9]+\\) panicked at [^\n]*:\nsecond\n"
                                  "\nthread '<unnamed>' \\([0-9]+\\) panicked at [^\n]*:\nthird\n")))
      << rest;
  EXPECT_EQ(rest.find("note:"), std::string::npos);
}

// With an output capture installed, the default hook writes into it and
// nothing reaches descriptor 2.
TEST(DefaultHook, WritesIntoTheThreadsOutputCapture) {
  ChildResult r = in_child([&] {
    // The sink is read after the capture is removed, so the installed capture and this object have
    // to share one buffer.
    kelp::io::OutputCapture sink;
    (void)kelp::io::stdio::set_output_capture(kelp::Some(sink));
    auto a = kelp::panic::catch_unwind([] { kelp::panicking::panic("into the capture"); });
    (void)kelp::io::stdio::set_output_capture(kelp::None);
    kelp::Vec<std::uint8_t> bytes = sink.take();
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.len());
    // rfind with position 0 is a "starts with" test: it matches only at the very start, so stray
    // output before the block fails the child with exit code 1.
    return a.is_err() && text.rfind("\nthread 'main' (", 0) == 0 &&
                   text.find(" panicked at ") != std::string::npos &&
                   text.find(":\ninto the capture\n") != std::string::npos
               ? 0
               : 1;
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.err, "");
}

TEST(DefaultHook, MessageLongerThanTheStackBlockIsWrittenWhole) {
  const std::string long_text(2000, 'x');
  ChildResult r = in_child([&] {
    auto a = kelp::panic::catch_unwind([&] {
      kelp::String s = kelp::String::from(Str::from_utf8_unchecked(long_text.data(), long_text.size()));
      KELP_PANIC("[{}]", s);
    });
    return a.is_err() ? 0 : 1;
  });
  // The brackets on both sides of the 2000 characters show that neither end of the message was
  // cut.
  EXPECT_NE(r.err.find("\n[" + long_text + "]\n"), std::string::npos);
  EXPECT_EQ(r.err.rfind("\nthread '", 0), 0u);
}

TEST(DefaultHook, NonTextPayloadShowsBoxDynAny) {
  ChildResult r = in_child([] {
    // The payload is an int, not text, so the hook has no message to print and the placeholder
    // takes its place.
    auto a = kelp::panic::catch_unwind([] { kelp::panic::panic_any(42); });
    return a.is_err() ? 0 : 1;
  });
  EXPECT_NE(r.err.find(":\nBox<dyn Any>\n"), std::string::npos) << r.err;
}

// The payload must still reach the catcher as readable text, although nothing is written to
// standard error.
TEST(DefaultHook, ResumeUnwindPrintsNothing) {
  ChildResult r = in_child([] {
    auto a = kelp::panic::catch_unwind([] {
      kelp::panic::resume_unwind(kelp::panic::Payload::new_(kelp::String::from("quiet")));
    });
    return a.is_err() && *a.error().as_str() == Str("quiet") ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
  EXPECT_EQ(r.err, "");
}

TEST(BacktraceStyle, DecidedFromTheEnvironment) {
  struct Case {
    const char* value;  // null: unset
    kelp::panic::BacktraceStyle style;
  };
  using S = kelp::panic::BacktraceStyle;
  // Only unset and "0" give Off here, and only the exact lower-case "full" gives Full. The empty
  // string counts as set and gives Short, as does "FULL".
  const Case cases[] = {{nullptr, S::Off}, {"0", S::Off},    {"1", S::Short},   {"true", S::Short},
                        {"", S::Short},    {"full", S::Full}, {"FULL", S::Short}};
  // Each case needs its own process because the style is kept once decided. A style already
  // decided in the parent would be inherited through fork and spoil every case.
  for (const Case& c : cases) {
    ChildResult r = in_child([&] {
      if (c.value == nullptr)
        ::unsetenv("KELP_BACKTRACE");
      else
        ::setenv("KELP_BACKTRACE", c.value, 1);
      const S first = kelp::panic::get_backtrace_style();
      ::setenv("KELP_BACKTRACE", "full", 1);  // decided once
      // 9 marks an answer that changed after the variable was rewritten. The "full" case cannot
      // detect such a change, as both values agree there.
      return first == kelp::panic::get_backtrace_style() ? static_cast<int>(first) : 9;
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), static_cast<int>(c.style)) << (c.value ? c.value : "(unset)");
  }
}

// ---- set_hook / take_hook -----------------------------------------------------

std::atomic<int> hook_calls{0};

TEST(Hook, CustomHookSeesTheInfoAndTakeHookGivesItBack) {
  static std::string seen;
  kelp::panic::set_hook([](const PanicHookInfo& info) {
    hook_calls.fetch_add(1);
    seen.assign(info.payload_as_str()->data(), info.payload_as_str()->len());
    EXPECT_TRUE(info.can_unwind());
    EXPECT_EQ(info.location().line(), 201u);
  });
  const kelp::panic::Location loc("here.cpp", 201, 5);
  auto r = kelp::panic::catch_unwind([&] { kelp::panicking::panic("hooked", loc); });
  EXPECT_TRUE(r.is_err());
  EXPECT_EQ(seen, "hooked");
  kelp::panic::Hook h = kelp::panic::take_hook();
  EXPECT_FALSE(h.is_default());
  // The taken hook is an ordinary callable.
  const int before = hook_calls.load();
  const Str text("direct");
  // The reference pairs a pointer to `text` with the table for its type, so the two must match and
  // `text` must outlive the call. Passing `loc` again keeps the hook's line check true.
  h(PanicHookInfo(kelp::panic::AnyRef(&text, &kelp::panic::detail::payload_vtable<Str>), loc, true, false));
  EXPECT_EQ(hook_calls.load(), before + 1);
  EXPECT_EQ(seen, "direct");
  // Now the default is installed: taking it gives the default hook.
  kelp::panic::Hook d = kelp::panic::take_hook();
  EXPECT_TRUE(d.is_default());
}

TEST(Hook, KelpPanicReportsTheLineThatWroteIt) {
  static std::uint32_t line = 0;
  static std::string file;
  kelp::panic::set_hook([](const PanicHookInfo& info) {
    line = info.location().line();
    file.assign(info.location().file().data(), info.location().file().len());
  });
  int left = 2;
  // Must stay directly above the KELP_PANIC line; a line inserted between them breaks the
  // comparison with `line`.
  const std::uint32_t here = __LINE__ + 1;
  auto r = kelp::panic::catch_unwind([&] { KELP_PANIC("{} left", left); });
  (void)kelp::panic::take_hook();
  EXPECT_EQ(*r.error().as_str(), Str("2 left"));
  EXPECT_EQ(line, here);
  EXPECT_EQ(file, "tests/std/panic/hook_test.cpp");
}

TEST(Hook, EightThreadsPanicAtOnceWithACountingHook) {
  hook_calls = 0;
  // Threads may run the hook at the same time, hence the atomic counter.
  kelp::panic::set_hook([](const PanicHookInfo&) { hook_calls.fetch_add(1); });
  std::vector<kelp::thread::JoinHandle<void>> hs;
  for (int i = 0; i < 8; ++i) hs.push_back(kelp::thread::spawn([i] { KELP_PANIC("thread {}", i); }));
  int errors = 0;
  // All threads are joined before take_hook, so none can panic after the default hook is back.
  for (auto& h : hs) errors += std::move(h).join().is_err() ? 1 : 0;
  (void)kelp::panic::take_hook();
  EXPECT_EQ(errors, 8);
  EXPECT_EQ(hook_calls.load(), 8);
  EXPECT_TRUE(kelp::panicking::panic_count::count_is_zero());
}

TEST(Hook, ScopeWithAPanickedThreadPanicsAtItsEnd) {
  kelp::panic::set_hook([](const PanicHookInfo&) {});
  auto r = kelp::panic::catch_unwind([] {
    kelp::thread::scope([](kelp::thread::Scope& s) { s.spawn([] { kelp::panicking::panic("scoped"); }); });
  });
  (void)kelp::panic::take_hook();
  ASSERT_TRUE(r.is_err());
  // The scope raises its own panic on the calling thread, so the caught message is this one and
  // not "scoped".
  EXPECT_EQ(*r.error().as_str(), Str("a scoped thread panicked"));
}

// ---- the ends of the process ---------------------------------------------------

struct PanicsOnDrop {
  // Used as a local while another panic unwinds, so this one starts during cleanup.
  ~PanicsOnDrop() KELP_MAY_PANIC { kelp::panicking::panic("from a destructor"); }
};

void panics_through_noexcept() noexcept { kelp::panicking::panic("through noexcept"); }

struct SetsHookOnDrop {
  ~SetsHookOnDrop() KELP_MAY_PANIC { kelp::panic::set_hook([](const PanicHookInfo&) {}); }
};

// Each EXPECT_DEATH statement runs in a child process, so hooks and flags set inside do not leak
// into later cases. The pattern is matched against that child's standard error, and "(.|\n)*"
// allows other output between the expected parts.
TEST(PanicDeath, Ends) {
  EXPECT_DEATH(
      {
        kelp::panic::set_hook([](const PanicHookInfo&) { kelp::panicking::panic("hook panics"); });
        (void)kelp::panic::catch_unwind([] { kelp::panicking::panic("original"); });
      },
      "panicked at .*:\nhook panics\nthread panicked while processing panic. aborting.\n");
  EXPECT_DEATH(
      (void)kelp::panic::catch_unwind([] {
        // Declared before the panic so that it is already alive and unwinding has to destroy it.
        PanicsOnDrop d;
        kelp::panicking::panic("first");
      }),
      "first\n(.|\n)*from a destructor\n(.|\n)*panic in a destructor during cleanup\n(.|\n)*"
      "thread caused non-unwinding panic. aborting.");
  EXPECT_DEATH((void)kelp::panic::catch_unwind([] { panics_through_noexcept(); }),
               "through noexcept\n(.|\n)*panic in a function that cannot unwind\n(.|\n)*"
               "thread caused non-unwinding panic. aborting.");
  EXPECT_DEATH(kelp::panicking::panic_nounwind("no unwinding"),
               "no unwinding\n(.|\n)*thread caused non-unwinding panic. aborting.");
  EXPECT_DEATH(
      {
        try {
          // The handler drops the exception without rethrowing, and the process must end there
          // instead of carrying on as if no panic had happened.
          kelp::panicking::panic("caught by C++");
        } catch (...) {
        }
      },
      "caught by C\\+\\+\n(.|\n)*fatal runtime error: Kelp panics must be rethrown, aborting");
  // An int thrown by plain C++ is not a panic, so catch_unwind aborts rather than returning an
  // error.
  EXPECT_DEATH((void)kelp::panic::catch_unwind([] { throw 1; }),
               "fatal runtime error: Kelp cannot catch foreign exceptions, aborting");
  // The hook would abort without printing a message, so the expected text shows that the flag is
  // acted on before any hook is called.
  EXPECT_DEATH(
      {
        kelp::panicking::panic_count::set_always_abort();
        kelp::panic::set_hook([](const PanicHookInfo&) { std::abort(); });
        (void)kelp::panic::catch_unwind([] { kelp::panicking::panic("after fork"); });
      },
      "aborting due to panic at .*:\nafter fork\n");
  EXPECT_DEATH(
      (void)kelp::panic::catch_unwind([] {
        // Its destructor calls set_hook while "first" is unwinding this thread, and that call is
        // refused.
        SetsHookOnDrop d;
        kelp::panicking::panic("first");
      }),
      "cannot modify the panic hook from a panicking thread");
}

}  // namespace
