// The fatal runtime error: "fatal runtime error: {message}, aborting\n"
// written straight to descriptor 2, then abort(). For inconsistencies the
// library cannot recover from; it allocates nothing and takes no lock.
//
// Private to the library (not installed).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/str/str.hpp>

namespace kelp::sys {

[[noreturn]] void abort_internal_fatal(Str message) noexcept;

}  // namespace kelp::sys

#include <kelp/detail/epilogue.hpp>
