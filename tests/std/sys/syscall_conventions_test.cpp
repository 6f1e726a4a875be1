// check_ret, check_ret_retry, check_errnum against the system-call seam, and
// with_cstr's stack and heap paths.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/io/error.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>
#include <kelp/sys/with_cstr.hpp>

namespace {

using kelp::io::Error;
using kelp::io::ErrorKind;

// Renders the error's `{:?}` form and copies it into a std::string, so that one comparison covers
// both the kind and the message text.
std::string Dbg(const Error& e) { return std::string(kelp::format("{:?}", e).as_string_view()); }

TEST(CheckRet, MinusOneIsTheErrnoAnythingElseIsTheValue) {
  // errno has to be set before the call: for -1, check_ret takes the error code from it, and the
  // check below looks for this very number.
  errno = EBADF;
  auto e = kelp::sys::check_ret(-1);
  ASSERT_TRUE(e.is_err());
  EXPECT_TRUE(e.error().os_code() == kelp::Some(EBADF));

  errno = ESPIPE;
  // The same -1 in a 64-bit type must be recognised too. ESPIPE is then classified as NotSeekable.
  auto big = kelp::sys::check_ret(static_cast<off64_t>(-1));
  ASSERT_TRUE(big.is_err());
  EXPECT_EQ(big.error().kind(), ErrorKind::NotSeekable);

  // A leftover errno must not turn a good result into an error, so EINVAL stays set during the
  // loop. -2 is negative but still a value, and 1 << 40 would become 0 if it were narrowed to 32
  // bits on the way.
  errno = EINVAL;
  for (ssize_t v : {ssize_t{0}, ssize_t{5}, ssize_t{-2}, ssize_t{1} << 40}) {
    auto r = kelp::sys::check_ret(v);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), v);
  }
}

TEST(CheckErrnum, ZeroIsSuccessOtherwiseTheNumber) {
  EXPECT_TRUE(kelp::sys::check_errnum(0).is_ok());
  // Here the argument itself is the error number; the test sets no errno for it.
  auto r = kelp::sys::check_errnum(EAGAIN);
  ASSERT_TRUE(r.is_err());
  EXPECT_TRUE(r.error().os_code() == kelp::Some(EAGAIN));
  EXPECT_EQ(r.error().kind(), ErrorKind::WouldBlock);
}

// Replaces close() for the life of the fixture: the first `failures` calls
// fail with `fail_errno`, the rest return 0.
class FakeClose : public testing::Test {
 protected:
  // Static because the replacement lambda captures nothing and so cannot reach the fixture object.
  // SetUp resets only `calls`; a test that depends on the other two sets them itself.
  static inline int calls = 0;
  static inline int failures = 0;
  static inline int fail_errno = 0;

  void SetUp() override {
    // The copy must be taken before the entry is replaced, or TearDown would put the fake back.
    saved_ = kelp::sys::testing::syscalls_mut();
    calls = 0;
    kelp::sys::testing::syscalls_mut().close = [](int) -> int {
      // The post-increment compares the number of earlier calls. With failures = 2, calls 0 and 1
      // fail, the third returns 0, and `calls` ends at 3.
      if (calls++ < failures) {
        errno = fail_errno;
        return -1;
      }
      return 0;
    };
  }
  // Puts back the whole table, which also undoes a replacement that a test body installs on its
  // own.
  void TearDown() override { kelp::sys::testing::syscalls_mut() = saved_; }

  // The lambda runs again for each attempt, so `calls` counts the attempts. The descriptor 1000
  // only reaches the fake, which ignores it.
  static kelp::io::Result<int> close_retrying() {
    return kelp::sys::check_ret_retry([] { return kelp::sys::testing::syscalls_mut().close(1000); });
  }

 private:
  kelp::sys::SyscallTable saved_;
};

TEST_F(FakeClose, RetryRepeatsOnlyOnEintr) {
  failures = 2;
  fail_errno = EINTR;
  auto r = close_retrying();
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.value(), 0);
  EXPECT_EQ(calls, 3);

  calls = 0;
  // Five failures are on offer, so a count of 1 shows that EIO ended the loop at once and that
  // success was not reached by retrying.
  failures = 5;
  fail_errno = EIO;
  auto e = close_retrying();
  ASSERT_TRUE(e.is_err());
  EXPECT_TRUE(e.error().os_code() == kelp::Some(EIO));
  EXPECT_EQ(calls, 1);

  // EINTR first, then a different failure: the loop ends on the second.
  calls = 0;
  failures = 1;
  fail_errno = EINTR;
  // Takes the place of the fixture's fake. Every call fails: the first with EINTR, later ones with
  // EAGAIN, so the loop can end only by giving up on EAGAIN, at the second call.
  kelp::sys::testing::syscalls_mut().close = [](int) -> int {
    errno = calls++ == 0 ? EINTR : EAGAIN;
    return -1;
  };
  auto a = close_retrying();
  ASSERT_TRUE(a.is_err());
  EXPECT_EQ(a.error().kind(), ErrorKind::WouldBlock);
  EXPECT_EQ(calls, 2);
}

