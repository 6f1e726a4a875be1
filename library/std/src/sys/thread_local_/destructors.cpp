// Thread-local destructors: the C library's __cxa_thread_atexit_impl when it
// has one, else a per-thread list run by the destructor of a pthread key.
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>

#include <kelp/alloc/global.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sys/rtabort.hpp>
#include <kelp/sys/thread_local_/destructors.hpp>
#include <kelp/thread/internal.hpp>

extern "C" void* __dso_handle;

namespace kelp::sys::thread_local_ {

namespace {

using CxaThreadAtexit = int (*)(Dtor, void*, void*);

// 1 = not looked up yet, 0 = absent, else the function.
constinit std::atomic<std::uintptr_t> CXA_THREAD_ATEXIT{1};
constinit std::atomic<bool> FORCE_FALLBACK{false};

CxaThreadAtexit cxa_thread_atexit() noexcept {
  if (FORCE_FALLBACK.load(std::memory_order_relaxed)) return nullptr;
  std::uintptr_t f = CXA_THREAD_ATEXIT.load(std::memory_order_relaxed);
  if (f == 1) {
    // Racing first lookups store the same answer.
    f = reinterpret_cast<std::uintptr_t>(::dlsym(RTLD_DEFAULT, "__cxa_thread_atexit_impl"));
    CXA_THREAD_ATEXIT.store(f, std::memory_order_relaxed);
  }
  return reinterpret_cast<CxaThreadAtexit>(f);
}

struct Entry {
  void* data;
  Dtor dtor;
};

// The fallback list: a growable array from the C allocator with a borrow
// flag, trivially destructible so that it needs no destructor of its own.
struct List {
  Entry* ptr;
  std::size_t len;
  std::size_t cap;
  bool borrowed;
};
KELP_THREAD_LOCAL List LIST = {nullptr, 0, 0, false};

void push(List& list, Entry e) {
  if (list.len == list.cap) {
    // The growth rule of every growable array: double, at least 4 for
    // elements of this size.
    std::size_t cap = list.cap * 2;
    if (cap < 4) cap = 4;
    void* p = ::realloc(list.ptr, cap * sizeof(Entry));
    if (p == nullptr) alloc::handle_alloc_error({cap * sizeof(Entry), alignof(Entry)});
    list.ptr = static_cast<Entry*>(p);
    list.cap = cap;
  }
  list.ptr[list.len++] = e;
}

// Runs a destructor; one that unwinds ends the process.
void call_dtor(Entry e) noexcept {
  try {
    e.dtor(e.data);
  } catch (...) {
    abort_internal_fatal("thread local panicked on drop");
  }
}

// The key's destructor, at thread exit.
void run(void*) {
  List& list = LIST;
  for (;;) {
    if (list.borrowed) panicking::panic("already borrowed");
    if (list.len == 0) break;
    const Entry e = list.ptr[--list.len];
    call_dtor(e);
  }
  ::free(list.ptr);
  list.ptr = nullptr;
  list.cap = 0;
  thread::current_::detail::release_current_at_exit();
}

extern "C" void run_c(void* p) { run(p); }

// The key, 0 until created (a key numbered 0 is replaced: 0 means unset).
constinit std::atomic<std::uintptr_t> KEY{0};

pthread_key_t create_key() {
  pthread_key_t k;
  if (::pthread_key_create(&k, &run_c) != 0) abort_internal_fatal("out of TLS keys");
  return k;
}

pthread_key_t lazy_key() {
  std::uintptr_t k = KEY.load(std::memory_order_acquire);
  if (k != 0) return static_cast<pthread_key_t>(k);
  pthread_key_t key = create_key();
  if (key == 0) {
    const pthread_key_t second = create_key();
    ::pthread_key_delete(key);
    key = second;
    if (key == 0) abort_internal_fatal("assertion failed: key as usize != KEY_SENTVAL");
  }
  std::uintptr_t expected = 0;
  if (KEY.compare_exchange_strong(expected, key, std::memory_order_acq_rel)) return key;
  ::pthread_key_delete(key);
  return static_cast<pthread_key_t>(expected);
}

}  // namespace

namespace guard::key {
void enable() {
  // A non-null value makes the C library call the destructor at exit.
  (void)::pthread_setspecific(lazy_key(), reinterpret_cast<const void*>(1));
}
}  // namespace guard::key

namespace destructors::linux_like {
void register_(void* data, Dtor destructor) {
  if (CxaThreadAtexit f = cxa_thread_atexit(); f != nullptr) {
    (void)f(destructor, data, &__dso_handle);
    return;
  }
  List& list = LIST;
  if (list.borrowed) abort_internal_fatal("the System allocator may not use TLS with destructors");
  list.borrowed = true;
  guard::key::enable();
  push(list, {data, destructor});
  list.borrowed = false;
}
}  // namespace destructors::linux_like

namespace testing {
void force_fallback_list(bool on) noexcept { FORCE_FALLBACK.store(on, std::memory_order_relaxed); }
}  // namespace testing

}  // namespace kelp::sys::thread_local_
