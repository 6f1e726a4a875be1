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
// Many cases of one kind go in a table; a failure names the case's line:
//
//   using kelp_test::At;
//   kelp_test::expect_panics(__FILE__, {
//       {__LINE__, At::this_line, "overflow", [&] { (void)(a + b); }},
//       {__LINE__, At::anywhere, "overflow", [&] { (void)(c + d); }},
//   });
//
// A use instantiates only a one-line trampoline for its statement: the catch
// point, the hook and the comparisons are compiled once per test file.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kelp/panic/panic.hpp>

namespace kelp_test {

struct Caught {
  bool panicked = false;
  std::string message;  // the payload's text, or "<payload is not text>"
  std::string file;     // where the panic was raised
  std::uint32_t line = 0;
};

// The work of catch_panic, once per test file: the statement comes as a
// function pointer and its context, so that each use instantiates only a
// one-line trampoline, not a catch point and a hook of its own.
inline Caught catch_panic_erased(void (*call)(void*), void* context) {
  Caught c;
  kelp::panic::Hook previous = kelp::panic::take_hook();
  kelp::panic::set_hook([&c](const kelp::panic::PanicHookInfo& info) {
    auto file = info.location().file();
    c.file.assign(file.data(), file.len());
    c.line = info.location().line();
  });
  auto r = kelp::panic::catch_unwind([call, context] { call(context); });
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

template <class F>
Caught catch_panic(F&& f) {
  using Callable = std::remove_reference_t<F>;
  return catch_panic_erased([](void* p) { (*static_cast<Callable*>(p))(); },
                            const_cast<void*>(static_cast<const volatile void*>(std::addressof(f))));
}

// Whether the panic must name the case's own line as its location (a
// caller-location API), or may be raised anywhere.
enum class At { this_line, anywhere };

// One case of expect_panics: its line, where the panic must be raised, the
// whole message, and the call that panics.
struct PanicCase {
  std::uint32_t line;
  At at;
  const char* message;
  std::function<void()> call;
};

// The checks of KELP_EXPECT_PANIC(_HERE) and expect_panics, out of line so
// that a use instantiates no comparison of its own (EXPECT_EQ would, once per
// length of literal): a failure names the file and line of the use. With
// `here`, the panic must also name that file and line as its location.
inline void check_panic(const Caught& c, std::string_view expected, const char* statement, const char* file,
                        std::uint32_t line, bool here) {
  const int at = static_cast<int>(line);
  if (!c.panicked) {
    ADD_FAILURE_AT(file, at) << "no panic from: " << statement;
    return;
  }
  if (c.message != expected) {
    ADD_FAILURE_AT(file, at) << "the panic of: " << statement << "\n  message: " << c.message
                             << "\n expected: " << expected;
  }
  if (here && (c.file != file || c.line != line)) {
    ADD_FAILURE_AT(file, at) << "the panic of: " << statement << "\n  is located at: " << c.file << ":" << c.line
                             << "\n expected: " << file << ":" << line;
  }
}

inline void expect_panics(const char* file, std::initializer_list<PanicCase> cases) {
  for (const PanicCase& c : cases) {
    check_panic(catch_panic(c.call), c.message, "the case of this line", file, c.line, c.at == At::this_line);
  }
}

}  // namespace kelp_test

#define KELP_EXPECT_PANIC(statement, expected_message)                                         \
  ::kelp_test::check_panic(::kelp_test::catch_panic([&] { statement; }), (expected_message), #statement, \
                           __FILE__, __LINE__, false)

// As KELP_EXPECT_PANIC, and the panic names this file and line as its
// location (a caller-location API reports the line that uses it). Keep the
// statement on the macro's line.
#define KELP_EXPECT_PANIC_HERE(statement, expected_message)                                    \
  ::kelp_test::check_panic(::kelp_test::catch_panic([&] { statement; }), (expected_message), #statement, \
                           __FILE__, __LINE__, true)
