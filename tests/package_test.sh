#!/usr/bin/env bash
# Builds the Debian packages of a build in a private directory and checks them: the
# program's, skewgen, the library's, libskewgen-dev, and where the build makes the
# Python module, the module's, python3-skewgen. lintian finds no error or warning in
# any, they hold the files they should with the modes and owner Debian expects, their
# metadata agrees with their contents, the packaged programs run (skewgen-keys where
# the build makes it, beside skewgen in its package), the program of
# tests/consumer/ builds against the unpacked library package, with CMake's
# find_package and with pkg-config, and draws the known answer, and so does its
# Python twin with the unpacked module.
#
# Usage: package_test.sh BUILD_DIR
#   The environment names CPACK, CMAKE, CXX (the build's compiler), CXXFLAGS (further
#   flags for the consumer), VERSION (the project's) and, where the build makes
#   skewgen-keys, SKEWGEN_KEYS (the build's program), and for the Python module,
#   if the build makes it, PYTHON_MODULE (its file name) and PYTHON (the interpreter
#   it is built for).
#   Exits 0 when every check passed, 1 when any failed, and 77 (a skip, to CTest)
#   when none failed but some could not run for want of lintian or pkg-config, or of
#   CLI11, without which the build leaves skewgen-keys out.
set -u

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
cpack=${CPACK:-cpack}
cmake=${CMAKE:-cmake}
cxx=${CXX:-c++}
cxxflags=${CXXFLAGS:-}
version=${VERSION:?}
keys_built=${SKEWGEN_KEYS:-}
keys=0
[[ -n $keys_built ]] && keys=1
python_module=${PYTHON_MODULE:-}
python=${PYTHON:-python3}

# shellcheck source=consumer_support.sh source-path=SCRIPTDIR
source "$(dirname "$0")/consumer_support.sh"

# Runs a command with each file it writes capped at 64 KiB (bash's ulimit -f counts
# KiB), so that a program that writes without end stops at once, and with SIGKILL
# for it should this script end first.
capped() { (ulimit -f 64 && exec setpriv --pdeathsig KILL "$@"); }

# CTest runs tests in parallel: the packages are made and unpacked in this test's
# own directory, and the build directory is only read.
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
  echo "FAIL: cpack could not build the packages" >&2
  exit 1
fi
umask 0022
arch=$(dpkg --print-architecture)
program_deb=$tmp/out/skewgen_${version}_$arch.deb
library_deb=$tmp/out/libskewgen-dev_${version}_$arch.deb
python_deb=$tmp/out/python3-skewgen_${version}_$arch.deb
debs=("$program_deb" "$library_deb")
[[ -n $python_module ]] && debs+=("$python_deb")
made=$(cd "$tmp/out" && echo *.deb)
wanted=$(for deb in "${debs[@]}"; do echo "${deb##*/}"; done | sort | paste -s -d ' ')
if [[ $made != "$wanted" ]]; then
  echo "FAIL: cpack made [$made], not [$wanted]" >&2
  exit 1
fi

for deb in "${debs[@]}"; do
  if command -v lintian >/dev/null; then
    if ! lintian --fail-on error,warning --display-info "$deb" >"$tmp/lintian.log" 2>&1; then
      fail "lintian finds errors or warnings in ${deb##*/}:"$'\n'"$(cat "$tmp/lintian.log")"
    fi
  else
    skip lintian "${deb##*/} with it"
  fi

  # Every entry owned by root; directories 0755, the program 0755, other files 0644.
  dpkg-deb --contents "$deb" >"$tmp/contents" || fail "dpkg-deb cannot list ${deb##*/}"
  modes=$(awk '{ path = $6; sub(/^\.\//, "", path)
                 want = path ~ /\/$/ ? "drwxr-xr-x" : path ~ /^usr\/bin\// ? "-rwxr-xr-x" : "-rw-r--r--"
                 if ($1 != want || $2 != "root/root") print $1, $2, path, "(want " want " root/root)" }' \
    "$tmp/contents")
  [[ -z $modes ]] || fail "${deb##*/}: entries with the wrong mode or owner:"$'\n'"$modes"
  awk '$6 !~ /\/$/ { print $6 }' "$tmp/contents" | sort >"$deb.files"

  # The newest changelog entry, the source package's, is this version.
  package=$(dpkg-deb --field "$deb" Package)
  entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$package/changelog.gz" |
    zcat | head -n 1)
  [[ $entry == "skewgen ($version) "* ]] ||
    fail "${deb##*/}: the changelog's newest entry [$entry] is not version $version"
  [[ $(dpkg-deb --field "$deb" Architecture) == "$arch" ]] ||
    fail "${deb##*/}: the architecture is not $arch"
