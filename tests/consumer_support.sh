# shellcheck shell=bash disable=SC2034,SC2154
# Helpers for the tests that build the program of tests/consumer/ against an
# installed library, as its users build theirs. Sourced: the caller then sets tmp
# (its private directory). The environment names CMAKE, CXX (the C++ compiler) and
# CXXFLAGS (further flags for it, such as -Werror).

cmake=${CMAKE:-cmake}
cxx=${CXX:-c++}
cxxflags=${CXXFLAGS:-}

# shellcheck source=check_support.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/check_support.sh"

consumer_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/consumer" && pwd)
# The consumer's output for the default skew, seed 42 and stream 0: the known answer.
consumer_expected=$consumer_dir/expected_output

# consumer_cmake NAME PREFIX: configures and builds the consumer project in $tmp/NAME,
# its find_package looking in PREFIX; fails unless it is built with the package found
# there rather than elsewhere on the machine. The program is $tmp/NAME/consumer.
consumer_cmake() {
  local name=$1 prefix=$2
  local dir=$tmp/$name found
  if ! "$cmake" -S "$consumer_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
    >"$dir.log" 2>&1; then
    fail "$name: the consumer project does not configure:"$'\n'"$(tail -n 20 "$dir.log")"
    return 1
  fi
  found=$(sed -n 's/^skewgen_DIR:PATH=//p' "$dir/CMakeCache.txt")
  if [[ $found != "$prefix"/* ]]; then
    fail "$name: find_package took skewgen from [$found], not from under $prefix"
    return 1
  fi
  if ! "$cmake" --build "$dir" >>"$dir.log" 2>&1; then
    fail "$name: the consumer project does not build:"$'\n'"$(tail -n 20 "$dir.log")"
    return 1
  fi
}

# consumer_pkg_config NAME PREFIX: compiles the consumer into $tmp/NAME/consumer with
# one compiler command and the flags of `pkg-config --cflags --libs skewgen` (the
# caller sets PKG_CONFIG_PATH); fails unless they point into PREFIX.
consumer_pkg_config() {
  local name=$1 prefix=$2
  local dir=$tmp/$name flags extra
  mkdir -p "$dir"
  if ! flags=$(pkg-config --cflags --libs skewgen 2>"$dir.log"); then
    fail "$name: pkg-config does not find skewgen: $(cat "$dir.log")"
    return 1
  fi
  if [[ $flags != *"-I$prefix/"* || $flags != *"-L$prefix/"* ]]; then
    fail "$name: pkg-config gives [$flags], which does not point into $prefix"
    return 1
  fi
  read -ra extra <<<"$cxxflags"
  # shellcheck disable=SC2086  # the flags are words, as a makefile would use them
  if ! "$cxx" "${extra[@]}" "$consumer_dir/main.cpp" $flags -o "$dir/consumer" >"$dir.log" 2>&1; then
    fail "$name: $cxx main.cpp $flags fails:"$'\n'"$(tail -n 20 "$dir.log")"
    return 1
  fi
}

# consumer_run NAME: runs $tmp/NAME/consumer, its output (at most a page of what is
# three short lines) into $tmp/NAME.out; fails unless it exits with status 0.
consumer_run() {
  local name=$1 status
  timeout 30 "$tmp/$name/consumer" 2>"$tmp/$name.err" | head -c 4096 >"$tmp/$name.out"
  status=${PIPESTATUS[0]}
  if ((status != 0)); then
    fail "$name: the consumer exited with status $status: $(head -c 1024 "$tmp/$name.err")"
    return 1
  fi
}
