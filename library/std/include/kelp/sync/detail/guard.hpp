// The lock guards of both lock front ends, kelp::sync's poisoning locks and
// kelp::sync::nonpoison's, written once. A guard holds its lock, whole or
// through a part of the value (map()), and releases it when dropped; a
// moved-from guard holds nothing. What a guard does about poisoning is its
// policy's: Poisoning records at acquisition whether the thread panics
// already and, at release, poisons the lock when a panic began in between;
// NonPoisoning does nothing (the non-poisoning locks, and every read guard).
// Programs name the guards by the front ends' aliases: kelp::sync::MutexGuard,
// kelp::sync::nonpoison::RwLockReadGuard and the rest.
//
//   #include <kelp/sync/mutex.hpp>
//   kelp::sync::Mutex<int> m(1);
//   kelp::sync::MutexGuard<int> g = m.lock().unwrap();
//   *g += 1;
#pragma once
#include <kelp/detail/prologue.hpp>

#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/result/result.hpp>
#include <kelp/sync/annotations.hpp>
#include <kelp/sync/poison.hpp>

namespace kelp::sync::poison::condvar {
class Condvar;
}
namespace kelp::sync::nonpoison::condvar {
class Condvar;
}

namespace kelp::sync::detail {

// The poison policies. A policy gives what a guard keeps about poisoning
// (Token; a mapped guard, which no longer reaches the lock, keeps a Mark),
// what it does at acquisition and what it does at release, before the
// unlock.
struct Poisoning {
  using Token = poison::Flag::Guard;
  struct Mark {
    poison::Flag* flag;
    Token token;
  };
  template <class Lock>
  static Token enter(const Lock& l) noexcept {
    return l.poison_.guard();
  }
  template <class Lock>
  static void leave(Lock& l, Token t) noexcept {
    l.poison_.done(t);
  }
  template <class Lock>
  static Mark mark(Lock& l, Token t) noexcept {
    return Mark{&l.poison_, t};
  }
  static void leave(Mark m) noexcept { m.flag->done(m.token); }
};

struct NonPoisoning {
  struct Token {};
  struct Mark {};
  template <class Lock>
  static Token enter(const Lock&) noexcept {
    return {};
  }
  template <class Lock>
  static void leave(Lock&, Token) noexcept {}
  template <class Lock>
  static Mark mark(Lock&, Token) noexcept {
    return {};
  }
  static void leave(Mark) noexcept {}
};

// How a guard holds its lock: a mutex or an RwLock's write lock
// exclusively, with mutable access; a read lock shared, with const access.
struct MutexMode {
  static constexpr bool shared = false;
  template <class Raw>
  static void unlock(Raw& r) noexcept {
    r.unlock();
  }
};
struct WriteMode {
  static constexpr bool shared = false;
  template <class Raw>
  static void unlock(Raw& r) noexcept {
    r.write_unlock();
  }
};
struct ReadMode {
  static constexpr bool shared = true;
  template <class Raw>
  static void unlock(Raw& r) noexcept {
    r.read_unlock();
  }
};

// The part that map's function returns a reference `R` to: as it is under
// an exclusive lock, without const under a shared one (which adds it back).
template <class Mode, class R>
using MappedPart = std::conditional_t<Mode::shared, std::remove_const_t<std::remove_reference_t<R>>,
                                      std::remove_reference_t<R>>;

template <class U, class Raw, class Mode, class Policy, bool Maps>
class MappedLockGuard;

// The Mapped argument of a guard that offers no map().
template <class U>
using NoMap = void;

// Holds the lock of a Lock<T> (whose futex lock is `inner_` and value
// `data_`) and gives access to its value. map() makes a Mapped<U>, where
// Mapped is not NoMap.
template <template <class> class Lock, class T, class Mode, class Policy, template <class> class Mapped>
class [[nodiscard]] LockGuard {
 public:
  LockGuard(LockGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)), token_(o.token_) {}
  LockGuard& operator=(LockGuard&& o) noexcept {
    if (this != &o) {
      release();
      lock_ = std::exchange(o.lock_, nullptr);
      token_ = o.token_;
    }
    return *this;
  }
  ~LockGuard() { release(); }

  KELP_NO_THREAD_SAFETY_ANALYSIS T& operator*() noexcept
    requires(!Mode::shared)
  {
    return checked()->data_;
  }
  KELP_NO_THREAD_SAFETY_ANALYSIS const T& operator*() const noexcept { return checked()->data_; }
  KELP_NO_THREAD_SAFETY_ANALYSIS T* operator->() noexcept
    requires(!Mode::shared)
  {
    return &checked()->data_;
  }
  KELP_NO_THREAD_SAFETY_ANALYSIS const T* operator->() const noexcept { return &checked()->data_; }

  // A guard of a part of the value: `f(value)` returns a reference into it.
  // The lock stays held (and poisons as this guard would) until the mapped
  // guard is dropped.
  template <class F>
    requires(!std::is_void_v<Mapped<T>>)
  static auto map(LockGuard&& g, F f) {
    using Value = std::conditional_t<Mode::shared, const T, T>;
    using R = std::invoke_result_t<F&, Value&>;
    static_assert(std::is_lvalue_reference_v<R>, "map's function returns a reference");
    using U = MappedPart<Mode, R>;
    std::conditional_t<Mode::shared, const U, U>& part = f(*g);
    Lock<T>* l = std::exchange(g.lock_, nullptr);
    return Mapped<U>(&part, &l->inner_, Policy::mark(*l, g.token_));
  }

 private:
  friend Lock<T>;
  friend class poison::condvar::Condvar;
  friend class nonpoison::condvar::Condvar;

  explicit LockGuard(Lock<T>& l) noexcept : lock_(&l), token_(Policy::enter(l)) {}

