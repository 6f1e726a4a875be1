#include <kelp/sys/pal/unix/futex_wait.hpp>
#include <kelp/sys/sync/condvar/futex.hpp>

namespace kelp::sys::sync::condvar::futex {

namespace {
// A notification between the read of the counter and the sleep changes the
// counter, so the sleep returns at once: none is missed.
bool wait_optional_timeout(Condvar& cv, mutex::futex::Mutex& m, Option<kelp::time::Duration> timeout) {
  const Primitive expected = cv.futex.load(kelp::detail::MemoryOrder::Relaxed);
  m.unlock();
  const bool r = pal::unix::futex::futex_wait(&cv.futex, expected, timeout);
  m.lock();
  return r;
}
}  // namespace

void Condvar::wait(mutex::futex::Mutex& m) noexcept { (void)wait_optional_timeout(*this, m, kelp::None); }

bool Condvar::wait_timeout(mutex::futex::Mutex& m, kelp::time::Duration dur) {
  return wait_optional_timeout(*this, m, kelp::Some(dur));
}

}  // namespace kelp::sys::sync::condvar::futex
