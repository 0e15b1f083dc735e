#!/usr/bin/env bash
# Configures (on first use) and builds with Ninja and ccache.
#
#   scripts/build.sh [--release] [--dir DIR] [--type TYPE] [cmake --build arguments...]
#
# Without options: the unoptimised Debug build in build/, with the tests (what scripts/test.sh uses).
# --release: the optimised Release build in build-release/, with the benchmarks and without the
# tests (what scripts/run.sh uses). --fuzz: the fuzz targets of fuzz/ in build-fuzz/, with clang,
# everything under ASan and UBSan (never built otherwise; heavy: keep to -j 8). --dir and --type
# choose another folder or build type.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

dir=build
build_type=Debug
# Both builds compile with clang where it is installed: at -O0 it builds a test file in about two
# thirds of the time GCC takes, and it loads the precompiled headers lazily, so the optimised build
# (in unity batches) takes about half the time GCC took file by file (docs/building.md).
options=()
if command -v clang++ >/dev/null 2>&1; then
  options=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
while [ $# -gt 0 ]; do
  case "$1" in
    --release) dir=build-release; build_type=Release; options+=(-DKESTRINE_BUILD_TESTS=OFF); shift ;;
    --fuzz) dir=build-fuzz; build_type=Debug
      options=(-DKESTRINE_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++); shift ;;
    --dir) dir="$2"; shift 2 ;;
    --type) build_type="$2"; shift 2 ;;
    *) break ;;
  esac
done

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}"
fi
cmake --build "$dir" "$@"
