// Included before every unit test's own code (kelp_unit_test). A death
// test's statement runs in a catch point, so that a panic escaping it ends
// the child with abort() (its message already printed by the panic hook),
// as a panic that nothing catches ends a process, instead of reaching
// GoogleTest's own catch (...). A C++ exception escaping the statement is
// reported by GoogleTest as before.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <kelp/panic/panic.hpp>
#include <kelp/panicking/panic_count.hpp>

namespace kelp_test {
template <class F>
bool panicked(F&& f) {
  return kelp::panic::catch_unwind(static_cast<F&&>(f)).is_err();
}
}  // namespace kelp_test

#if GTEST_HAS_EXCEPTIONS
#undef GTEST_EXECUTE_DEATH_TEST_STATEMENT_
#define GTEST_EXECUTE_DEATH_TEST_STATEMENT_(statement, death_test)                       \
  if (::kelp_test::panicked([&] {                                                        \
        try {                                                                            \
          GTEST_SUPPRESS_UNREACHABLE_CODE_WARNING_BELOW_(statement);                     \
        } catch (const ::std::exception& gtest_exception) {                              \
          fprintf(stderr,                                                                \
                  "\n%s: Caught std::exception-derived exception escaping the "          \
                  "death test statement. Exception message: %s\n",                       \
                  ::testing::internal::FormatFileLocation(__FILE__, __LINE__).c_str(),   \
                  gtest_exception.what());                                               \
          fflush(stderr);                                                                \
          death_test->Abort(::testing::internal::DeathTest::TEST_THREW_EXCEPTION);       \
        } catch (...) {                                                                  \
          /* A panic in progress: let it go on to the catch point. */                   \
          if (::kelp::panicking::panicking()) throw;                                     \
          death_test->Abort(::testing::internal::DeathTest::TEST_THREW_EXCEPTION);       \
        }                                                                                \
      }))                                                                                \
    ::std::abort();
#endif
