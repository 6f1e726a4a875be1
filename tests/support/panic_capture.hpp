// Checks a panic without a death test: the statement runs in a catch point
// with a hook that records where the panic was raised and prints nothing;
// the previous hook comes back afterwards.
//
//   KELP_EXPECT_PANIC((void)(a + b), "overflow when adding durations");
//   KELP_EXPECT_PANIC_HERE(d += ns, "overflow when adding durations");  // also this line
//
// The message is compared whole. Use a death test instead where the process
// must abort (panic_nounwind, the always-abort paths, a panic in a drop
// during unwinding).
//
// Many cases of one kind go in a table, which runs them all through one
// catch point instead of one per macro use:
//
//   kelp_test::expect_panics(__FILE__, {
//       {__LINE__, "overflow", [&] { (void)(a + b); }},  // also this line
//       {0, "overflow", [&] { (void)(c + d); }},         // any location
//   });
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include <kelp/panic/panic.hpp>

namespace kelp_test {

struct Caught {
  bool panicked = false;
  std::string message;  // the payload's text, or "<payload is not text>"
  std::string file;     // where the panic was raised
  std::uint32_t line = 0;
};

template <class F>
Caught catch_panic(F&& f) {
  Caught c;
  kelp::panic::Hook previous = kelp::panic::take_hook();
  kelp::panic::set_hook([&c](const kelp::panic::PanicHookInfo& info) {
    auto file = info.location().file();
    c.file.assign(file.data(), file.len());
    c.line = info.location().line();
  });
  auto r = kelp::panic::catch_unwind([&] { static_cast<F&&>(f)(); });
  kelp::panic::set_hook(std::move(previous));
  if (r.is_err()) {
    c.panicked = true;
    auto text = r.error().as_str();
    if (text.is_some()) {
      c.message.assign(text->data(), text->len());
    } else {
      c.message = "<payload is not text>";
    }
  }
  return c;
}

// One case of expect_panics: the line the panic must name as its location
// (0 where the location is not the caller's), the whole message, and the
// call that panics.
struct PanicCase {
  std::uint32_t line;
  const char* message;
  std::function<void()> call;
};

inline void expect_panics(const char* file, std::initializer_list<PanicCase> cases) {
  for (const PanicCase& c : cases) {
    SCOPED_TRACE(testing::Message() << file << ":" << c.line << ": " << c.message);
    const Caught caught = catch_panic(c.call);
    EXPECT_TRUE(caught.panicked);
    EXPECT_EQ(caught.message, c.message);
    if (c.line != 0) {
      EXPECT_EQ(caught.file, file);
      EXPECT_EQ(caught.line, c.line);
    }
  }
}

}  // namespace kelp_test

#define KELP_EXPECT_PANIC(statement, expected_message)                                      \
  do {                                                                                      \
    const ::kelp_test::Caught kelp_caught_ = ::kelp_test::catch_panic([&] { statement; }); \
    EXPECT_TRUE(kelp_caught_.panicked) << "no panic from: " #statement;                   \
    EXPECT_EQ(kelp_caught_.message, expected_message) << "from: " #statement;             \
  } while (0)

// As KELP_EXPECT_PANIC, and the panic names this file and line as its
// location (a caller-location API reports the line that uses it). Keep the
// statement on the macro's line.
#define KELP_EXPECT_PANIC_HERE(statement, expected_message)                                 \
  do {                                                                                      \
    const ::kelp_test::Caught kelp_caught_ = ::kelp_test::catch_panic([&] { statement; }); \
    EXPECT_TRUE(kelp_caught_.panicked) << "no panic from: " #statement;                   \
    EXPECT_EQ(kelp_caught_.message, expected_message) << "from: " #statement;             \
    EXPECT_EQ(kelp_caught_.file, __FILE__) << "from: " #statement;                        \
    EXPECT_EQ(kelp_caught_.line, static_cast<std::uint32_t>(__LINE__)) << "from: " #statement; \
  } while (0)
