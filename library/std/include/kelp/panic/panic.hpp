// Panics for C++ callers: catching them, raising them with any value or a
// checked formatted message, and the replaceable panic hook.
//
//   auto r = kelp::panic::catch_unwind([] { KELP_PANIC("{} items left", 3); return 1; });
//   // r is Err(payload); payload.as_str() is Some("3 items left")
//   kelp::panic::set_hook([](const kelp::panic::PanicHookInfo& info) {
//     (void)info.payload_as_str();   // log it somewhere
//   });
//   kelp::panic::Hook previous = kelp::panic::take_hook();   // the default again
//
// A panic unwinds the thread's frames (C++ destructors run) up to the
// nearest catch point: catch_unwind, the start of a thread the library
// spawned (its join() returns the payload), or the program's start. A C++
// frame that may not unwind (noexcept) ends the process. A destructor or
// move that may run a panicking callable is marked KELP_MAY_PANIC.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/detail/invoke.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/format_string.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/panic/payload.hpp>
#include <kelp/panicking.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/sync/unit.hpp>

// The catch point: calls f(data); returns 0 when it returned, or 1 with the
// caught exception object in *exception.
extern "C" KELP_API int __kelp_try(void (*f)(void*), void* data, void** exception);

namespace kelp::panic {

// What the hook receives.
class PanicHookInfo {
 public:
  PanicHookInfo(AnyRef payload, const Location& location, bool can_unwind, bool suppress_backtrace) noexcept
      : payload_(payload), location_(&location), can_unwind_(can_unwind), suppress_backtrace_(suppress_backtrace) {}
  // The panic's value: a Str or String for a message panic.
  AnyRef payload() const noexcept { return payload_; }
  // The message when the payload is text.
  Option<Str> payload_as_str() const noexcept { return payload_.as_str(); }
  const Location& location() const noexcept { return *location_; }
  bool can_unwind() const noexcept { return can_unwind_; }
  bool suppress_backtrace() const noexcept { return suppress_backtrace_; }

 private:
  AnyRef payload_;
  const Location* location_;
  bool can_unwind_;
  bool suppress_backtrace_;
};

// How the default hook prints a backtrace.
enum class BacktraceStyle : std::uint8_t { Short = 0, Full = 1, Off = 2 };
// Decided once from KELP_BACKTRACE ("full": Full; unset or "0": Off; any
// other value: Short), unless set first.
KELP_API BacktraceStyle get_backtrace_style() noexcept;
KELP_API void set_backtrace_style(BacktraceStyle style) noexcept;

// The hook every panic runs before unwinding: "\nthread '<name>' (<tid>)
// panicked at <location>:\n<message>\n" on standard error, then the
// backtrace or, once per process, a note on how to get one.
KELP_API void default_hook(const PanicHookInfo& info);

struct HookVTable {
  void (*call)(const void* data, const PanicHookInfo& info);
  void (*drop)(void* data);
};

namespace detail {
template <class F>
struct HookVTableFor {
  static void call(const void* data, const PanicHookInfo& info) { ::kelp::detail::call(*static_cast<const F*>(data), info); }
  static void drop(void* data) KELP_MAY_PANIC {
    F* f = static_cast<F*>(data);
    f->~F();
    __kelp_dealloc(f, sizeof(F), alignof(F));
  }
};
template <class F>
inline constexpr HookVTable hook_vtable{&HookVTableFor<F>::call, &HookVTableFor<F>::drop};
}  // namespace detail

// An owned panic hook: a callable taking a PanicHookInfo, which panicking
// threads may call at the same time. The empty Hook is the default hook.
class [[nodiscard]] Hook {
 public:
  constexpr Hook() noexcept = default;
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Hook> && std::is_invocable_v<const std::decay_t<F>&, const PanicHookInfo&>)
  explicit Hook(F&& f) {
    using D = std::decay_t<F>;
    void* p = __kelp_alloc(sizeof(D), alignof(D));
    if (p == nullptr) alloc::handle_alloc_error({sizeof(D), alignof(D)});
    ::new (p) D(std::forward<F>(f));
    data_ = p;
    vtable_ = &detail::hook_vtable<D>;
  }
  static Hook from_raw(void* data, const HookVTable* vtable) noexcept {
    Hook h;
    h.data_ = data;
    h.vtable_ = vtable;
    return h;
  }
  Hook(Hook&& o) noexcept : data_(o.data_), vtable_(o.vtable_) {
    o.data_ = nullptr;
    o.vtable_ = nullptr;
  }
  Hook& operator=(Hook&& o) KELP_MAY_PANIC {
    Hook old(std::move(*this));
    data_ = o.data_;
    vtable_ = o.vtable_;
    o.data_ = nullptr;
    o.vtable_ = nullptr;
    return *this;
  }
  ~Hook() KELP_MAY_PANIC {
    if (vtable_ != nullptr) vtable_->drop(data_);
  }
  bool is_default() const noexcept { return vtable_ == nullptr; }
  void operator()(const PanicHookInfo& info) const {
    if (vtable_ == nullptr)
      default_hook(info);
    else
      vtable_->call(data_, info);
  }
  void* into_raw(const HookVTable** vtable) && noexcept {
    void* d = data_;
    *vtable = vtable_;
    data_ = nullptr;
    vtable_ = nullptr;
    return d;
  }