done

# The program's package.
root=$tmp/root
dpkg-deb --extract "$program_deb" "$root" || fail "dpkg-deb cannot unpack ${program_deb##*/}"
program=$root/usr/bin/skewgen
programs=(skewgen)
((keys)) && programs+=(skewgen-keys)
# A program without an interpreter loads no shared library; the package depends on
# nothing where every program is static, and lintian is told of each static one.
static=1
overridden=()
for name in "${programs[@]}"; do
  if readelf --program-headers "$root/usr/bin/$name" | grep -q INTERP; then
    static=0
  else
    overridden+=("skewgen: statically-linked-binary [usr/bin/$name]")
  fi
  # Nor, if dynamic, the library's: the package does not carry it.
  readelf --dynamic "$root/usr/bin/$name" | grep "(NEEDED)" | grep -qF "[libskewgen" &&
    fail "the packaged $name loads the shared library libskewgen"
done

expected=$(
  for name in "${programs[@]}"; do
    printf '%s\n' "./usr/bin/$name" "./usr/share/bash-completion/completions/$name" \
      "./usr/share/fish/vendor_completions.d/$name.fish" "./usr/share/man/man1/$name.1.gz" \
      "./usr/share/zsh/vendor-completions/_$name"
  done
  printf '%s\n' ./usr/share/doc/skewgen/changelog.gz ./usr/share/doc/skewgen/copyright
  ((${#overridden[@]})) && echo ./usr/share/lintian/overrides/skewgen
)
expected=$(sort <<<"$expected")
files=$(cat "$program_deb.files")
[[ $files == "$expected" ]] ||
  fail "${program_deb##*/} holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"

overrides=$(grep -v '^#' "$root/usr/share/lintian/overrides/skewgen" 2>/dev/null)
[[ $overrides == "$(printf '%s\n' "${overridden[@]}" | sed '/^$/d')" ]] ||
  fail "${program_deb##*/}: the lintian overrides are [$overrides], not one for each static program"
# Static programs' package depends on nothing, one with a dynamic program at least on
# the C library.
depends=$(dpkg-deb --field "$program_deb" Depends)
if ((static)); then
  [[ -z $depends ]] || fail "the programs are static, but the package depends on [$depends]"
else
  [[ $depends == *libc6* ]] || fail "a program is dynamic, but Depends is [$depends]"
fi
[[ $(dpkg-deb --field "$program_deb" Section) == utils ]] ||
  fail "${program_deb##*/}: the section is not utils"

# The packaged program runs on its own.
capped "$program" -outputlinecount 2 -valueperline 3 >"$tmp/stdout" 2>"$tmp/err"
run_status=$?
out=$(<"$tmp/stdout")
((run_status == 0)) || fail "the packaged program exited with status $run_status: $(cat "$tmp/err")"
line_of_three='[0-9]+\.0,[0-9]+\.0,[0-9]+\.0'
[[ $out =~ ^6($'\n'$line_of_three){2}$ ]] ||
  fail "the packaged program wrote [$out], not a header and two lines of three values"

# And so does skewgen-keys, where the build makes it: the same bytes as the build's.
if ((keys)); then
  keys_args=(--distribution zipf --keys 1000 --exponent 1.1 --count 4 --columns 3 --header)
  capped "$root/usr/bin/skewgen-keys" "${keys_args[@]}" >"$tmp/keys.out" 2>"$tmp/keys.err"
  run_status=$?
  ((run_status == 0)) || fail "the packaged skewgen-keys exited with status $run_status: $(cat "$tmp/keys.err")"
  [[ -s $tmp/keys.err ]] && fail "the packaged skewgen-keys wrote to standard error: $(cat "$tmp/keys.err")"
  capped "$keys_built" "${keys_args[@]}" >"$tmp/keys.build" 2>/dev/null
  row='[0-9]+,[0-9]+,[0-9]+'
  [[ $(<"$tmp/keys.out") =~ ^[^$'\n']+($'\n'$row){4}$ ]] ||
    fail "the packaged skewgen-keys wrote [$(<"$tmp/keys.out")], not a header and four rows of three keys"
  cmp -s "$tmp/keys.out" "$tmp/keys.build" ||
    fail "the packaged skewgen-keys wrote other bytes than the build's"
else
  skip libcli11-dev "skewgen-keys, which the build leaves out without it"
fi

# The library's package: the static library, its headers, the CMake package and
# the pkg-config file, under Debian's library directory for the architecture.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || "$cxx" -print-multiarch)
lib=./usr/lib/$multiarch
expected=$(
  printf '%s\n' ./usr/include/skewgen/skewgen.h ./usr/include/skewgen/distributions.h \
    ./usr/include/skewgen/internal/draw_cursor.h ./usr/include/skewgen/internal/draw_facts.h \
    ./usr/include/skewgen/internal/drawn_ahead.h ./usr/include/skewgen/internal/pick.h \
    ./usr/include/skewgen/internal/run_guide_view.h \
    "$lib"/libskewgen.a \
    "$lib"/cmake/skewgen/{skewgenConfig,skewgenConfigVersion,skewgenTargets}.cmake \
    "$lib"/cmake/skewgen/skewgenTargets-CONFIG.cmake "$lib"/pkgconfig/skewgen.pc \
    ./usr/share/doc/libskewgen-dev/changelog.gz ./usr/share/doc/libskewgen-dev/copyright | sort
)
files=$(sed 's|/skewgenTargets-[a-z]*\.cmake$|/skewgenTargets-CONFIG.cmake|' "$library_deb.files" | sort)
[[ $files == "$expected" ]] ||
  fail "${library_deb##*/} holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"
[[ $(dpkg-deb --field "$library_deb" Section) == libdevel ]] ||
  fail "${library_deb##*/}: the section is not libdevel"
depends=$(dpkg-deb --field "$library_deb" Depends)
[[ -z $depends ]] || fail "${library_deb##*/} depends on [$depends], but needs only a compiler"

# The consumer, built against the unpacked package as against an installed one. The
# pkg-config file names /usr, which the sysroot moves into the unpacked tree.
dev_root=$tmp/dev-root
dpkg-deb --extract "$library_deb" "$dev_root" || fail "dpkg-deb cannot unpack ${library_deb##*/}"
check_consumer() {
  consumer_run "$1" || return
  diff "$consumer_expected" "$tmp/$1.out" >"$tmp/diff" ||
    fail "$1: the consumer built against ${library_deb##*/} does not draw the known answer" \
      "in tests/consumer/expected_output:"$'\n'"$(cat "$tmp/diff")"
}
consumer_cmake find-package "$dev_root/usr" && check_consumer find-package
if command -v pkg-config >/dev/null; then
  PKG_CONFIG_PATH=$dev_root/usr/lib/$multiarch/pkgconfig PKG_CONFIG_SYSROOT_DIR=$dev_root \
    consumer_pkg_config pkg-config "$dev_root" && check_consumer pkg-config
else
  skip pkg-config "the consumer built with it"
fi

# The module's package: the module and its type stubs, in Debian's directory for Python 3
# modules, for the interpreter it was built for and numpy; it carries the engine
# itself and loads no libskewgen.
if [[ -n $python_module ]]; then
  site=./usr/lib/python3/dist-packages
  expected=$(printf '%s\n' "$site"/{"$python_module",skewgen.pyi} \
    "$site"/skewgen-stubs/{__init__.pyi,py.typed} ./usr/share/doc/python3-skewgen/changelog.gz \
    ./usr/share/doc/python3-skewgen/copyright | sort)
  files=$(cat "$python_deb.files")
  [[ $files == "$expected" ]] ||
    fail "${python_deb##*/} holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"
  [[ $(dpkg-deb --field "$python_deb" Section) == python ]] ||
    fail "${python_deb##*/}: the section is not python"
  depends=$(dpkg-deb --field "$python_deb" Depends)
  minor=$("$python" -c 'import sys; print(sys.version_info[1])')
  for needed in "python3 (>= 3.$minor~)" "python3 (<< 3.$((minor + 1)))" python3-numpy libstdc++6; do
    [[ $depends == *"$needed"* ]] || fail "${python_deb##*/} depends on [$depends], without $needed"
  done
  python_root=$tmp/python-root
  dpkg-deb --extract "$python_deb" "$python_root" || fail "dpkg-deb cannot unpack ${python_deb##*/}"
  readelf --dynamic "$python_root/$site/$python_module" | grep "(NEEDED)" | grep -qF "[libskewgen" &&
    fail "the packaged module loads the shared library libskewgen"
  PYTHONPATH=$python_root/$site capped "$python" "$consumer_dir/consumer.py" >"$tmp/python.out" 2>&1
  if ! diff "$consumer_expected" "$tmp/python.out" >"$tmp/diff"; then
    fail "the packaged module does not draw the known answer in tests/consumer/expected_output:"$'\n'"$(cat "$tmp/diff")"
  fi
fi

finish "packages in order: $(for deb in "${debs[@]}"; do echo "${deb##*/}"; done | paste -s -d ' ')"
