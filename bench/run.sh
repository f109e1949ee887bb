#!/usr/bin/env bash
# make bench: builds the benchmark targets in a Release build beside the given one,
# times skewgen against the floor programs, then runs the micro-benchmarks, the fill
# against its floor in repetitions of random order, the key distributions against
# their peers, the growing key samplers against the fixed ones, and last, where that
# build makes the Python module, times its draws against numpy's, and its histograms
# against numpy's choice(p=).
#   BENCH_MIN_TIME  seconds each micro-benchmark runs at least (default 0.1)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
bench_build="${build%/}-bench"
log="$bench_build/bench-build.log"
# Under make, the nested build would otherwise print every directory it enters.
unset MAKEFLAGS MAKELEVEL

# A build of its own, so the one given keeps its options and needs no benchmark library.
echo "bench: building the benchmark targets in $bench_build"
mkdir -p "$bench_build"
targets=(skewgen skewgen_floor skewgen_floor_libc skewgen_wide_floor skewgen_micro_bench
  skewgen_shapes_bench skewgen_distributions_bench skewgen_growth_bench)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$bench_build/CMakeCache.txt"; }
# skewgen-keys is built where CLI11 was found.
keys_built() { [[ -n $(cache CLI11_DIR) && $(cache CLI11_DIR) != *NOTFOUND ]]; }
if ! { cmake -S "$src" -B "$bench_build" -DCMAKE_BUILD_TYPE=Release -DSKEWGEN_TESTS=OFF \
  -DSKEWGEN_BENCH=ON &&
  { [[ $(cache SKEWGEN_PYTHON_BUILT) != ON ]] || targets+=(skewgen_python); } &&
  { ! keys_built || targets+=(skewgen-keys skewgen_keys_floor); } &&
  cmake --build "$bench_build" -j "$(nproc)" --target "${targets[@]}"; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

compiler=$(cache CMAKE_CXX_COMPILER)
python3 "$src/bench/measure.py" --skewgen "$bench_build/skewgen" \
  --floor "$bench_build/bench/skewgen_floor" \
  --libc-floor "$bench_build/bench/skewgen_floor_libc" \
  --wide-floor "$bench_build/bench/skewgen_wide_floor" \
  --compiler "$("${compiler:-c++}" --version | head -n 1)"

# A short minimum time per benchmark keeps the micro-benchmarks to about half a minute.
micro=("$bench_build/bench/skewgen_micro_bench" --benchmark_min_time="${BENCH_MIN_TIME:-0.1}")
fills='BM_(Sampler|Floor)Fill/'
"${micro[@]}" --benchmark_filter="-$fills"
# The fill and its floor in repetitions in random order, so that the machine's drift
# falls on both alike, summed up as the medians and their ratio.
echo
echo "bench: the library's fill against its floor, 7 repetitions of each in random order"
"${micro[@]}" --benchmark_filter="$fills" --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_format=json |
  python3 "$src/bench/fill_table.py"

echo
echo "bench: the library's shapes against their floors, in shuffled rounds of paired runs"
"$bench_build/bench/skewgen_shapes_bench" "${BENCH_ROUNDS:-11}"

echo "bench: the key distributions, 5 repetitions of each in random order"
"$bench_build/bench/skewgen_distributions_bench" --benchmark_min_time="${BENCH_MIN_TIME:-0.1}" \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json | python3 "$src/bench/distributions_table.py"

echo
echo "bench: the growing key samplers against the fixed distributions"
"$bench_build/bench/skewgen_growth_bench" "${BENCH_ROUNDS_GROWTH:-5}"

echo
if keys_built; then
  echo "bench: skewgen-keys against its floors, Zipf over 10^9 keys, in interleaved pairs"
  python3 "$src/bench/keys_bench.py" "$bench_build/skewgen-keys" \
    "$bench_build/bench/skewgen_keys_floor"
else
  echo "bench: skewgen-keys is not built (libcli11-dev), so not timed"
fi

if [[ $(cache SKEWGEN_PYTHON_BUILT) == ON ]]; then
  echo
  PYTHONPATH="$bench_build/python" "$(cache Python3_EXECUTABLE)" "$src/bench/python_bench.py"
  echo
  echo "bench: skewgen.Histogram against numpy's choice(p=) on the same weights"
  PYTHONPATH="$bench_build/python" "$(cache Python3_EXECUTABLE)" \
    "$src/bench/histogram_python_bench.py"
else
  echo "bench: the Python module is not built, so not timed against numpy"
fi
