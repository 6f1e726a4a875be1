// The panic handler of the std layer: the payload kinds, the count, the hook
// and its lock, the default hook's output, and the raise through the
// unwinder. Every core panic entry point ends in kelp_begin_unwind.
#include <dlfcn.h>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/io/stdio.hpp>
#include <kelp/panic/panic.hpp>
#include <kelp/panic/panic_info.hpp>
#include <kelp/panicking/panic_count.hpp>
#include <kelp/panicking/panic_count_impl.hpp>
#include <kelp/panicking/panic_payload.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sync/nonpoison.hpp>
#include <kelp/sys/stderr_raw.hpp>
#include <kelp/thread/thread.hpp>

namespace kelp::panic {

Option<Str> AnyRef::as_str() const noexcept {
  if (const Str* s = downcast_ref<Str>()) return *s;
  if (const String* s = downcast_ref<String>()) return s->as_str();
  return None;
}

}  // namespace kelp::panic

namespace kelp::panicking {

using namespace kelp::literals;
using panic::AnyRef;
using panic::Payload;
using panic::PayloadVTable;
using panic::detail::payload_vtable;

namespace {

// The loaded segments of the main program and of the object holding this
// code: they stay mapped while this code can run, so they are looked up once
// (most static messages lie in one of them) instead of with dladdr, which
// searches the loaded objects under the loader's lock, on every panic.
struct ResidentSegments {
  static constexpr unsigned CAP = 16;
  std::uintptr_t start[CAP];
  std::uintptr_t end[CAP];
  unsigned count = 0;

  bool contains(std::uintptr_t a) const noexcept {
    for (unsigned i = 0; i < count; ++i)
      if (a >= start[i] && a < end[i]) return true;
    return false;
  }
};

int collect_resident(dl_phdr_info* info, std::size_t, void* data) noexcept {
  auto* out = static_cast<ResidentSegments*>(data);
  // The first object visited is the main program.
  bool wanted = out->count == 0 && info->dlpi_name != nullptr && info->dlpi_name[0] == '\0';
  const auto own = reinterpret_cast<std::uintptr_t>(&collect_resident);
  for (int i = 0; i < info->dlpi_phnum && !wanted; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && own >= lo && own < lo + ph.p_memsz) wanted = true;
  }
  if (!wanted) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    // Too many segments: keep what fits; dladdr answers for the rest.
    if (out->count == ResidentSegments::CAP) return 1;
    out->start[out->count] = info->dlpi_addr + ph.p_vaddr;
    out->end[out->count] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
    ++out->count;
  }
  return 0;
}

// Whether `p` lies in the image of a loaded object (static storage), so a
// Str over it outlives any catch of the panic.
bool in_loaded_object(const char* p) noexcept {
  if (p == nullptr) return true;
  static const ResidentSegments resident = [] {
    ResidentSegments r;
    (void)::dl_iterate_phdr(&collect_resident, &r);
    return r;
  }();
  if (resident.contains(reinterpret_cast<std::uintptr_t>(p))) return true;
  Dl_info info;
  return ::dladdr(p, &info) != 0;
}

// A static message. take_box keeps the Str when its text is static; a Str
// over a buffer of the caller (C++ can pass one) is copied into a String
// instead, so the caught payload never refers to memory unwinding freed.
class StaticStrPayload final : public PanicPayload {
 public:
  explicit StaticStrPayload(Str s) noexcept : s_(s) {}
  Payload take_box() override {
    if (in_loaded_object(s_.data())) return Payload::new_(s_);
    return Payload::new_(String::from(s_));
  }
  AnyRef get() override { return AnyRef(&s_, &payload_vtable<Str>); }
  Option<Str> as_str() override { return s_; }
  fmt::Result fmt(fmt::Write& w) override { return w.write_str(s_); }

 private:
  Str s_;
};

// A formatted message, formatted on first use.
class FormatStringPayload final : public PanicPayload {
 public:
  explicit FormatStringPayload(const fmt::Arguments& args) noexcept : args_(&args) {}
  Payload take_box() override {
    fill();
    String s = std::move(*string_);
    *string_ = String();
    return Payload::new_(std::move(s));
  }
  AnyRef get() override {
    fill();
    return AnyRef(&*string_, &payload_vtable<String>);
  }
  fmt::Result fmt(fmt::Write& w) override {
    if (string_.is_some()) return w.write_str(string_->as_str());
    return fmt::write(w, *args_);
  }

