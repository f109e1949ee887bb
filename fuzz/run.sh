#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on a scratch
# copy of its seed corpus. Exits non-zero on any finding.
#   FUZZ_SECONDS     seconds per target (default 20)
#   FUZZ_BUILD       build directory (default build-fuzz)
#   FUZZ_CMAKE_ARGS  cache settings for the configure, such as -DSKEWGEN_WERROR=ON
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
build=${FUZZ_BUILD:-$root/build-fuzz}

# The settings are split into words on purpose.
# shellcheck disable=SC2086
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ ${FUZZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"

# New inputs go to a scratch corpus, never into the repository; findings go to the
# build directory, where a failing run leaves them for a look.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/findings"
mkdir -p "$artifacts"

status=0
for target in argv_fuzzer parse_int_fuzzer corpus_row_fuzzer api_fuzzer keys_argv_fuzzer \
  map_file_fuzzer; do
  if [[ ! -x "$build/$target" ]]; then
    echo "$target: not built (is libcli11-dev installed?)" >&2
    status=1
    continue
  fi
  corpus="$scratch/${target%_fuzzer}"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/${target%_fuzzer}/"* "$corpus/"
  echo "== $target for ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -max_len=512 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$corpus" 2>"$scratch/$target.log"; then
    tail -n 60 "$scratch/$target.log" >&2
    echo "$target: finding, input saved under $artifacts" >&2
    status=1
  else
    grep -aE '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+[[:space:]]+DONE)' \
      "$scratch/$target.log" || true
  fi
done
exit "$status"
