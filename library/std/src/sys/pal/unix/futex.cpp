/*
 * Wakes threads sleeping on a futex word, either one of them or all.
 */
#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys::pal::unix::futex {

namespace {
long wake(const Futex* word, Primitive count) noexcept {
  // The system call wants a mutable plain integer pointer, though waking does not write to the
  // word.
  auto* raw = const_cast<Primitive*>(reinterpret_cast<const Primitive*>(word));
  return syscalls().futex(raw, FUTEX_WAKE_PRIVATE_OP, count, nullptr, nullptr, 0);
}
}  // namespace

// True only if the kernel reports that it woke a sleeper.
bool futex_wake(const Futex* word) noexcept { return wake(word, 1) > 0; }

void futex_wake_all(const Futex* word) noexcept { (void)wake(word, FUTEX_WAKE_ALL_COUNT); }

}  // namespace kelp::sys::pal::unix::futex
