#!/usr/bin/env bash
# Runs every benchmark program of BUILD_DIR and prints one table of ratios
# (ours / peer time), as plain text and as markdown.
#
#   tools/bench/run_all.sh build-bench
#
# Missing peer packages are installed first (apt-get, when run as root); if
# that adds one, the build directory is reconfigured so its rows are built.
# Environment: KELP_BENCH_MIN_TIME (seconds per repetition, default 0.2),
# KELP_BENCH_REPS (default 7), KELP_BENCH_FILTER (a --benchmark_filter regex),
# KELP_BENCH_CPU (a CPU to pin the runs to with taskset). Last comes the
# compile-time table of tools/bench/compile_time.py.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
min_time=${KELP_BENCH_MIN_TIME:-0.2}
reps=${KELP_BENCH_REPS:-7}

# Peers: Debian package names.
peers=(libfmt-dev)

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

added=0
for pkg in "${peers[@]}"; do
  have_pkg "$pkg" && continue
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing benchmark peer $pkg" >&2
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y -q "$pkg" >/dev/null 2>&1; then
      apt-get update -q >/dev/null 2>&1 && apt-get install -y -q "$pkg" >/dev/null 2>&1 || true
    fi
    have_pkg "$pkg" && added=1
  fi
  have_pkg "$pkg" || echo "warning: peer $pkg is missing; its rows are skipped" >&2
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_BENCH=ON >/dev/null 2>&1
elif [ $added = 1 ] || ! grep -q '^KELP_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S "$src" -B "$build" -DKELP_BENCH=ON >/dev/null 2>&1
fi
if ! cmake --build "$build" --target kelp_benches >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi

out="$build/bench-results"
rm -rf "$out"
mkdir -p "$out"

pin=()
if [ -n "${KELP_BENCH_CPU:-}" ] && command -v taskset >/dev/null; then
  pin=(taskset -c "$KELP_BENCH_CPU")
fi

shopt -s nullglob
progs=("$build"/bench/*_bench)
if [ ${#progs[@]} -eq 0 ]; then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi
for prog in "${progs[@]}"; do
  [ -x "$prog" ] || continue
  name=$(basename "$prog")
  echo "running $name" >&2
  "${pin[@]}" "$prog" \
    --benchmark_format=json \
    --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    ${KELP_BENCH_FILTER:+--benchmark_filter="$KELP_BENCH_FILTER"} \
    >"$out/$name.json"
done

python3 "$src/tools/bench/ratios.py" "$out"/*.json

# Compile time of the public headers against <fmt/format.h> (one run, side by
# side); KELP_BENCH_COMPILE_REPS sets the runs per header (default 5).
echo
python3 "$src/tools/bench/compile_time.py" --reps "${KELP_BENCH_COMPILE_REPS:-5}"
