// kelp::sync::Once: runs an initialiser exactly once, however many threads
// ask at the same time; the others sleep until it has finished.
//
//   static constinit kelp::sync::Once init;
//   static int setups = 0;
//   init.call_once([] { ++setups; });          // runs once
//   init.call_once_force([](kelp::sync::OnceState& s) {
//     if (s.is_poisoned()) ++setups;           // not run: already complete
//   });
//   bool done = init.is_completed();
//
// An initialiser that panics (or throws) poisons the Once: later call_once
// and wait calls panic with "Once instance has previously been poisoned",
// while call_once_force and wait_force treat it as not yet run.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/sys/sync/once/futex.hpp>

namespace kelp::sync {

// What an initialiser learns about the Once and can change in it.
class OnceState {
 public:
  constexpr explicit OnceState(bool poisoned) noexcept : poisoned_(poisoned), set_state_to_(sys::sync::once::futex::COMPLETE) {}
  // Whether an earlier initialiser left the Once poisoned.
  constexpr bool is_poisoned() const noexcept { return poisoned_; }
  // Ends this initialisation in the poisoned state, without a panic.
  constexpr void poison() noexcept { set_state_to_ = sys::sync::once::futex::POISONED; }
  constexpr sys::sync::once::futex::Primitive state_to_store() const noexcept { return set_state_to_; }

 private:
  bool poisoned_;
  sys::sync::once::futex::Primitive set_state_to_;
};

class Once {
 public:
  constexpr Once() noexcept = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  bool is_completed() const noexcept { return inner_.is_completed(); }

  // Runs `f()` unless the Once has completed; panics on a poisoned Once.
  template <class F>
    requires std::is_invocable_v<F&>
  void call_once(F&& f, const panic::Location& loc = panic::Location::caller()) {
    if (inner_.is_completed()) [[likely]]
      return;
    inner_.call(false, &f, &call_plain<std::remove_reference_t<F>>, loc);
  }
  // Runs `f(state)` unless the Once has completed, also on a poisoned Once.
  template <class F>
    requires std::is_invocable_v<F&, OnceState&>
  void call_once_force(F&& f, const panic::Location& loc = panic::Location::caller()) {
    if (inner_.is_completed()) [[likely]]
      return;
    inner_.call(true, &f, &call_with_state<std::remove_reference_t<F>>, loc);
  }
  // Sleeps until the Once has completed; panics on a poisoned Once.
  void wait(const panic::Location& loc = panic::Location::caller()) {
    if (!inner_.is_completed()) inner_.wait(false, loc);
  }
  // The same, sleeping through poisoning until a forced call completes it.
  void wait_force(const panic::Location& loc = panic::Location::caller()) {
    if (!inner_.is_completed()) inner_.wait(true, loc);
  }

  // The state word, for the cells built on it.
  const sys::sync::once::futex::Once& raw() const noexcept { return inner_; }

 private:
  template <class F>
  static void call_plain(void* f, OnceState&) {
    ::kelp::detail::call(*static_cast<F*>(f));
  }
  template <class F>
  static void call_with_state(void* f, OnceState& s) {
    ::kelp::detail::call(*static_cast<F*>(f), s);
  }
  sys::sync::once::futex::Once inner_;
};

namespace detail {
KELP_API fmt::Result debug_once(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_once_state(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::sync

namespace kelp::fmt {
// Once { .. }
template <> struct Debug<sync::Once> { static constexpr RenderFn erased = &sync::detail::debug_once; };
// OnceState { poisoned: false }
template <> struct Debug<sync::OnceState> { static constexpr RenderFn erased = &sync::detail::debug_once_state; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
