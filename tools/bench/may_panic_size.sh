#!/usr/bin/env bash
# The code size a KELP_MAY_PANIC destructor adds against the same destructor
# noexcept: builds tools/bench/may_panic_size.cpp both ways with the library's
# flags at -O2 and prints the sizes of the sections that differ.
#
#   tools/bench/may_panic_size.sh [CXX]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cxx=${1:-g++}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
flags=(-std=c++20 -O2 -Wall -Wextra -fexceptions -funwind-tables -fasynchronous-unwind-tables
  -fvisibility=hidden -fvisibility-inlines-hidden -I "$src/library/core/include")
"$cxx" "${flags[@]}" -c "$src/tools/bench/may_panic_size.cpp" -o "$tmp/may_panic.o"
"$cxx" "${flags[@]}" -DKELP_SIZE_NOEXCEPT -c "$src/tools/bench/may_panic_size.cpp" -o "$tmp/noexcept.o"
# Bytes of one section of an object (0 when absent).
section() { size -A "$1" | awk -v s="$2" '$1 == s { print $2; found = 1 } END { if (!found) print 0 }'; }
printf '%-20s %12s %12s %8s\n' section KELP_MAY_PANIC noexcept added
ta=0
tb=0
# The landing pads go to .text.unlikely (GCC at -O2 splits them off).
for s in .text .text.unlikely .gcc_except_table .eh_frame; do
  a=$(section "$tmp/may_panic.o" "$s")
  b=$(section "$tmp/noexcept.o" "$s")
  ta=$((ta + a))
  tb=$((tb + b))
  printf '%-20s %12d %12d %8d\n' "$s" "$a" "$b" $((a - b))
done
printf '%-20s %12d %12d %8d\n' "these four" "$ta" "$tb" $((ta - tb))
a=$(stat -c %s "$tmp/may_panic.o")
b=$(stat -c %s "$tmp/noexcept.o")
printf '%-20s %12d %12d %8d\n' "object file" "$a" "$b" $((a - b))
