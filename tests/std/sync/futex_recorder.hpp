// Watches the futex calls of the locks: replaces the seam's futex entry for
// the life of the object (install it before starting threads, drop it after
// joining them) and records every call. Waits go to `on_wait` when set (a
// scripted answer: an errno when negative), else to the kernel; wakes go to
// `on_wake` when set, else to the kernel.
#pragma once

#include <gtest/gtest.h>

#include <linux/futex.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>

namespace kelp_test {

struct FutexCall {
  const void* word;
  bool is_wait;
  unsigned value;  // the expected value of a wait, the count of a wake
  bool has_timeout;
};

class FutexRecorder {
 public:
  using WaitFn = long (*)(unsigned* word, unsigned expected);
  using WakeFn = long (*)(unsigned* word, unsigned count);
  static inline WaitFn on_wait = nullptr;
  static inline WakeFn on_wake = nullptr;

  FutexRecorder() {
    saved_ = kelp::sys::testing::syscalls_mut();
    on_wait = nullptr;
    on_wake = nullptr;
    {
      std::lock_guard<std::mutex> g(mu());
      log().clear();
    }
    kelp::sys::testing::syscalls_mut().futex = &call;
  }
  ~FutexRecorder() { kelp::sys::testing::syscalls_mut() = saved_; }
  FutexRecorder(const FutexRecorder&) = delete;
  FutexRecorder& operator=(const FutexRecorder&) = delete;

  static std::vector<FutexCall> calls() {
    std::lock_guard<std::mutex> g(mu());
    return log();
  }
  static std::size_t count(const void* word, bool is_wait) {
    std::size_t n = 0;
    for (const FutexCall& c : calls()) n += c.word == word && c.is_wait == is_wait;
    return n;
  }
  static void clear() {
    std::lock_guard<std::mutex> g(mu());
    log().clear();
  }

 private:
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::vector<FutexCall>& log() {
    static std::vector<FutexCall> v;
    return v;
  }
  static long call(unsigned* word, int op, unsigned value, const struct timespec* timeout, unsigned* word2,
                   unsigned value3) {
    const bool is_wait = (op & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
    {
      std::lock_guard<std::mutex> g(mu());
      log().push_back({word, is_wait, value, timeout != nullptr});
    }
    WaitFn w = on_wait;
    WakeFn k = on_wake;
    long r;
    if (is_wait && w != nullptr) {
      r = w(word, value);
    } else if (!is_wait && k != nullptr) {
      r = k(word, value);
    } else {
      return kelp::sys::real_syscalls().futex(word, op, value, timeout, word2, value3);
    }
    if (r < 0) {
      errno = static_cast<int>(-r);
      return -1;
    }
    return r;
  }

  kelp::sys::SyscallTable saved_;
};

}  // namespace kelp_test
