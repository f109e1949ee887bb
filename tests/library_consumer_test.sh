#!/usr/bin/env bash
# Installs the library of a build into a private directory and builds the program of
# tests/consumer/ against it as its users do: once as a CMake project with
# find_package, once with one compiler command from pkg-config. Both must draw what
# the same program built in the build tree draws, and that must be the known answer,
# tests/consumer/expected_output. find_package must also take this version for the
# same major version only.
#
# The known answer is what the library draws for the default skew, seed 42 and
# stream 0; only a new major version may change it. Should the streams change on
# purpose, regenerate it, and the copy of it in doc/library.md, from a build in build/:
#   build/skewgen_consumer > tests/consumer/expected_output
#
# Usage: library_consumer_test.sh BUILD_DIR REFERENCE
#   REFERENCE is the consumer built in the build tree (skewgen_consumer). The
#   environment names CMAKE, CXX (the build's compiler), CXXFLAGS (further flags for
#   the consumer), VERSION (the project's), LIBDIR (the install's library directory)
#   and SHARED (1 when the library is a shared one).
#   Exits 0 when every check passed, 1 when any failed, and 77 (a skip, to CTest)
#   when none failed but some could not run for want of pkg-config.
set -u

if (($# != 2)); then
  echo "usage: $0 BUILD_DIR REFERENCE" >&2
  exit 2
fi
build=$1
reference=$2
version=${VERSION:?}
libdir=${LIBDIR:?}
shared=${SHARED:?}

# shellcheck source=consumer_support.sh source-path=SCRIPTDIR
source "$(dirname "$0")/consumer_support.sh"

# CTest runs tests in parallel; everything here lives in this test's own directory.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/skewgen-consumer.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

# The library's own component, which must be enough to build against.
if ! "$cmake" --install "$build" --prefix "$prefix" --component development \
  >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install $build --component development failed" >&2
  exit 1
fi

# The reference: the consumer of the build tree, linked with the build's library.
mkdir -p "$tmp/reference"
ln -s "$reference" "$tmp/reference/consumer"
if consumer_run reference && ! diff "$consumer_expected" "$tmp/reference.out" >"$tmp/diff"; then
  fail "the library draws other values than the known answer in tests/consumer/expected_output" \
    "(regenerate it only for a new major version, as $0 says):"$'\n'"$(cat "$tmp/diff")"
fi

# The programs built against the install; a shared library is the one they load.
soname=libskewgen.so.${SOVERSION:?}
check_consumer() {
  local name=$1
  consumer_run "$name" || return
  if ! diff "$tmp/reference.out" "$tmp/$name.out" >"$tmp/diff"; then
    fail "$name: the consumer built against the install draws otherwise:"$'\n'"$(cat "$tmp/diff")"
  fi
  local needed
  needed=$(readelf --dynamic "$tmp/$name/consumer" | grep "(NEEDED)" | grep -o "\[libskewgen[^]]*\]")
  if ((shared)) && [[ $needed != "[$soname]" ]]; then
    fail "$name: the consumer loads [$(echo $needed)] of the library, not $soname"
  elif ((!shared)) && [[ -n $needed ]]; then
    fail "$name: the library is static, but the consumer loads $needed"
  fi
}

consumer_cmake find-package "$prefix" && check_consumer find-package

if command -v pkg-config >/dev/null; then
  if PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig consumer_pkg_config pkg-config "$prefix"; then
    LD_LIBRARY_PATH=$prefix/$libdir check_consumer pkg-config
  fi
else
  skip pkg-config "the consumer built with it"
fi

# The second public header, from the install alone, compiled with pkg-config's flags:
# its program draws its known answer, which the library's tests pin as well.
if command -v pkg-config >/dev/null; then
  mkdir -p "$tmp/distributions"
  read -ra extra <<<"$cxxflags"
  # shellcheck disable=SC2086  # the flags are words, as a makefile would use them
  if ! flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs skewgen) ||
    ! "$cxx" "${extra[@]}" "$consumer_dir/distributions.cpp" $flags \
      -o "$tmp/distributions/consumer" >"$tmp/distributions.log" 2>&1; then
    fail "the installed distributions.h does not build:"$'\n'"$(tail -n 20 "$tmp/distributions.log")"
  elif LD_LIBRARY_PATH=$prefix/$libdir consumer_run distributions &&
    [[ $(<"$tmp/distributions.out") != "5496 2848311 237825 5988077" ]]; then
    fail "the installed library's Zipf draws [$(<"$tmp/distributions.out")], not its known answer"
  fi
fi

# find_package(skewgen X) takes this version for every X of its major version up to
# its own, and for no other.
IFS=. read -r major minor _ <<<"$version"
accepted="$major $major.$minor $version"
refused="$((major + 1)) $major.$((minor + 1))"
((major > 0)) && refused+=" $((major - 1)).99"
mkdir -p "$tmp/version"
cat >"$tmp/version/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.20)
project(version_check LANGUAGES NONE)
foreach(request IN LISTS REQUESTS)
  unset(skewgen_DIR CACHE)
  find_package(skewgen ${request} CONFIG QUIET NO_DEFAULT_PATH PATHS ${PREFIX})
  message(STATUS "found ${request}: ${skewgen_FOUND}")
endforeach()
PROJECT
requests="$accepted $refused"
if "$cmake" -S "$tmp/version" -B "$tmp/version/build" -DPREFIX="$prefix" \
  -DREQUESTS="${requests// /;}" >"$tmp/version.log" 2>&1; then
  for request in $accepted; do
    grep -qx -- "-- found $request: 1" "$tmp/version.log" ||
      fail "find_package(skewgen $request) does not take version $version"
  done
  for request in $refused; do
    grep -qx -- "-- found $request: 0" "$tmp/version.log" ||
      fail "find_package(skewgen $request) takes version $version"
  done
else
  fail "the version check does not configure:"$'\n'"$(tail -n 20 "$tmp/version.log")"
fi

finish "the installed library builds its consumers, which draw the known answer"
