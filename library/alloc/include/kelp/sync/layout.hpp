// The layout of an atomically reference-counted box: two atomic word-sized
// counters (strong, weak) and then the value; the same rule as the
// single-threaded box.
//
//   kelp::alloc::Layout box = kelp::sync::arcinner_layout_for_value_layout({1, 32});
//   // box == {64, 32}; the value sits at offset 32
//
// A box beyond the layout rule panics with "called `Result::unwrap()` on an
// `Err` value".
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>

namespace kelp::sync {

KELP_API alloc::Layout arcinner_layout_for_value_layout(alloc::Layout value);

}  // namespace kelp::sync

#include <kelp/detail/epilogue.hpp>
