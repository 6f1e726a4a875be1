// The allocation-error hook and the path to abort.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <kelp/alloc/error_hook.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/sys/stderr_raw.hpp>

namespace kelp::alloc {

namespace {

constinit std::atomic<AllocErrorHook> HOOK{nullptr};
// Set by the first run of the default hook and never cleared: a failure
// while reporting one (or any later one) skips the backtrace. The process
// aborts as soon as a hook returns, so "later" is a failure on another
// thread racing the first, or a custom hook chaining to the default one;
// either way a second backtrace would only interleave with the first.
constinit std::atomic<bool> HOOK_RUNNING{false};

enum class BacktraceStyle : std::uint8_t { Short, Full, Off };

// The style as mode + 1; 0 until the environment has been read.
constinit std::atomic<std::uint8_t> BACKTRACE_STYLE{0};

// KELP_BACKTRACE, read once: unset or "0" is off, "full" is full, anything
// else (the empty string too) is short. getenv neither allocates nor locks,
// which matters on this path.
// FIXME: read under the environment lock, and share the cache with the
// panic hook, once both exist.
BacktraceStyle backtrace_style() noexcept {
  const std::uint8_t cached = BACKTRACE_STYLE.load(std::memory_order_relaxed);
  if (cached != 0) return static_cast<BacktraceStyle>(cached - 1);
  const char* v = std::getenv("KELP_BACKTRACE");
  BacktraceStyle style = BacktraceStyle::Short;
  if (v == nullptr || std::strcmp(v, "0") == 0) style = BacktraceStyle::Off;
  else if (std::strcmp(v, "full") == 0) style = BacktraceStyle::Full;
  std::uint8_t expected = 0;
  if (!BACKTRACE_STYLE.compare_exchange_strong(expected, static_cast<std::uint8_t>(style) + 1,
                                               std::memory_order_relaxed))
    return static_cast<BacktraceStyle>(expected - 1);
  return style;
}

// FIXME: the short and full backtraces go here, under the backtrace lock,
// once the backtrace machinery exists; until then those styles print
// nothing after the message.
void print_oom_backtrace_or_note(sys::RawStderr& err) noexcept {
  if (backtrace_style() == BacktraceStyle::Off)
    (void)err.write_str("note: run with `KELP_BACKTRACE=1` environment variable to display a backtrace\n");
}

}  // namespace

void set_alloc_error_hook(AllocErrorHook hook) noexcept { HOOK.store(hook, std::memory_order_release); }

void default_alloc_error_hook(Layout layout) noexcept {
  using namespace kelp::literals;
  sys::RawStderr err;
  if (HOOK_RUNNING.exchange(true, std::memory_order_seq_cst)) {
    (void)format_to(err,
                    "memory allocation of {} bytes failed\n"
                    "skipping backtrace printing to avoid potential recursion\n"_f,
                    layout.size);
    return;
  }
  (void)format_to(err, "memory allocation of {} bytes failed\n"_f, layout.size);
  print_oom_backtrace_or_note(err);
}

void kelp_oom(Layout layout) noexcept {
  AllocErrorHook hook = HOOK.load(std::memory_order_acquire);
  if (hook != nullptr) hook(layout);
  else default_alloc_error_hook(layout);
  std::abort();
}

}  // namespace kelp::alloc
