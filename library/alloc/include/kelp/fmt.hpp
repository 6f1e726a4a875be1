// Formatting alone: kelp::format and the kelp::fmt vocabulary (Display and
// Debug of integers, characters, strings and bool, Debug of Option), giving
// a kelp::String. The lightest header to include for a formatting call.
//
//   #include <kelp/fmt.hpp>
//   kelp::String s = kelp::format("{} + {} = {:#x}", 2, 3, 5);  // "2 + 3 = 0x5"
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/format.hpp>
#include <kelp/string/string.hpp>

#include <kelp/detail/epilogue.hpp>
