/*
 * Counts panics in progress, per process and per thread: increase opens a panic and reports
 * whether it may go on, and decrease closes it once it is caught. The thread's in_hook flag
 * exposes a panic raised inside the hook.
 */
#include <kelp/panicking/panic_count.hpp>
#include <kelp/panicking/panic_count_impl.hpp>

namespace kelp::panicking::panic_count {

constinit kelp::detail::Atomic<std::uint64_t> GLOBAL_PANIC_COUNT{0};

namespace {
// Trivially destructible and constant-initialised: no guard, no destructor
// to register; initial-exec, so reading it is one load off the thread
// pointer.
constinit thread_local ThreadPanicCount LOCAL_PANIC_COUNT [[gnu::tls_model("initial-exec")]] = {0, false};
}  // namespace

bool is_zero_slow_path() noexcept { return LOCAL_PANIC_COUNT.count == 0; }

IncreaseResult increase(bool run_hook) noexcept {
  const std::uint64_t before = GLOBAL_PANIC_COUNT.fetch_add(1, kelp::detail::MemoryOrder::Relaxed);
  // This return and the next leave the thread's count unraised; prepare_panic aborts on both.
  if ((before & ALWAYS_ABORT_FLAG) != 0) return IncreaseResult::AlwaysAbort;
  ThreadPanicCount& local = LOCAL_PANIC_COUNT;
  if (local.in_hook) return IncreaseResult::PanicInHook;
  local.count += 1;
  local.in_hook = run_hook;
  return IncreaseResult::Continue;
}

void decrease() noexcept {
  GLOBAL_PANIC_COUNT.fetch_sub(1, kelp::detail::MemoryOrder::Relaxed);
  ThreadPanicCount& local = LOCAL_PANIC_COUNT;
  local.count -= 1;
  local.in_hook = false;
}

void finished_panic_hook() noexcept { LOCAL_PANIC_COUNT.in_hook = false; }

std::size_t get_count() noexcept { return LOCAL_PANIC_COUNT.count; }

// The flag shares the word with the count, so increase's one fetch_add reads both.
void set_always_abort() noexcept { GLOBAL_PANIC_COUNT.fetch_or(ALWAYS_ABORT_FLAG, kelp::detail::MemoryOrder::Relaxed); }

}  // namespace kelp::panicking::panic_count
