#!/usr/bin/env bash
# Checks the shared library: its SONAME carries the ABI version, it exports the
# API of its public headers and nothing else (not the engine's own functions, nor the
# standard library's templates it instantiates), and the program of tests/consumer/,
# built from the header alone, links against it and runs. A shared build's own
# library is checked; a static build makes one in a private build of the library.
#
# Usage: shared_library_test.sh SOURCE_DIR [LIBRARY]
#   LIBRARY is a shared build's own libskewgen.so; without it, one is built. The
#   environment names CMAKE, CC and CXX (the build's compilers), CXXFLAGS (further
#   flags for the consumer) and SOVERSION (the
#   library's ABI version).
set -u

if (($# < 1 || $# > 2)); then
  echo "usage: $0 SOURCE_DIR [LIBRARY]" >&2
  exit 2
fi
source_dir=$1
library=${2:-}
soversion=${SOVERSION:?}

# shellcheck source=consumer_support.sh source-path=SCRIPTDIR
source "$(dirname "$0")/consumer_support.sh"

# CTest runs tests in parallel; everything here lives in this test's own directory.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/skewgen-shared.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

if [[ -z $library ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if ! "$cmake" -S "$source_dir" -B "$tmp/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON -DSKEWGEN_TESTS=OFF -DCMAKE_C_COMPILER="${CC:-cc}" \
    -DCMAKE_CXX_COMPILER="$cxx" >"$tmp/build.log" 2>&1 ||
    ! "$cmake" --build "$tmp/build" --target libskewgen -j 4 >>"$tmp/build.log" 2>&1; then
    cat "$tmp/build.log" >&2
    echo "FAIL: cannot build the shared library" >&2
    exit 1
  fi
  library=$tmp/build/libskewgen.so
fi

soname=$(readelf --dynamic "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[[ $soname == "libskewgen.so.$soversion" ]] ||
  fail "the library's SONAME is [$soname], not libskewgen.so.$soversion"

# Every exported definition is the API's, and the API is there.
nm --dynamic --defined-only --demangle "$library" | cut -d ' ' -f 3- >"$tmp/exported"
others=$(grep -v '^skewgen::' "$tmp/exported"; grep '^skewgen::internal::' "$tmp/exported")
[[ -z $others ]] || fail "the library exports more than the API:"$'\n'"$others"
for function in Engine::Engine Engine::JumpStreams MakeSkew MakeSkewFromMap Sampler::Sampler \
  Sampler::NextDrawn Sampler::PlanDraws Sampler::Fill Skew::length Skew::bound Skew::precision Skew::Slots \
  Skew::Probability Skew::skewed_values Skew::min Skew::max Skew::DrawFrom Engine::discard \
  operator== MakeZipf MakeHotspot KeySampler::KeySampler KeySampler::NextDrawn KeySampler::Fill \
  KeyDistribution::Probability KeyDistribution::MostLikely KeyDistribution::DrawFrom; do
  grep -qF "skewgen::$function(" "$tmp/exported" || fail "the library does not export skewgen::$function"
done

# A program that includes the header uses what the library exports and nothing else.
# What it draws is library_consumer's to check; here, that it runs, with the ground truth.
mkdir -p "$tmp/consumer"
read -ra extra <<<"$cxxflags"
if "$cxx" "${extra[@]}" -std=c++20 -I"$source_dir/include" "$consumer_dir/main.cpp" "$library" \
  -o "$tmp/consumer/consumer" >"$tmp/consumer.log" 2>&1; then
  if LD_LIBRARY_PATH=$(dirname "$library") consumer_run consumer; then
    [[ $(sed 1d "$tmp/consumer.out") == "$(sed 1d "$consumer_expected")" &&
      $(head -n 1 "$tmp/consumer.out") =~ ^[0-9]+( [0-9]+){11}$ ]] ||
      fail "the consumer linked with the shared library wrote [$(cat "$tmp/consumer.out")]"
  fi
else
  fail "the consumer does not link with the shared library:"$'\n'"$(tail -n 20 "$tmp/consumer.log")"
fi

finish "shared library in order: $soname, exporting the API alone"