 private:
  void fill() {
    if (string_.is_none()) string_ = fmt::format(*args_);
  }
  const fmt::Arguments* args_;
  Option<String> string_;
};

// A value of any type: panic_any's, and resume_unwind's rewrapped payload.
class AnyPayload final : public PanicPayload {
 public:
  explicit AnyPayload(Payload p) noexcept : inner_(std::move(p)) {}
  Payload take_box() override { return std::move(inner_); }
  AnyRef get() override { return inner_.as_ref(); }
  fmt::Result fmt(fmt::Write& w) override {
    Option<Str> s = inner_.as_str();
    return w.write_str(s.is_some() ? *s : Str("Box<dyn Any>"));
  }

 private:
  Payload inner_;
};

// The installed hook: raw so that it is never destroyed at exit (a panic in
// a static destructor still finds it). A null vtable is the default hook.
struct RawHook {
  void* data = nullptr;
  const panic::HookVTable* vtable = nullptr;
};
constinit sync::nonpoison::RwLock<RawHook> HOOK;

// Serialises the output of concurrent panics (and, later, stack walks).
constinit sync::nonpoison::Mutex<> BACKTRACE_LOCK;

// 0: not decided; else the style + 1.
constinit kelp::detail::Atomic<std::uint8_t> BACKTRACE_STYLE_CACHE{0};
constinit kelp::detail::Atomic<std::uint8_t> FIRST_PANIC_NOTE_PENDING{1};

// The fixed location of the hook's own panics.
constexpr panic::Location here() { return panic::Location::caller(); }

// The first block of the default hook's output, formatted on the stack.
class StackBuffer final : public fmt::Write {
 public:
  fmt::Result write_str(Str text) override {
    if (text.len() > sizeof(buf_) - len_) {
      overflow_ = true;
      return fmt::Error{};
    }
    std::memcpy(buf_ + len_, text.data(), text.len());
    len_ += text.len();
    return fmt::Result::ok();
  }
  bool overflowed() const noexcept { return overflow_; }
  Str text() const noexcept { return Str::from_utf8_unchecked(buf_, len_); }

 private:
  char buf_[512];
  std::size_t len_ = 0;
  bool overflow_ = false;
};

// The one place the backtrace goes once stack walking exists: nothing yet.
void write_backtrace(fmt::Write& out, panic::BacktraceStyle style) {
  (void)out;
  (void)style;
}

// Runs the custom hook, or the default one, under the hook lock (released
// also when the hook unwinds).
void run_hook(const panic::PanicHookInfo& info) {
  auto guard = HOOK.read();
  const RawHook h = *guard;
  if (h.vtable == nullptr)
    panic::default_hook(info);
  else
    h.vtable->call(h.data, info);
}

void check_not_panicking() {
  if (panicking()) {
    static constexpr panic::Location loc = here();
    panic(Str("cannot modify the panic hook from a panicking thread"), loc);
  }
}

// C++ ends a panic that reaches a frame which may not unwind (noexcept, a
// destructor run during unwinding) in std::terminate: while a panic is in
// progress the handler turns that into the no-unwind panic naming the
// cause. Installed with the first raise, chaining to the previous handler.
// (Read by any thread that terminates: stored and loaded atomically.)
constinit std::terminate_handler previous_terminate = nullptr;
constinit kelp::detail::Atomic<bool> TERMINATE_INSTALLED{false};

[[noreturn]] void on_terminate() {
  if (panicking()) {
    if (panic_count::get_count() >= 2) panic_in_cleanup();
    panic_cannot_unwind();
  }
  if (std::terminate_handler prev = __atomic_load_n(&previous_terminate, __ATOMIC_ACQUIRE); prev != nullptr) prev();
  std::abort();
}

void install_terminate_handler() noexcept {
  if (TERMINATE_INSTALLED.load(kelp::detail::MemoryOrder::Acquire)) return;
  if (TERMINATE_INSTALLED.exchange(true, kelp::detail::MemoryOrder::AcqRel)) return;
  __atomic_store_n(&previous_terminate, std::set_terminate(&on_terminate), __ATOMIC_RELEASE);
}

}  // namespace

