#!/usr/bin/env bash
# Runs every benchmark program of BUILD_DIR and prints one table of ratios
# (ours / peer time), as plain text and as markdown.
#
#   tools/bench/run_all.sh build-bench
#
# It installs nothing: the peers come from `make bench` (tools/deps.sh bench),
# and it stops when one is missing. It configures BUILD_DIR for the
# benchmarks if it is not.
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

if ! bash "$src/tools/deps.sh" --check bench; then
  echo "run_all.sh: run \`make bench\` (or tools/deps.sh bench) to install what is missing" >&2
  exit 1
fi

configure=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure=(cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_BENCH=ON -DKELP_TESTS=OFF)
elif ! grep -q '^KELP_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
  configure=(cmake -S "$src" -B "$build" -DKELP_BENCH=ON)
fi
if [ ${#configure[@]} -gt 0 ]; then
  mkdir -p "$build"
  if ! "${configure[@]}" >"$build/bench-configure.log" 2>&1; then
    cat "$build/bench-configure.log" >&2
    exit 1
  fi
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
  # A program none of whose benchmarks KELP_BENCH_FILTER matches writes nothing.
  [ -s "$out/$name.json" ] || rm -f "$out/$name.json"
done
results=("$out"/*.json)
if [ ${#results[@]} -eq 0 ]; then
  echo "no benchmark ran${KELP_BENCH_FILTER:+ (KELP_BENCH_FILTER=$KELP_BENCH_FILTER matches none)}" >&2
  exit 1
fi

python3 "$src/tools/bench/ratios.py" "${results[@]}"

# Compile time of the public headers against <fmt/format.h> (one run, side by
# side); KELP_BENCH_COMPILE_REPS sets the runs per header (default 5).
echo
python3 "$src/tools/bench/compile_time.py" --reps "${KELP_BENCH_COMPILE_REPS:-5}"
