#!/usr/bin/env bash
# Instructions per round trip of tools/bench/panic_instructions.cpp, counted
# by callgrind: each mode runs 1000 and 3000 round trips, and the difference
# divided by 2000 is printed, so that start-up and the first round trip drop
# out. The library is BUILD_DIR's libkelpstd.so (a Release build: make bench).
#
#   tools/bench/panic_instructions.sh build-bench [CXX]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
cxx=${2:-g++}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cxx" -std=c++20 -O2 -I "$src/library/core/include" -I "$src/library/alloc/include" -I "$src/library/std/include" -I "$src/bench" \
  "$src/tools/bench/panic_instructions.cpp" -o "$tmp/panic_instructions" -Wl,-rpath,"$build" "$build/libkelpstd.so"
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='(anonymous namespace)::count_*(int)' \
    "$tmp/panic_instructions" "$1" "$2" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for mode in kelp kelp_core_entry cxx_exception kelp_value cxx_exception_value; do
  a=$(count "$mode" 1000)
  b=$(count "$mode" 3000)
  printf '%-20s %8d\n' "$mode" $(((b - a) / 2000))
done
