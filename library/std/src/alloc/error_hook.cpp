// The allocation-error hook and the path to abort.
#include <atomic>
#include <cstdlib>

#include <kelp/alloc/error_hook.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/sys/stderr_raw.hpp>

namespace kelp::alloc {

namespace {

constinit std::atomic<AllocErrorHook> HOOK{nullptr};
// Set by the first run of the default hook and never cleared: a failure
// while reporting one (or any later one) skips the backtrace.
constinit std::atomic<bool> HOOK_RUNNING{false};

// FIXME: the backtrace goes here once the backtrace machinery exists: take
// the backtrace lock, read the style, print short or full, or write
// "note: run with `KELP_BACKTRACE=1` environment variable to display a
// backtrace\n" when it is off; then release the lock.
void print_oom_backtrace_or_note(sys::RawStderr&) noexcept {}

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
