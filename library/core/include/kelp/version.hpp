// The version of kelpstd these headers belong to, as macros usable in #if:
//
//   #include <kelp/version.hpp>
//   static_assert(KELP_VERSION >= 100, "needs kelpstd 0.1.0 or later");
//
// KELP_VERSION is major * 10000 + minor * 100 + patch. The numbers follow
// project(VERSION) in the top-level CMakeLists.txt; test_core_version checks
// that they do.
#pragma once
#include <kelp/detail/prologue.hpp>

#define KELP_VERSION_MAJOR 0
#define KELP_VERSION_MINOR 1
#define KELP_VERSION_PATCH 0
#define KELP_VERSION_STRING "0.1.0"
#define KELP_VERSION (KELP_VERSION_MAJOR * 10000 + KELP_VERSION_MINOR * 100 + KELP_VERSION_PATCH)

#include <kelp/detail/epilogue.hpp>
