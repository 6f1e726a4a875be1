// Compiler knobs of the library, each with its reason, and the one export
// macro of the shared object.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

// The public API of libkelpstd.so; everything else is built hidden.
#define KELP_API __attribute__((visibility("default")))

// Inline front ends that must fold into their call site (the template
// builders rely on constant propagation through them).
#define KELP_ALWAYS_INLINE __attribute__((always_inline)) inline

// Marks a destructor or move that may run user code and therefore may panic:
// a panic unwinds through it, so it must not be implicitly noexcept.
#define KELP_MAY_PANIC noexcept(false)

// The caller's source location as default arguments. GCC 12 has
// std::source_location; Clang 14 with libstdc++ 12 does not (libstdc++ gates
// it on __builtin_source_location, which Clang 14 lacks), so there it is built
// from the older builtins, which give the same answer.
#if defined(__clang__)
#define KELP_HAS_STD_SOURCE_LOCATION 0
#else
#include <source_location>
#define KELP_HAS_STD_SOURCE_LOCATION 1
#endif

#if defined(__clang__)
#define KELP_CLANG 1
#else
#define KELP_CLANG 0
#endif

// 16-bit floats: GCC 12 has _Float16 on x86-64 (with SSE2); Clang 14 does
// not there. The library renders 16-bit values by their bit pattern, so it
// serves both; only the front ends that name _Float16 depend on this.
#if defined(__FLT16_MANT_DIG__)
#define KELP_HAS_FLOAT16 1
#else
#define KELP_HAS_FLOAT16 0
#endif

// Lifetime categories for Clang's -Wdangling-gsl: views (Str, Path, ...) are
// Pointers and the types that own their bytes (String, PathBuf, Vec, ...)
// Owners, so that a view kept from a temporary owner is flagged as it is for
// std::string_view. KELP_LIFETIMEBOUND marks a parameter the result views
// (for owners Clang does not know, such as std::filesystem::path). GCC knows
// none of them and would warn about an unknown attribute.
#if defined(__clang__)
#define KELP_GSL_POINTER [[gsl::Pointer]]
#define KELP_GSL_OWNER [[gsl::Owner]]
#define KELP_LIFETIMEBOUND [[clang::lifetimebound]]
#else
#define KELP_GSL_POINTER
#define KELP_GSL_OWNER
#define KELP_LIFETIMEBOUND
#endif

#include <kelp/detail/epilogue.hpp>
