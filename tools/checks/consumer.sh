#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds the programs of
# tests/consumer against the installed package, once through CMake's
# find_package and once through pkg-config, and checks what they print.
#
#   consumer.sh <build dir> <source dir> <c++ compiler> [cmake generator]
set -euo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
cxx=$3
generator=${4:-Ninja}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelpstd-consumer.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

step() { printf '== %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*"; exit 1; }

expect_output() {  # <what> <want> <command...>
  local what=$1 want=$2 got
  shift 2
  got=$("$@") || fail "$what exited with $?"
  [[ $got == "$want" ]] || fail "$what printed '$got', want '$want'"
  printf '%s: %s\n' "$what" "$got"
}

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The package files (CMake config, .pc) must not point into the source tree
# or the build: the package has to work once those are gone. (-I: the debug
# information of the .so names the sources, as it should.)
if grep -rlIF -e "$build" -e "$src/library" "$prefix" >/dev/null 2>&1; then
  grep -rlIF -e "$build" -e "$src/library" "$prefix" || true
  fail "the installed package refers to the build or source tree"
fi

step "find_package(kelpstd) with $cxx"
cmake -S "$src/tests/consumer" -B "$tmp/build" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug >"$tmp/configure.log" 2>&1 \
  || { cat "$tmp/configure.log"; fail "configure"; }
cmake --build "$tmp/build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "build"; }
grep -rqs -e '-std=gnu++20' --include=build.ninja --include=flags.make "$tmp/build" \
  || fail "the consumer was not built with -std=gnu++20"

expect_output "readme_example" "  kelp|0xff|+42" "$tmp/build/readme_example"
expect_output "user_types" "user types: ok" "$tmp/build/user_types"

step "pkg-config"
pc=$(find "$prefix" -name kelpstd.pc -print -quit)
[[ -n $pc ]] || fail "no kelpstd.pc installed"
export PKG_CONFIG_PATH=${pc%/*}
pc_flags=$(pkg-config --cflags --libs kelpstd) \
  || fail "pkg-config does not know kelpstd"
printf 'pkg-config --cflags --libs kelpstd: %s\n' "$pc_flags"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=gnu++20 -Wall -Wextra -Werror "$src/tests/consumer/user_types.cpp" $pc_flags -o "$tmp/user_types_pc"
libdir=$(pkg-config --variable=libdir kelpstd)
expect_output "user_types (pkg-config)" "user types: ok" env LD_LIBRARY_PATH="$libdir" "$tmp/user_types_pc"

echo "consumer test passed"
