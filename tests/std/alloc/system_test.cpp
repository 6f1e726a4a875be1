// The default allocator's alignment rules and the allocation-failure path:
// the hook, its replacement, and the abort.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <kelp/alloc/global.hpp>
#include <kelp/alloc/layout_error.hpp>
#include <kelp/alloc/error_hook.hpp>
#include <kelp/alloc/system.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/sys/stderr_raw.hpp>

namespace {

using kelp::alloc::Layout;

// Within the layout rule, beyond any memory. (A sanitiser's allocator may
// print a warning of its own before the library's message.)
constexpr std::size_t HUGE_SIZE = std::size_t{1} << 62;

bool aligned(const void* p, std::size_t align) { return reinterpret_cast<std::uintptr_t>(p) % align == 0; }

// The bytes run 1, 8, 15 and so on modulo 256. As 7 is odd, the pattern repeats only after 256
// bytes, so a block copied from a slightly wrong offset does not match.
void fill(void* p, std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
}

// Recomputes the pattern of fill, so n may be smaller than the size that was filled, as it is
// after a shrink.
bool filled(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<std::uint8_t>(i * 7 + 1)) return false;
  return true;
}

TEST(SystemAllocator, AlignmentOfEveryPath) {
  struct Case {
    std::size_t size, align;
  };
  // malloc: (24, 4), (16, 16), (1, 1); posix_memalign: alignment above the
  // size (8, 16) or above 16 (32, 4096), (64, 64).
  const Case cases[] = {{24, 4}, {16, 16}, {1, 1}, {8, 16}, {32, 4096}, {64, 64}, {1, 2}, {3, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.align);
    void* p = __rdl_alloc(c.size, c.align);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p, c.align));
    // Writing the whole block also leaves it dirty when it is freed. The zeroed request below has
    // the same size and alignment and may get that memory back, which would expose a missing
    // clear.
    fill(p, c.size);
    __rdl_dealloc(p, c.size, c.align);

    void* z = __rdl_alloc_zeroed(c.size, c.align);
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(aligned(z, c.align));
    for (std::size_t i = 0; i < c.size; ++i) ASSERT_EQ(static_cast<std::uint8_t*>(z)[i], 0);
    __rdl_dealloc(z, c.size, c.align);
  }
  // Alignment 8 takes the malloc path and 64 the posix_memalign path; both must turn failure into
  // null.
  EXPECT_EQ(__rdl_alloc(HUGE_SIZE, 8), nullptr);
  EXPECT_EQ(__rdl_alloc(HUGE_SIZE, 64), nullptr);
  EXPECT_EQ(__rdl_alloc_zeroed(HUGE_SIZE, 8), nullptr);
  EXPECT_EQ(__rdl_alloc_zeroed(HUGE_SIZE, 64), nullptr);
}

TEST(SystemAllocator, ReallocKeepsTheBytesAndTheAlignment) {
  struct Case {
    std::size_t old_size, new_size, align;
  };
  // Growth and shrinkage with alignments above and below 16. In the last case, 8 to 4 at alignment
  // 8, the new size drops below the alignment.
  const Case cases[] = {{64, 128, 32}, {128, 16, 32}, {8, 4096, 4096}, {100, 300, 8}, {300, 40, 8}, {8, 4, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old_size << "->" << c.new_size << "/" << c.align);
    void* p = __rdl_alloc(c.old_size, c.align);
    ASSERT_NE(p, nullptr);
    fill(p, c.old_size);
    void* q = __rdl_realloc(p, c.old_size, c.align, c.new_size);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(aligned(q, c.align));
    // Only the smaller of the two sizes survives: 64 to 128 compares 64 bytes, 128 to 16 compares
    // 16.
    EXPECT_TRUE(filled(q, c.old_size < c.new_size ? c.old_size : c.new_size));
    // The block now has the new size, so that is the size it must be freed with.
    __rdl_dealloc(q, c.new_size, c.align);
  }
  // A refused growth returns null and leaves the old block as it was.
  for (std::size_t align : {8, 32}) {
    void* p = __rdl_alloc(64, align);
    ASSERT_NE(p, nullptr);
    fill(p, 64);
    // After a refusal p still belongs to the caller, with its old layout, and has to be freed as
    // 64 bytes.
    EXPECT_EQ(__rdl_realloc(p, 64, align, HUGE_SIZE), nullptr);
    EXPECT_TRUE(filled(p, 64));
    __rdl_dealloc(p, 64, align);
  }
}

