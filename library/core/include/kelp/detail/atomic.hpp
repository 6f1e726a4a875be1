// A small atomic over the GCC/Clang __atomic builtins, for the library's own
// headers: <atomic> preprocesses to about 36,000 lines under C++20 (atomic
// wait pulls in <bits/std_mutex.h>, <system_error> and <string>), this header
// to a few hundred. Integral, pointer and bool T only; always lock-free, the
// same size, alignment and layout as T, and a constexpr constructor so
// constinit statics stay constant-initialized. The member names follow
// std::atomic; the orders are MemoryOrder's, which map onto __ATOMIC_*.
// ThreadSanitizer sees the builtins as it sees std::atomic. There are no
// fences: GCC's TSan build rejects __atomic_thread_fence, so the library puts
// the order on the access itself.
//
//   kelp::detail::Atomic<std::uint32_t> word{0};
//   word.store(1, kelp::detail::MemoryOrder::Release);
//   std::uint32_t expected = 1;
//   word.compare_exchange_strong(expected, 2, kelp::detail::MemoryOrder::Acquire,
//                                kelp::detail::MemoryOrder::Relaxed);
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kelp::detail {

enum class MemoryOrder : int {
  Relaxed = __ATOMIC_RELAXED,
  Acquire = __ATOMIC_ACQUIRE,
  Release = __ATOMIC_RELEASE,
  AcqRel = __ATOMIC_ACQ_REL,
  SeqCst = __ATOMIC_SEQ_CST,
};

template <class T>
class Atomic {
  static_assert(std::is_integral_v<T> || std::is_pointer_v<T>, "Atomic<T> holds an integer, a bool or a pointer");
  static_assert(__atomic_always_lock_free(sizeof(T), 0), "Atomic<T> must be lock-free");

  static constexpr int o(MemoryOrder m) noexcept { return static_cast<int>(m); }
  // The failure order of a compare-exchange may not be a release order.
  static constexpr int fail_of(MemoryOrder m) noexcept {
    return m == MemoryOrder::AcqRel    ? __ATOMIC_ACQUIRE
           : m == MemoryOrder::Release ? __ATOMIC_RELAXED
                                       : static_cast<int>(m);
  }

 public:
  using value_type = T;

  constexpr Atomic() noexcept : v_() {}
  constexpr Atomic(T v) noexcept : v_(v) {}  // NOLINT(google-explicit-constructor): as std::atomic
  Atomic(const Atomic&) = delete;
  Atomic& operator=(const Atomic&) = delete;
  // A seq-cst store, as std::atomic's.
  T operator=(T v) noexcept {
    store(v);
    return v;
  }

  T load(MemoryOrder m = MemoryOrder::SeqCst) const noexcept { return __atomic_load_n(&v_, o(m)); }
  void store(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept { __atomic_store_n(&v_, v, o(m)); }
  T exchange(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept { return __atomic_exchange_n(&v_, v, o(m)); }

  bool compare_exchange_strong(T& expected, T desired, MemoryOrder success, MemoryOrder failure) noexcept {
    return __atomic_compare_exchange_n(&v_, &expected, desired, false, o(success), o(failure));
  }
  bool compare_exchange_weak(T& expected, T desired, MemoryOrder success, MemoryOrder failure) noexcept {
    return __atomic_compare_exchange_n(&v_, &expected, desired, true, o(success), o(failure));
  }
  bool compare_exchange_strong(T& expected, T desired, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_compare_exchange_n(&v_, &expected, desired, false, o(m), fail_of(m));
  }
  bool compare_exchange_weak(T& expected, T desired, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_compare_exchange_n(&v_, &expected, desired, true, o(m), fail_of(m));
  }

  // Integers other than bool: fetch_add/sub/and/or/xor, which wrap. Pointers:
  // fetch_add/sub by a count of elements.
  template <class U = T>
    requires(std::is_integral_v<U> && !std::is_same_v<U, bool>)
  T fetch_add(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_add(&v_, v, o(m));
  }
  template <class U = T>
    requires(std::is_integral_v<U> && !std::is_same_v<U, bool>)
  T fetch_sub(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_sub(&v_, v, o(m));
  }
  template <class U = T>
    requires(std::is_integral_v<U> && !std::is_same_v<U, bool>)
  T fetch_and(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_and(&v_, v, o(m));
  }
  template <class U = T>
    requires(std::is_integral_v<U> && !std::is_same_v<U, bool>)
  T fetch_or(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_or(&v_, v, o(m));
  }
  template <class U = T>
    requires(std::is_integral_v<U> && !std::is_same_v<U, bool>)
  T fetch_xor(T v, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_xor(&v_, v, o(m));
  }
  template <class U = T>
    requires std::is_pointer_v<U>
  T fetch_add(std::ptrdiff_t n, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_add(&v_, n * static_cast<std::ptrdiff_t>(sizeof(*v_)), o(m));
  }
  template <class U = T>
    requires std::is_pointer_v<U>
  T fetch_sub(std::ptrdiff_t n, MemoryOrder m = MemoryOrder::SeqCst) noexcept {
    return __atomic_fetch_sub(&v_, n * static_cast<std::ptrdiff_t>(sizeof(*v_)), o(m));
  }

  // The word itself, for the futex system call, which takes its address.
  T* address() noexcept { return &v_; }
  const T* address() const noexcept { return &v_; }

 private:
  alignas(sizeof(T)) T v_;
};

static_assert(sizeof(Atomic<std::uint32_t>) == 4 && alignof(Atomic<std::uint32_t>) == 4);
static_assert(sizeof(Atomic<std::uint64_t>) == 8 && alignof(Atomic<std::uint64_t>) == 8);
static_assert(sizeof(Atomic<bool>) == 1 && sizeof(Atomic<void*>) == sizeof(void*));
static_assert(std::is_standard_layout_v<Atomic<std::uint32_t>> && std::is_standard_layout_v<Atomic<void*>>);

}  // namespace kelp::detail

#include <kelp/detail/epilogue.hpp>
