#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds the programs of
# tests/consumer (and the tour, examples/tour.cpp) against the installed
# package and checks what they print: through CMake's find_package with
# CMake's default -std=gnu++20, at -O0 (Debug) and at -O2; through
# pkg-config; and the tour with the other compiler (clang++ for g++ and the
# reverse), at -O0 and -O2, when it is installed.
#
#   consumer.sh <build dir> <source dir> <c++ compiler> [cmake generator] [compiler id]
set -euo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
cxx=$3
generator=${4:-Ninja}
compiler_id=${5:-GNU}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelpstd-consumer.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; wait || true; rm -rf "$tmp"' EXIT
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

# The tour prints what it does; it must finish with status 0 and report no
# error of its own.
check_tour() {  # <what> <command...>
  local what=$1 out
  shift
  out=$("$@") || fail "$what exited with $?"
  if grep -q '^error: ' <<<"$out"; then
    printf '%s\n' "$out"
    fail "$what reported an error"
  fi
  printf '%s: %d lines\n' "$what" "$(wc -l <<<"$out")"
}

# The other compiler builds the tour through pkg-config meanwhile.
pc=$(find "$prefix" -name kelpstd.pc -print -quit)
[[ -n $pc ]] || fail "no kelpstd.pc installed"
export PKG_CONFIG_PATH=${pc%/*}
pc_flags=$(pkg-config --cflags --libs kelpstd) \
  || fail "pkg-config does not know kelpstd"
libdir=$(pkg-config --variable=libdir kelpstd)
case $compiler_id in
  Clang) other=g++ ;;
  *) other=clang++ ;;
esac
other_jobs=()
if command -v "$other" >/dev/null 2>&1; then
  for opt in -O0 -O2; do
    # shellcheck disable=SC2086 # the flags are words
    "$other" -std=gnu++20 $opt -Wall -Wextra -Werror "$src/examples/tour.cpp" $pc_flags \
      -o "$tmp/tour_other$opt" >"$tmp/tour_other$opt.log" 2>&1 &
    other_jobs+=("$!:$opt")
  done
fi

# CMake's default flags for Debug are -O0; Release is given -O2.
for config in Debug:-O0 Release:-O2; do
  type=${config%%:*} opt=${config#*:} dir=$tmp/build$opt
  step "find_package(kelpstd) with $cxx, $type ($opt)"
  cmake -S "$src/tests/consumer" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; fail "configure ($type)"; }
  cmake --build "$dir" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; fail "build ($type)"; }
  grep -rqs -e '-std=gnu++20' --include=build.ninja --include=flags.make "$dir" \
    || fail "the consumer was not built with -std=gnu++20"
  if [[ $opt == -O2 ]]; then
    grep -rqs -e '-O2' --include=build.ninja --include=flags.make "$dir" || fail "the consumer was not built with -O2"
  fi

  expect_output "readme_example $opt" "  kelp|0xff|+42" "$dir/readme_example"
  expect_output "user_types $opt" "user types: ok" "$dir/user_types"
  check_tour "tour $opt" "$dir/tour"
done

if ((${#other_jobs[@]} == 0)); then
  step "tour with $other: skipped, $other is not installed"
fi
for job in "${other_jobs[@]}"; do
  opt=${job#*:}
  step "tour with $other $opt (pkg-config)"
  wait "${job%%:*}" || { cat "$tmp/tour_other$opt.log"; fail "$other $opt does not build the tour"; }
  check_tour "tour ($other $opt)" env LD_LIBRARY_PATH="$libdir" "$tmp/tour_other$opt"
done

step "pkg-config"
printf 'pkg-config --cflags --libs kelpstd: %s\n' "$pc_flags"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=gnu++20 -Wall -Wextra -Werror "$src/tests/consumer/user_types.cpp" $pc_flags -o "$tmp/user_types_pc"
expect_output "user_types (pkg-config)" "user types: ok" env LD_LIBRARY_PATH="$libdir" "$tmp/user_types_pc"

echo "consumer test passed"