  Lock<T>* checked() const noexcept {
    if (lock_ == nullptr) [[unlikely]]
      sync::detail::moved_from_guard();
    return lock_;
  }
  void release() noexcept {
    if (lock_ != nullptr) {
      Policy::leave(*lock_, token_);
      Mode::unlock(lock_->inner_);
    }
  }

  Lock<T>* lock_;
  [[no_unique_address]] typename Policy::Token token_;
};

// `MutexGuard g = m.lock().unwrap();` deduces through the front ends'
// aliases (where the compiler deduces through aliases).
template <template <class> class Lock, class T, class Mode, class Policy, template <class> class Mapped>
LockGuard(LockGuard<Lock, T, Mode, Policy, Mapped>) -> LockGuard<Lock, T, Mode, Policy, Mapped>;
template <class U, class Raw, class Mode, class Policy, bool Maps>
MappedLockGuard(MappedLockGuard<U, Raw, Mode, Policy, Maps>) -> MappedLockGuard<U, Raw, Mode, Policy, Maps>;

// A guard of a part of a lock's value (LockGuard::map): the part, the futex
// lock and the policy's mark. `Maps`: whether it maps on, and has a Display
// form.
template <class U, class Raw, class Mode, class Policy, bool Maps>
class [[nodiscard]] MappedLockGuard {
  using Part = std::conditional_t<Mode::shared, const U, U>;

 public:
  MappedLockGuard(MappedLockGuard&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), inner_(o.inner_), mark_(o.mark_) {}
  MappedLockGuard& operator=(MappedLockGuard&& o) noexcept {
    if (this != &o) {
      release();
      data_ = std::exchange(o.data_, nullptr);
      inner_ = o.inner_;
      mark_ = o.mark_;
    }
    return *this;
  }
  ~MappedLockGuard() { release(); }

  U& operator*() noexcept
    requires(!Mode::shared)
  {
    return *checked();
  }
  const U& operator*() const noexcept { return *checked(); }
  U* operator->() noexcept
    requires(!Mode::shared)
  {
    return checked();
  }
  const U* operator->() const noexcept { return checked(); }

  // A guard of a part of this part.
  template <class F>
    requires Maps
  static auto map(MappedLockGuard&& g, F f) {
    using R = std::invoke_result_t<F&, Part&>;
    static_assert(std::is_lvalue_reference_v<R>, "map's function returns a reference");
    using V = MappedPart<Mode, R>;
    std::conditional_t<Mode::shared, const V, V>& part = f(*g);
    g.data_ = nullptr;
    return MappedLockGuard<V, Raw, Mode, Policy, Maps>(&part, g.inner_, g.mark_);
  }

 private:
  template <template <class> class, class, class, class, template <class> class>
  friend class LockGuard;
  template <class, class, class, class, bool>
  friend class MappedLockGuard;

  MappedLockGuard(Part* data, Raw* inner, typename Policy::Mark mark) noexcept
      : data_(data), inner_(inner), mark_(mark) {}
  Part* checked() const noexcept {
    if (data_ == nullptr) [[unlikely]]
      sync::detail::moved_from_guard();
    return data_;
  }
  void release() noexcept {
    if (data_ != nullptr) {
      Policy::leave(mark_);
      Mode::unlock(*inner_);
    }
  }

  Part* data_;
  Raw* inner_;
  [[no_unique_address]] typename Policy::Mark mark_;
};

// The "data" field of a lock's Debug form from a try-lock result: the
// value; the value anyway when the lock is poisoned; "<locked>" while it is
// held elsewhere.
template <class Guard, class E>
void debug_data(fmt::DebugStruct& d, const Result<Guard, E>& r) {
  if (r.is_ok()) {
    d.field("data", *r.value_unchecked());
    return;
  }
  if constexpr (requires { r.error().is_poisoned(); }) {
    if (r.error().is_poisoned()) {
      d.field("data", *r.error().poisoned().get_ref());
      return;
    }
  }
  d.field_with("data", [](fmt::Formatter& g) { return g.write_str("<locked>"); });
}

}  // namespace kelp::sync::detail

namespace kelp::fmt {

namespace detail {
// A guard shows its value, in the form K.
template <class Guard, class T, Kind K>
struct GuardForm {
  static Result fmt(const Guard& g, Formatter& f) { return render_fn<T, K>()(&*g, f); }
};
}  // namespace detail

template <template <class> class L, class T, class M, class P, template <class> class Mp>
  requires detail::Supports<T, Kind::Debug>
struct Debug<sync::detail::LockGuard<L, T, M, P, Mp>>
    : detail::GuardForm<sync::detail::LockGuard<L, T, M, P, Mp>, T, Kind::Debug> {};
template <template <class> class L, class T, class M, class P, template <class> class Mp>
  requires detail::Supports<T, Kind::Display>
struct Display<sync::detail::LockGuard<L, T, M, P, Mp>>
    : detail::GuardForm<sync::detail::LockGuard<L, T, M, P, Mp>, T, Kind::Display> {};
template <class U, class R, class M, class P, bool Maps>
  requires detail::Supports<U, Kind::Debug>
struct Debug<sync::detail::MappedLockGuard<U, R, M, P, Maps>>
    : detail::GuardForm<sync::detail::MappedLockGuard<U, R, M, P, Maps>, U, Kind::Debug> {};
template <class U, class R, class M, class P, bool Maps>
  requires(Maps && detail::Supports<U, Kind::Display>)
struct Display<sync::detail::MappedLockGuard<U, R, M, P, Maps>>
    : detail::GuardForm<sync::detail::MappedLockGuard<U, R, M, P, Maps>, U, Kind::Display> {};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