TEST_F(FakeClose, PlainCheckRetReportsInterrupted) {
  failures = 1;
  fail_errno = EINTR;
  // One direct call without the loop: EINTR reaches the caller as an error instead of being
  // retried.
  auto r = kelp::sys::check_ret(kelp::sys::testing::syscalls_mut().close(1000));
  ASSERT_TRUE(r.is_err());
  EXPECT_TRUE(r.error().is_interrupted());
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------
// with_cstr.

// Whether `p` points into the stack near this frame (within a page or two of
// a local of the caller), as opposed to the heap.
bool near_stack(const void* p, const void* local) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  const auto b = reinterpret_cast<std::uintptr_t>(local);
  // Subtracts the smaller address from the larger, since an unsigned difference the other way
  // round would wrap. The bound must stay larger than the distance from the caller's local to
  // with_cstr's stack buffer.
  return (a > b ? a - b : b - a) < 8192;
}

// What the callback saw. `called` keeps its initial false if the callback never runs, which the
// interior NUL test relies on.
struct Seen {
  bool called = false;
  bool on_stack = false;
  std::string bytes;
};

// Runs with_cstr on the input and notes what its callback receives. The address of `local` marks
// this frame for near_stack, and the bytes are copied inside the callback, while the C string is
// there to be read.
kelp::io::Result<int> convert(const std::vector<std::uint8_t>& input, Seen& seen) {
  int local = 0;
  auto r = kelp::sys::with_cstr(input, [&](const char* s) -> kelp::io::Result<int> {
    seen.called = true;
    seen.on_stack = near_stack(s, &local);
    seen.bytes.assign(s, std::strlen(s) + 1);  // the NUL included
    return static_cast<int>(std::strlen(s));
  });
  (void)local;
  return r;
}

// Fills n bytes with 'a' to 'z' over and over, so the input holds no NUL unless a test puts one
// in: n = 28 ends in "zab", n = 0 is empty.
std::vector<std::uint8_t> bytes_of(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>('a' + i % 26);
  return v;
}

TEST(WithCstr, StackUpTo383BytesHeapFrom384) {
  // The cases below depend on this value: 383 bytes and their NUL fill 384 exactly, while 384
  // bytes need 385 and go to the heap.
  static_assert(kelp::sys::MAX_STACK_ALLOCATION == 384);
  struct Case {
    std::size_t len;
    bool on_stack;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{100, true}, Case{383, true}, Case{384, false},
                       Case{385, false}, Case{5000, false}}) {
    SCOPED_TRACE(c.len);
    const auto input = bytes_of(c.len);
    Seen seen;
    auto r = convert(input, seen);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), static_cast<int>(c.len));
    ASSERT_TRUE(seen.called);
    EXPECT_EQ(seen.on_stack, c.on_stack);
    std::string expected(input.begin(), input.end());
    expected.push_back('\0');
    EXPECT_EQ(seen.bytes, expected);
  }
}

TEST(WithCstr, InteriorNulIsAnErrorAndFIsNotCalled) {
  for (std::size_t len : {1u, 2u, 383u, 384u, 1000u}) {
    // First, middle and last position: 0, 191 and 382 for 383 bytes. For a length of 1 all three
    // are 0. The lengths lie on both sides of the stack limit, so both paths have to find the NUL.
    for (std::size_t at : {std::size_t{0}, len / 2, len - 1}) {
      SCOPED_TRACE(testing::Message() << len << " bytes, NUL at " << at);
      auto input = bytes_of(len);
      input[at] = 0;
      Seen seen;
      auto r = convert(input, seen);
      ASSERT_TRUE(r.is_err());
      EXPECT_FALSE(seen.called);
      EXPECT_EQ(r.error().repr() & 3, 0u);  // a static message
      EXPECT_EQ(Dbg(r.error()),
                "Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" }");
    }
  }
}

TEST(WithCstr, ResultOfFIsPassedThrough) {
  const auto small = bytes_of(10);
  const auto large = bytes_of(1000);
  // 10 bytes take the stack path and 1000 the heap path; the callback's error must come back
  // unchanged from both.
  for (const auto* input : {&small, &large}) {
    auto r = kelp::sys::with_cstr(*input, [](const char*) -> kelp::io::Result<void> {
      return kelp::Err(Error::from_errno(ENOENT));
    });
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().os_code() == kelp::Some(ENOENT));
  }
  // The allocating path on its own, for any length.
  auto r = kelp::sys::run_with_cstr_allocating(bytes_of(3), [](const char* s) -> kelp::io::Result<int> {
    return static_cast<int>(std::strlen(s));
  });
  EXPECT_EQ(r.value(), 3);
}

}  // namespace
