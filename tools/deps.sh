#!/usr/bin/env bash
# The one installer of the project's tools and benchmark peers. Installs, with
# apt-get, the Debian packages of the named groups, and only those that are
# missing; does nothing (and needs no network) when all are there. The make
# targets call it; the build files and tools/bench/run_all.sh only check and
# name the group to install.
#
#   tools/deps.sh [--check] GROUP...
#
# Groups:
#   build  what compiles and installs the library (cmake, ninja, g++, make)
#   base   build, plus what the test suite needs (GoogleTest, binutils,
#          pkg-config, python3)
#   clang  clang++ for `make clang-test`
#   fuzz   clang++ and libFuzzer for `make fuzz`
#   bench  Google Benchmark and the peers the benchmarks compare against
#          ({fmt}, simdjson, ICU, Abseil, fast_float, pdqsort, Boost.Sort)
#          for `make bench`
#
# --check installs nothing: it prints what is missing and exits 1 if anything
# is. KELP_DEPS_DRY_RUN=1 only prints what it would install.
set -euo pipefail

check_only=0
if [[ ${1:-} == --check ]]; then
  check_only=1
  shift
fi
if (($# == 0)); then
  echo "usage: tools/deps.sh [--check] build|base|clang|fuzz|bench ..." >&2
  exit 2
fi

missing=()
need_cmd() {  # <command> <package>
  command -v "$1" >/dev/null 2>&1 || missing+=("$2")
}
need_file() {  # <package> <path>...: present when any path exists
  local pkg=$1 f
  shift
  for f in "$@"; do
    compgen -G "$f" >/dev/null && return 0
  done
  missing+=("$pkg")
}

add_group() {
  case $1 in
    build)
      need_cmd cmake cmake
      need_cmd ninja ninja-build
      need_cmd g++ g++
      need_cmd make make
      ;;
    base)
      add_group build
      need_cmd nm binutils
      need_cmd c++filt binutils
      need_cmd pkg-config pkg-config
      need_cmd python3 python3
      need_file libgtest-dev /usr/include/gtest/gtest.h
      need_file libgtest-dev '/usr/lib/*/libgtest.a' /usr/lib/libgtest.a '/usr/local/lib*/libgtest.a'
      ;;
    clang)
      need_cmd clang++ clang
      ;;
    fuzz)
      need_cmd clang++ clang
      need_file libclang-rt-dev '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
      ;;
    bench)
      need_cmd python3 python3
      need_file libbenchmark-dev /usr/include/benchmark/benchmark.h
      # The peers: bench/CMakeLists.txt finds them as the CMake packages fmt,
      # simdjson, ICU (uc), absl (btree, synchronization) and FastFloat.
      need_file libfmt-dev /usr/include/fmt/format.h
      need_file libsimdjson-dev /usr/include/simdjson.h
      need_file libicu-dev /usr/include/unicode/utf8.h '/usr/include/*/unicode/utf8.h'
      need_file libabsl-dev /usr/include/absl/container/btree_map.h
      need_file libfast-float-dev /usr/include/fast_float/fast_float.h
      # Header-only sort peers; bench/sort_bench.cpp includes them directly
      # (behind __has_include), without a CMake package.
      need_file pdqsort-dev /usr/include/pdqsort.h
      need_file libboost-dev /usr/include/boost/sort/spinsort/spinsort.hpp
      ;;
    *)
      echo "deps.sh: unknown group '$1'" >&2
      exit 2
      ;;
  esac
}

for group in "$@"; do
  add_group "$group"
done

((${#missing[@]} == 0)) && exit 0

# libclang-rt-dev is the name of no package: take the one of the installed clang.
for i in "${!missing[@]}"; do
  if [[ ${missing[$i]} == libclang-rt-dev ]]; then
    ver=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
    missing[$i]=libclang-rt-${ver:-14}-dev
  fi
done
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

if ((check_only)); then
  echo "deps: missing ${missing[*]} (install with: tools/deps.sh $*)" >&2
  exit 1
fi

echo "deps: installing ${missing[*]}"
[[ -n ${KELP_DEPS_DRY_RUN:-} ]] && exit 0
sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null 2>&1 || { echo "deps: not root and no sudo; install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
