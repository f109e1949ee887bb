#!/usr/bin/env bash
# Checks the formatting of every tracked C and C++ file and lints every .cpp with
# clang-tidy (.clang-tidy at the top). Exits non-zero on any finding.
#   TIDY_BUILD  build directory for the compilation database (default build-tidy)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
build=${TIDY_BUILD:-build-tidy}
status=0

mapfile -t sources < <(git ls-files '*.h' '*.cpp' '*.c')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check_style: clang-format finds files to reformat (clang-format -i FILE)" >&2
  status=1
fi

# One database for the program, its tests and benchmarks, one for the fuzz targets
# (a project of its own), merged so that clang-tidy sees every .cpp. With -Werror in
# the commands, a compiler warning is a finding too.
configure() {
  cmake -S "$1" -B "$2" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSKEWGEN_WERROR=ON "${@:3}" >/dev/null
}
if ! configure . "$build" -DSKEWGEN_TESTS=ON -DSKEWGEN_BENCH=ON &&
  ! configure . "$build" -DSKEWGEN_TESTS=ON -DSKEWGEN_BENCH=OFF; then
  echo "check_style: cannot configure $build" >&2
  exit 1
fi
databases=("$build/compile_commands.json")
if configure fuzz "$build/fuzz"; then
  databases+=("$build/fuzz/compile_commands.json")
else
  echo "check_style: fuzz targets not configured, not linted" >&2
fi
python3 - "$build/all/compile_commands.json" "${databases[@]}" <<'PY'
import json, os, sys
out, inputs = sys.argv[1], sys.argv[2:]
entries = [e for path in inputs for e in json.load(open(path))]
os.makedirs(os.path.dirname(out), exist_ok=True)
json.dump(entries, open(out, "w"), indent=1)
PY

mapfile -t known < <(python3 -c '
import json, os, sys
for e in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(e["directory"], e["file"]), sys.argv[2]))
' "$build/all/compile_commands.json" "$root" | sort -u)
mapfile -t units < <(git ls-files '*.cpp')
lint=()
for unit in "${units[@]}"; do
  if printf '%s\n' "${known[@]}" | grep -qxF "$unit"; then
    lint+=("$unit")
  else
    echo "check_style: $unit is in no build, not linted" >&2
  fi
done

# One clang-tidy per file, in parallel; xargs fails if any of them does. The inner
# script prints a file's output only when it has findings.
# shellcheck disable=SC2016
if ((${#lint[@]} > 0)) &&
  ! printf '%s\n' "${lint[@]}" |
  xargs -P "$(nproc)" -I{} sh -c 'out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) || { printf "%s\n" "$out"; exit 1; }' \
    "$build/all" {}; then
  echo "check_style: clang-tidy findings above" >&2
  status=1
fi
exit "$status"