 private:
  void* data_ = nullptr;
  const HookVTable* vtable_ = nullptr;
};

// Replaces the hook; the previous one is dropped. Panics with "cannot
// modify the panic hook from a panicking thread" during a panic.
KELP_API void set_hook(Hook hook);
template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Hook> && std::is_invocable_v<const std::decay_t<F>&, const PanicHookInfo&>)
void set_hook(F&& f) {
  set_hook(Hook(std::forward<F>(f)));
}
// Puts the default hook back and returns the previous one (the default
// hook, callable, when none was set). Panics like set_hook.
KELP_API Hook take_hook();

// Raises `payload` again without running the hook.
[[noreturn]] KELP_API void resume_unwind(Payload payload);
// Panics with `payload` as the value (the hook's message is "Box<dyn Any>"
// unless it is text).
[[noreturn]] KELP_API void begin_panic(Payload payload, const Location& loc);
// begin_panic with a C string's text (bytes that are not UTF-8 become
// U+FFFD) as a kelp::String; a null pointer panics with "null pointer
// passed to panic_any".
[[noreturn]] KELP_API void begin_panic_c_str(const char* text, const Location& loc);
// Panics with any value as the payload; a C string (or literal) becomes a
// kelp::String with its text.
template <class T>
[[noreturn]] void panic_any(T value, const Location& loc = Location::caller()) {
  if constexpr (std::is_convertible_v<T, const char*>)
    begin_panic_c_str(value, loc);
  else
    begin_panic(Payload::new_(std::move(value)), loc);
}

// A panic with a message checked at compile time like kelp::format, at the
// caller's location (the literal's). It calls the panic handler from the
// caller's frame, as a C++ throw expression calls __cxa_throw: the unwinding
// walks no frame of an entry point in between.
template <class... A>
[[noreturn]] KELP_ALWAYS_INLINE void panic_with(fmt::FormatString<A...> f, const A&... a) {
  const Location loc = f.location();
  f.with_arguments(
      [&](fmt::Arguments message) {
        const PanicInfo info(message, loc, true, false);
        kelp_begin_unwind(&info);
      },
      a...);
  __builtin_unreachable();
}

namespace detail {
// The payload of the exception a catch point received (the panic is over
// on this thread).
KELP_API Payload catch_cleanup(void* exception);

template <class R>
using Stored = std::conditional_t<std::is_void_v<R>, kelp::sync::Unit, R>;

// F is the callable's forwarding type (G or G&). `run` is the frame between
// the catch point and the callable's own; for a callable returning nothing
// it stores nothing after the call, so that a callable ending in a call
// lets it become a jump (one frame less for a panic to unwind through).
template <class F, class R>
struct TryData {
  std::remove_reference_t<F>* f;
  Option<Stored<R>>* out;
  static void run(void* p) {
    auto* d = static_cast<TryData*>(p);
    if constexpr (std::is_void_v<R>)
      ::kelp::detail::call(static_cast<F&&>(*d->f));
    else
      *d->out = ::kelp::detail::call(static_cast<F&&>(*d->f));
  }
};
}  // namespace detail

// Runs f(); returns its value, or the payload of a panic that escaped it.
// (A C++ exception that reaches here ends the process: this catches only
// panics.)
template <class F>
  requires std::is_invocable_v<F&&>
auto catch_unwind(F&& f) -> Result<std::invoke_result_t<F&&>, Payload> {
  using R = std::invoke_result_t<F&&>;
  static_assert(!std::is_reference_v<R>, "catch_unwind needs a callable that returns a value");
  void* exception = nullptr;
  if constexpr (std::is_void_v<R>) {
    detail::TryData<F, R> data{&f, nullptr};
    if (__kelp_try(&detail::TryData<F, R>::run, &data, &exception) != 0)
      return kelp::Err(detail::catch_cleanup(exception));
    return {};
  } else {
    Option<R> out;
    detail::TryData<F, R> data{&f, &out};
    if (__kelp_try(&detail::TryData<F, R>::run, &data, &exception) != 0)
      return kelp::Err(detail::catch_cleanup(exception));
    return std::move(*out);
  }
}

}  // namespace kelp::panic

// KELP_PANIC("{} items left", n): a panic with a formatted message, checked
// at compile time, at the caller's location.
#define KELP_PANIC(...) ::kelp::panic::panic_with(__VA_ARGS__)

#include <kelp/detail/epilogue.hpp>
