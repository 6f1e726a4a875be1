#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages a make target needs, and only
# those that are missing; does nothing (and needs no network) when all are
# there.
#
#   tools/deps.sh base|clang|fuzz|bench ...
#
# KELP_DEPS_DRY_RUN=1 only prints what it would install.
set -euo pipefail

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

for set in "$@"; do
  case $set in
    base)
      need_cmd cmake cmake
      need_cmd ninja ninja-build
      need_cmd g++ g++
      need_cmd make make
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
      need_file libbenchmark-dev /usr/include/benchmark/benchmark.h
      # The peers the benchmarks compare against are installed by
      # tools/bench/run_all.sh.
      ;;
    *)
      echo "deps.sh: unknown set '$set'" >&2
      exit 2
      ;;
  esac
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