namespace {

// Counts the panic and runs the hook (or aborts: a panic that may not
// unwind, a panic in the hook, the always-abort flag); returns the exception
// object to raise. It returns before the raise, so that its frame is not
// among those the unwinder walks.
_Unwind_Exception* prepare_panic(PanicPayload& payload, const panic::Location& location, bool can_unwind,
                                 bool suppress_backtrace) {
  using panic_count::IncreaseResult;
  switch (panic_count::increase(true)) {
    case IncreaseResult::AlwaysAbort: {
      sys::RawStderr err;
      (void)format_to(err, "aborting due to panic at {}:\n"_f, location);
      (void)payload.fmt(err);
      (void)err.write_str("\n");
      std::abort();
    }
    case IncreaseResult::PanicInHook: {
      sys::RawStderr err;
      Option<Str> s = payload.as_str();
      (void)format_to(err, "panicked at {}:\n{}\nthread panicked while processing panic. aborting.\n"_f, location,
                      s.is_some() ? *s : Str());
      std::abort();
    }
    case IncreaseResult::Continue:
      break;
  }
  {
    const panic::PanicHookInfo info(payload.get(), location, can_unwind, suppress_backtrace);
    run_hook(info);
  }
  panic_count::finished_panic_hook();
  if (!can_unwind) {
    sys::RawStderr err;
    (void)err.write_str("thread caused non-unwinding panic. aborting.\n");
    std::abort();
  }
  install_terminate_handler();
  return new_panic_exception(&payload);
}

// resume_unwind's half of prepare_panic: counted, no hook.
_Unwind_Exception* prepare_resume(PanicPayload& payload) {
  (void)panic_count::increase(false);
  install_terminate_handler();
  return new_panic_exception(&payload);
}

[[noreturn, gnu::noinline, gnu::cold]] void failed_to_initiate(_Unwind_Reason_Code code) {
  sys::RawStderr err;
  (void)format_to(err, "fatal runtime error: failed to initiate panic, error {}, aborting\n"_f,
                  static_cast<std::uint32_t>(code));
  std::abort();
}

}  // namespace

// Raises an exception of new_panic_exception from the caller's frame (no
// object with a destructor may be alive there: its landing pad would stop
// the cleanup phase); returns only when raising failed, to report it.
[[noreturn]] KELP_ALWAYS_INLINE void raise_exception(_Unwind_Exception* exception) {
  failed_to_initiate(_Unwind_RaiseException(exception));
}

void panic_with_hook(PanicPayload& payload, const panic::Location& location, bool can_unwind,
                     bool suppress_backtrace) {
  raise_exception(prepare_panic(payload, location, can_unwind, suppress_backtrace));
}

}  // namespace kelp::panicking

// ---- the public API ---------------------------------------------------------

namespace kelp::panic {

using namespace kelp::literals;

BacktraceStyle get_backtrace_style() noexcept {
  const std::uint8_t cached = panicking::BACKTRACE_STYLE_CACHE.load(kelp::detail::MemoryOrder::Relaxed);
  if (cached >= 1 && cached <= 3) return static_cast<BacktraceStyle>(cached - 1);
  BacktraceStyle style = BacktraceStyle::Off;
  if (const char* v = std::getenv("KELP_BACKTRACE"); v != nullptr) {
    if (std::strcmp(v, "full") == 0)
      style = BacktraceStyle::Full;
    else if (std::strcmp(v, "0") == 0)
      style = BacktraceStyle::Off;
    else
      style = BacktraceStyle::Short;
  }
  std::uint8_t expected = 0;
  const std::uint8_t mine = static_cast<std::uint8_t>(static_cast<std::uint8_t>(style) + 1);
  if (!panicking::BACKTRACE_STYLE_CACHE.compare_exchange_strong(expected, mine, kelp::detail::MemoryOrder::Relaxed,
                                                                  kelp::detail::MemoryOrder::Relaxed))
    return static_cast<BacktraceStyle>(expected - 1);
  return style;
}

void set_backtrace_style(BacktraceStyle style) noexcept {
  panicking::BACKTRACE_STYLE_CACHE.store(static_cast<std::uint8_t>(static_cast<std::uint8_t>(style) + 1),
                                         kelp::detail::MemoryOrder::Relaxed);
}

namespace {
// Where the default hook writes: this thread's output capture when it has
// one, else descriptor 2, unbuffered, errors ignored.
class HookSink final : public fmt::Write {
 public:
  fmt::Result write_str(Str text) override {
    if (io::stdio::print_to_buffer_if_capture_used(format_args("{}"_f, text))) return {};
    return raw_.write_str(text);
  }

