#!/usr/bin/env bash
# Regenerates one of the committed generated files into the build tree with its
# generator and compares the two byte for byte: a generator or an input that has
# changed since the file was committed fails here rather than going unseen. Exits 77
# (skipped) where the generator's tools or inputs are missing.
#   generated_files_test.sh SOURCE_DIR BUILD_DIR WHICH
#   WHICH  stream_jumps | printable_table | startup_order
set -uo pipefail

src=$1
build=$2
which=$3
out="$build/generated"
mkdir -p "$out" || exit 1

skip() {
  echo "generated_files_test: $which not checked: $1"
  exit 77
}
command -v python3 >/dev/null || skip "python3 is not installed"

case $which in
  stream_jumps)
    committed=$src/lib/engine/stream_jumps.inc
    regenerate=(python3 "$src/tools/gen_stream_jumps.py" "$out/stream_jumps.inc")
    ;;
  printable_table)
    committed=$src/util/printable_table.inc
    data=/usr/share/unicode/UnicodeData.txt
    [[ -r $data ]] || skip "no $data (apt-get install unicode-data)"
    regenerate=(python3 "$src/tools/gen_printable_table.py" "$data" "$out/printable_table.inc")
    ;;
  startup_order)
    committed=$src/cmake/startup_order.ld
    command -v valgrind >/dev/null || skip "valgrind is not installed"
    [[ -r $build/CMakeFiles/skewgen.dir/link.txt ]] ||
      skip "the profile relinks the program from a Makefile build's link.txt"
    regenerate=(python3 "$src/tools/gen_startup_order.py" "$build" "$out/startup_order.ld")
    ;;
  *)
    echo "generated_files_test: unknown file $which" >&2
    exit 2
    ;;
esac

regenerated=$out/$(basename "$committed")
if ! "${regenerate[@]}" >"$out/$which.log" 2>&1; then
  cat "$out/$which.log"
  echo "generated_files_test: the generator of $committed failed" >&2
  exit 1
fi
if ! cmp -s "$committed" "$regenerated"; then
  diff -u "$committed" "$regenerated" | head -n 40
  # The C library picks its string functions by processor at run time, and the
  # profile sees the ones this processor picks: a script that differs in those alone
  # was made on another kind of processor, which is no fault of the script's.
  if [[ $which == startup_order ]] &&
    ! { diff "$committed" "$regenerated" || true; } | grep '^[<>]' |
      grep -Eqv 'libc\.a:[a-z_]+-(sse2|ssse3|sse4|sse4_1|sse4_2|avx|avx2|evex|avx512)[a-z0-9_-]*\.o'; then
    skip "it differs only in the string functions that this processor picks"
  fi
  echo "generated_files_test: $committed is not what its generator writes now ($regenerated);" \
    "commit the regenerated file if the change is meant" >&2
  exit 1
fi
echo "generated_files_test: $committed is as its generator writes it"
