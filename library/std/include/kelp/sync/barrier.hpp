// kelp::sync::Barrier: lets a fixed number of threads wait until all of them
// have arrived; exactly one of each group is told it is the leader.
//
//   kelp::sync::Barrier b(3);
//   // in each of 3 threads:
//   kelp::sync::BarrierWaitResult r = b.wait();
//   if (r.is_leader()) kelp::format("all here");
//
// The barrier can be used again: the next num_threads calls form a new
// generation. A barrier of 0 or 1 threads never blocks.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/sys/sync/condvar/futex.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>

namespace kelp::sync {

class BarrierWaitResult {
 public:
  constexpr explicit BarrierWaitResult(bool leader) noexcept : is_leader_(leader) {}
  constexpr bool is_leader() const noexcept { return is_leader_; }

 private:
  bool is_leader_;
};

class Barrier {
 public:
  constexpr explicit Barrier(std::size_t n) noexcept : num_threads_(n) {}
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // Blocks until num_threads threads have called wait in this generation.
  KELP_API BarrierWaitResult wait();

 private:
  sys::sync::mutex::futex::Mutex lock_;
  std::size_t count_ = 0;
  std::size_t generation_id_ = 0;
  sys::sync::condvar::futex::Condvar cvar_;
  std::size_t num_threads_;
};

namespace detail {
KELP_API fmt::Result debug_barrier(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_barrier_wait_result(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sync

namespace kelp::fmt {
// Barrier { .. }
template <> struct Debug<sync::Barrier> { static constexpr RenderFn erased = &sync::detail::debug_barrier; };
// BarrierWaitResult { is_leader: true }
template <> struct Debug<sync::BarrierWaitResult> {
  static constexpr RenderFn erased = &sync::detail::debug_barrier_wait_result;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