 private:
  sys::RawStderr raw_;
};
}  // namespace

void default_hook(const PanicHookInfo& info) {
  // None (suppressed), or a style.
  bool print_trace = !info.suppress_backtrace();
  BacktraceStyle style = BacktraceStyle::Off;
  if (print_trace) style = panicking::panic_count::get_count() >= 2 ? BacktraceStyle::Full : get_backtrace_style();

  const Option<Str> as_str = info.payload_as_str();
  const Str message = as_str.is_some() ? *as_str : Str("Box<dyn Any>");
  const Option<Str> named = thread::current_::current_name();
  const Str name = named.is_some() ? *named : Str("<unnamed>");
  const std::uint64_t tid = static_cast<std::uint64_t>(::syscall(SYS_gettid));

  HookSink err;
  auto guard = panicking::BACKTRACE_LOCK.lock();
  {
    panicking::StackBuffer block;
    const fmt::Result r =
        format_to(block, "\nthread '{}' ({}) panicked at {}:\n{}\n"_f, name, tid, info.location(), message);
    if (r.is_ok() && !block.overflowed())
      (void)err.write_str(block.text());
    else
      (void)format_to(err, "\nthread '{}' ({}) panicked at {}:\n{}\n"_f, name, tid, info.location(), message);
  }
  if (!print_trace) return;
  if (style == BacktraceStyle::Off) {
    std::uint8_t one = 1;
    if (panicking::FIRST_PANIC_NOTE_PENDING.compare_exchange_strong(one, 0, kelp::detail::MemoryOrder::Relaxed,
                                                                     kelp::detail::MemoryOrder::Relaxed))
      (void)err.write_str("note: run with `KELP_BACKTRACE=1` environment variable to display a backtrace\n");
  } else {
    panicking::write_backtrace(err, style);
  }
}

void set_hook(Hook hook) {
  panicking::check_not_panicking();
  panicking::RawHook fresh;
  fresh.data = std::move(hook).into_raw(&fresh.vtable);
  panicking::RawHook old;
  {
    auto guard = panicking::HOOK.write();
    old = *guard;
    *guard = fresh;
  }
  (void)Hook::from_raw(old.data, old.vtable);
}

Hook take_hook() {
  panicking::check_not_panicking();
  panicking::RawHook old;
  {
    auto guard = panicking::HOOK.write();
    old = *guard;
    *guard = panicking::RawHook{};
  }
  return Hook::from_raw(old.data, old.vtable);
}

void resume_unwind(Payload payload) {
  _Unwind_Exception* exception;
  {
    panicking::AnyPayload rewrap(std::move(payload));
    exception = panicking::prepare_resume(rewrap);
  }
  panicking::raise_exception(exception);
}

void begin_panic(Payload payload, const Location& loc) {
  _Unwind_Exception* exception;
  {
    panicking::AnyPayload p(std::move(payload));
    exception = panicking::prepare_panic(p, loc, true, false);
  }
  panicking::raise_exception(exception);
}

void begin_panic_c_str(const char* text, const Location& loc) {
  if (text == nullptr) panicking::panic(Str("null pointer passed to panic_any"), loc);
  begin_panic(Payload::new_(String::from_utf8_lossy(
                                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text),
                                                              std::strlen(text)))
                                .into_owned()),
              loc);
}

namespace detail {
Payload catch_cleanup(void* exception) {
  const panicking::RawPayload raw = __kelp_panic_cleanup(exception);
  panicking::panic_count::decrease();
  return Payload::from_raw(raw.data, raw.vtable);
}
}  // namespace detail

}  // namespace kelp::panic

// ---- the entry points -------------------------------------------------------

namespace kelp::panicking {
namespace {
// kelp_begin_unwind's payload, hook and exception object. The payload lives
// in this frame, which has returned when the exception is raised: the walk
// from the raise to the catch meets one frame of the handler, without a
// landing pad or a personality to call.
[[gnu::noinline]] _Unwind_Exception* prepare_begin_unwind(const panic::PanicInfo* info) {
  const fmt::Arguments& args = info->message();
  if (Option<Str> s = args.as_str(); s.is_some()) {
    StaticStrPayload p(*s);
    return prepare_panic(p, info->location(), info->can_unwind(), info->suppress_backtrace());
  }
  FormatStringPayload p(args);
  return prepare_panic(p, info->location(), info->can_unwind(), info->suppress_backtrace());
}
}  // namespace
}  // namespace kelp::panicking

extern "C" void kelp_begin_unwind(const kelp::panic::PanicInfo* info) {
  kelp::panicking::raise_exception(kelp::panicking::prepare_begin_unwind(info));
}

extern "C" void kelp_panic(kelp::panicking::PanicPayload* payload) {
  kelp::panicking::raise_exception(kelp::panicking::new_panic_exception(payload));
}

extern "C" void __kelp_abort() { std::abort(); }
