#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Arm Linux, checks that the build
# writes through the C library's write, and runs the tests under qemu's user-mode
# emulator. Needs Debian's g++-aarch64-linux-gnu, qemu-user and googletest.
#   CROSS_BUILD       build directory (default build-aarch64)
#   CROSS_CMAKE_ARGS  cache settings for the configure, such as -DSKEWGEN_WERROR=ON
#   JOBS              parallel jobs for the build and the tests (default nproc)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CROSS_BUILD:-$root/build-aarch64}
jobs=${JOBS:-$(nproc)}

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "cross_test: $tool not found (apt-get install g++-aarch64-linux-gnu qemu-user googletest)" >&2
    exit 1
  fi
done

# The settings are split into words on purpose.
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release ${CROSS_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
fail() {
  echo "cross_test: $*" >&2
  exit 1
}
# Each tool's whole output is taken before it is searched: with pipefail, a grep -q
# that stops reading early would fail the tool, and the check with it.
# A build directory configured before for this machine keeps its compiler.
header=$("$(cache CMAKE_READELF)" -h "$build/skewgen")
grep -q 'Machine: *AArch64' <<<"$header" || fail "$build/skewgen is not an AArch64 program"
# The in-line system call is x86-64's alone: here every write is the C library's
# write(2), and the core library makes no system call of its own.
[[ $(cache SKEWGEN_DIRECT_WRITE) == OFF ]] || fail "SKEWGEN_DIRECT_WRITE is on"
# The Python headers and interpreter found are this machine's: no module for the target.
[[ $(cache SKEWGEN_PYTHON_BUILT) == OFF ]] || fail "the Python module is built"
undefined=$("$(cache CMAKE_NM)" -u "$build/libskewgen_core.a")
grep -qw write <<<"$undefined" || fail "the core library does not call write"
code=$("$(cache CMAKE_OBJDUMP)" -d "$build/libskewgen_core.a")
if grep -qw svc <<<"$code"; then fail "the core library makes a system call of its own"; fi
echo "cross_test: $(basename "$build")/skewgen is AArch64 and writes through write(2)"

# readme_examples, install_tree and debian_package run host commands; the build
# marks them disabled (cmake/testing.cmake), and ctest lists them as not run.
ctest --test-dir "$build" --output-on-failure -j "$jobs"
