// Clang's thread-safety attributes, as macros that expand to nothing on
// other compilers. The lock types of kelp::sync are capabilities, and their
// scoped locks (MutexLock, ReadLock, WriteLock) acquire and release them, so
// that with -Wthread-safety Clang reports data touched without its lock:
//
//   #include <kelp/sync/mutex.hpp>
//   struct Account {
//     kelp::sync::Mutex<> mu;
//     long balance KELP_GUARDED_BY(mu) = 0;
//     void deposit(long n) {
//       kelp::sync::MutexLock lock(mu);
//       balance += n;             // fine: mu is held
//     }
//     long peek() const { return balance; }   // warning: requires holding mutex 'mu'
//   };
// (example: not a function body)
#pragma once
#include <kelp/detail/prologue.hpp>

#if defined(__clang__)
#define KELP_THREAD_ANNOTATION_(x) __attribute__((x))
#else
#define KELP_THREAD_ANNOTATION_(x)
#endif

#define KELP_CAPABILITY(name) KELP_THREAD_ANNOTATION_(capability(name))
#define KELP_SCOPED_CAPABILITY KELP_THREAD_ANNOTATION_(scoped_lockable)
#define KELP_GUARDED_BY(x) KELP_THREAD_ANNOTATION_(guarded_by(x))
#define KELP_PT_GUARDED_BY(x) KELP_THREAD_ANNOTATION_(pt_guarded_by(x))
#define KELP_ACQUIRED_BEFORE(...) KELP_THREAD_ANNOTATION_(acquired_before(__VA_ARGS__))
#define KELP_ACQUIRED_AFTER(...) KELP_THREAD_ANNOTATION_(acquired_after(__VA_ARGS__))
#define KELP_REQUIRES(...) KELP_THREAD_ANNOTATION_(requires_capability(__VA_ARGS__))
#define KELP_REQUIRES_SHARED(...) KELP_THREAD_ANNOTATION_(requires_shared_capability(__VA_ARGS__))
#define KELP_ACQUIRE(...) KELP_THREAD_ANNOTATION_(acquire_capability(__VA_ARGS__))
#define KELP_ACQUIRE_SHARED(...) KELP_THREAD_ANNOTATION_(acquire_shared_capability(__VA_ARGS__))
#define KELP_RELEASE(...) KELP_THREAD_ANNOTATION_(release_capability(__VA_ARGS__))
#define KELP_RELEASE_SHARED(...) KELP_THREAD_ANNOTATION_(release_shared_capability(__VA_ARGS__))
#define KELP_RELEASE_GENERIC(...) KELP_THREAD_ANNOTATION_(release_generic_capability(__VA_ARGS__))
#define KELP_TRY_ACQUIRE(...) KELP_THREAD_ANNOTATION_(try_acquire_capability(__VA_ARGS__))
#define KELP_TRY_ACQUIRE_SHARED(...) KELP_THREAD_ANNOTATION_(try_acquire_shared_capability(__VA_ARGS__))
#define KELP_EXCLUDES(...) KELP_THREAD_ANNOTATION_(locks_excluded(__VA_ARGS__))
#define KELP_ASSERT_CAPABILITY(x) KELP_THREAD_ANNOTATION_(assert_capability(x))
#define KELP_RETURN_CAPABILITY(x) KELP_THREAD_ANNOTATION_(lock_returned(x))
#define KELP_NO_THREAD_SAFETY_ANALYSIS KELP_THREAD_ANNOTATION_(no_thread_safety_analysis)

#include <kelp/detail/epilogue.hpp>
