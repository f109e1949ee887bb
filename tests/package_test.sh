#!/usr/bin/env bash
# Builds the Debian package of a build in a private directory and checks it: lintian
# finds no error or warning in it, it holds the files it should with the modes and
# owner Debian expects, its metadata agrees with its program, and that program runs.
#
# Usage: package_test.sh BUILD_DIR   (CPACK names the cpack to use)
set -u

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
cpack=${CPACK:-cpack}

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# Runs a command with each file it writes capped at 64 KiB (bash's ulimit -f counts
# KiB), so that a program that writes without end stops at once, and with SIGKILL
# for it should this script end first.
capped() { (ulimit -f 64 && exec setpriv --pdeathsig KILL "$@"); }

# CTest runs tests in parallel: the package is made and unpacked in this test's own
# directory, and the build directory is only read.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/skewgen-package.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
# The build's own packaging, but cpack first runs the build tool's "preinstall"
# target in the build directory, which could rebuild the program under the feet of
# the tests running it. A Ninja build has no such step, so cpack goes straight to
# installing from the build directory.
cat >"$tmp/config.cmake" <<CONFIG
include("$build/CPackConfig.cmake")
set(CPACK_GENERATOR DEB)
set(CPACK_CMAKE_GENERATOR Ninja)
CONFIG
# A group-writable umask must not show in the package's modes.
umask 0002
if ! "$cpack" --config "$tmp/config.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
umask 0022
debs=("$tmp"/out/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "FAIL: cpack made [${debs[*]##*/}], not one package" >&2
  exit 1
fi
deb=${debs[0]}

if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning --display-info "$deb" >"$tmp/lintian.log" 2>&1; then
    fail "lintian finds errors or warnings in ${deb##*/}:"$'\n'"$(cat "$tmp/lintian.log")"
  fi
else
  echo "lintian is not installed: not checking the package with it"
fi

# Every entry owned by root; directories 0755, the program 0755, other files 0644.
dpkg-deb --contents "$deb" >"$tmp/contents" || fail "dpkg-deb cannot list ${deb##*/}"
modes=$(awk '{ path = $6; sub(/^\.\//, "", path)
               want = path ~ /\/$/ ? "drwxr-xr-x" : path == "usr/bin/skewgen" ? "-rwxr-xr-x" : "-rw-r--r--"
               if ($1 != want || $2 != "root/root") print $1, $2, path, "(want " want " root/root)" }' \
  "$tmp/contents")
[[ -z $modes ]] || fail "entries with the wrong mode or owner:"$'\n'"$modes"

root=$tmp/root
dpkg-deb --extract "$deb" "$root" || fail "dpkg-deb cannot unpack ${deb##*/}"
program=$root/usr/bin/skewgen
# A program without an interpreter loads no shared library.
static=1
readelf --program-headers "$program" | grep -q INTERP && static=0

files=$(awk '$6 !~ /\/$/ { print $6 }' "$tmp/contents" | sort)
expected=$(
  printf '%s\n' ./usr/bin/skewgen ./usr/share/bash-completion/completions/skewgen \
    ./usr/share/doc/skewgen/changelog.gz ./usr/share/doc/skewgen/copyright \
    ./usr/share/fish/vendor_completions.d/skewgen.fish ./usr/share/man/man1/skewgen.1.gz \
    ./usr/share/zsh/vendor-completions/_skewgen
  ((static)) && echo ./usr/share/lintian/overrides/skewgen
)
expected=$(sort <<<"$expected")
[[ $files == "$expected" ]] ||
  fail "the package holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"

# A static program's package depends on nothing, a dynamic one's at least on the
# C library.
depends=$(dpkg-deb --field "$deb" Depends)
if ((static)); then
  [[ -z $depends ]] || fail "the program is static, but the package depends on [$depends]"
else
  [[ $depends == *libc6* ]] || fail "the program is dynamic, but Depends is [$depends]"
fi
# The newest changelog entry is this version.
version=$(dpkg-deb --field "$deb" Version)
entry=$(zcat "$root/usr/share/doc/skewgen/changelog.gz" | head -n 1)
[[ $entry == "skewgen ($version) "* ]] ||
  fail "the changelog's newest entry [$entry] is not version $version"

# The packaged program runs on its own.
capped "$program" -outputlinecount 2 -valueperline 3 >"$tmp/stdout" 2>"$tmp/err"
run_status=$?
out=$(<"$tmp/stdout")
((run_status == 0)) || fail "the packaged program exited with status $run_status: $(cat "$tmp/err")"
line_of_three='[0-9]+\.0,[0-9]+\.0,[0-9]+\.0'
[[ $out =~ ^6($'\n'$line_of_three){2}$ ]] ||
  fail "the packaged program wrote [$out], not a header and two lines of three values"

((status == 0)) && echo "package in order: ${deb##*/}"
exit $status