TEST(SystemAllocator, EntryPointsForward) {
  void* p = __kelp_alloc(8, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(aligned(p, 16));
  // p is replaced at once, as the old pointer must not be used after a successful realloc; the
  // later dealloc passes 64, the new size.
  p = __kelp_realloc(p, 8, 16, 64);
  ASSERT_NE(p, nullptr);
  __kelp_dealloc(p, 64, 16);
  void* z = __kelp_alloc_zeroed(32, 64);
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(aligned(z, 64));
  __kelp_dealloc(z, 32, 64);
}

// What the default hook writes after the message when backtraces are off.
#define OOM_NOTE "note: run with `KELP_BACKTRACE=1` environment variable to display a backtrace\n"

// Runs in the death test's child, before the first report reads the setting.
void backtrace_setting(const char* value) {
  // Null removes the variable, which differs from setting it to an empty string; the table of
  // settings further down has both.
  if (value == nullptr) unsetenv("KELP_BACKTRACE");
  else setenv("KELP_BACKTRACE", value, 1);
}

// Formats straight into standard error; building a String first would need memory just when an
// allocation has failed. The hook returns normally, so the abort the tests expect comes from its
// caller.
void noisy_hook(Layout layout) {
  using namespace kelp::literals;
  kelp::sys::RawStderr err;
  (void)kelp::format_to(err, "custom hook: {} bytes at alignment {}\n"_f, layout.size, layout.align);
}

TEST(AllocErrorHookDeathTest, DefaultHookThenAbort) {
  // Reaches the hook through a real failed reservation. The (^|\n) lets other output come before
  // the message, while the $ allows nothing after the note.
  EXPECT_EXIT(
      {
        backtrace_setting(nullptr);
        kelp::String s;
        s.reserve_exact(HUGE_SIZE);
      },
      testing::KilledBySignal(SIGABRT), "(^|\n)memory allocation of 4611686018427387904 bytes failed\n" OOM_NOTE "$");
  // Calls the handler directly. The setting is not fixed here, so the pattern stops at the message
  // and leaves open whether a note follows.
  EXPECT_EXIT(kelp::alloc::handle_alloc_error({HUGE_SIZE, 64}), testing::KilledBySignal(SIGABRT),
              "memory allocation of 4611686018427387904 bytes failed\n");
}

TEST(AllocErrorHookDeathTest, CustomHookReplacesTheDefault) {
  // HUGE_SIZE / 8 elements of 8 bytes make 2^62 bytes again, and the alignment 8 is that of
  // std::uint64_t. The closing $ shows that the default message and note are gone.
  EXPECT_EXIT(
      {
        kelp::alloc::set_alloc_error_hook(&noisy_hook);
        kelp::Vec<std::uint64_t> v;
        v.reserve_exact(HUGE_SIZE / 8);
      },
      testing::KilledBySignal(SIGABRT), "(^|\n)custom hook: 4611686018427387904 bytes at alignment 8\n$");
  // A null hook brings the default back. No allocation fails here, as kelp_oom is handed a made-up
  // layout, so the pattern can start at ^.
  EXPECT_EXIT(
      {
        backtrace_setting(nullptr);
        kelp::alloc::set_alloc_error_hook(&noisy_hook);
        kelp::alloc::set_alloc_error_hook(nullptr);
        kelp::alloc::kelp_oom({12, 4});
      },
      testing::KilledBySignal(SIGABRT), "^memory allocation of 12 bytes failed\n" OOM_NOTE "$");
}

// The default hook returns when called directly, so the child gets through three reports and
// leaves with 3. Whether a report is the first is remembered for the whole process, so the calls
// must share one child and stay out of the parent. _Exit skips the exit handlers, which could add
// output.
TEST(AllocErrorHookDeathTest, LaterCallsSkipTheBacktrace) {
  EXPECT_EXIT(
      {
        backtrace_setting(nullptr);
        kelp::alloc::default_alloc_error_hook({10, 1});
        kelp::alloc::default_alloc_error_hook({20, 1});
        kelp::alloc::default_alloc_error_hook({30, 1});
        std::_Exit(3);
      },
      testing::ExitedWithCode(3),
      "^memory allocation of 10 bytes failed\n" OOM_NOTE
      "memory allocation of 20 bytes failed\nskipping backtrace printing to avoid potential recursion\n"
      "memory allocation of 30 bytes failed\nskipping backtrace printing to avoid potential recursion\n$");
}

// Off (unset or "0") prints the note; the other settings ask for a
// backtrace, which is not printed yet, and so print no note either.
TEST(AllocErrorHookDeathTest, NoteFollowsTheMessageWhenBacktracesAreOff) {
  struct Case {
    const char* value;
    bool note;
  };
  // Only unset and "0" count as off. An empty value is set and is not "0", so it gets no note.
  constexpr Case cases[] = {{nullptr, true}, {"0", true}, {"1", false}, {"full", false}, {"", false}, {"FULL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    // Anchored at both ends: with note false, any text after the message fails the match.
    const std::string expected =
        std::string("^memory allocation of 5 bytes failed\n") + (c.note ? OOM_NOTE : "") + "$";
    EXPECT_EXIT(
        {
          backtrace_setting(c.value);
          kelp::alloc::default_alloc_error_hook({5, 1});
          std::_Exit(3);
        },
        testing::ExitedWithCode(3), expected);
  }
}

TEST(AllocErrorHookDeathTest, HandlerWithoutTheHookPanicsWithoutUnwinding) {
  // EXPECT_DEATH accepts any signal or nonzero exit status, so this pins the message and not the
  // way the process ends.
  EXPECT_DEATH(__rdl_alloc_error_handler(77, 8), "memory allocation of 77 bytes failed");
}

}  // namespace
