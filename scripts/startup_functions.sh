#!/usr/bin/env bash
# Lists the code sections of libapp.so that a start of the local learner runs, into
# cmake/startup_sections.txt: the optimised build places them together at the front of the
# library's code (see src/CMakeLists.txt). Run it after changes to what the start does, then rebuild
# with `scripts/build.sh --release`.
#
#   scripts/startup_functions.sh [--seconds 300]
#
# It starts the optimised program twice offscreen under valgrind's call recorder with a temporary
# home, the first time to create the storage root and database, the second time recorded, and ends
# each once the first page has painted and the program has idled (`--seconds` bounds the wait for
# the first page).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds=300
if [ "${1:-}" = --seconds ]; then
  seconds="$2"
fi

bash scripts/install-deps.sh --profile
# Recorded on an optimised build without that placement: valgrind names only the functions in a
# library's ".text" section.
# The same compiler as the optimised build (scripts/build.sh): the sections carry its names.
compiler=()
if command -v clang++ >/dev/null 2>&1; then
  compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
if [ ! -f build-profile/build.ninja ]; then
  cmake -S . -B build-profile -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRINE_BUILD_TESTS=OFF \
    -DKESTRINE_BUILD_BENCH=OFF -DKESTRINE_STARTUP_ORDER=OFF "${compiler[@]}"
fi
cmake --build build-profile --target vellumix_app app

# The recording (tens of megabytes of call data) stays in the build folder, out of the tree.
work="$root/build-profile/startup-record"
rm -rf "$work"
mkdir -p "$work"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
# An address where nothing answers: the start must not depend on the service.
export KESTRINE_API_BASE_URL=http://127.0.0.1:9/api
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

for pass in first recorded; do
  QT_LOGGING_RULES="kestrine.startup.debug=true" valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/$pass.out" build-profile/bin/vellumix_app >"$work/$pass.log" 2>&1 &
  program=$!
  # Under valgrind the first page takes about a minute; what starts after it (the network watch,
  # the update check) gets ten seconds more. Then the program is ended as a session ends it.
  for ((waited = 0; waited < seconds; waited++)); do
    if grep -q "first page painted" "$work/$pass.log"; then
      break
    fi
    sleep 1
  done
  sleep 10
  kill -TERM "$program" 2>/dev/null || true
  wait "$program" || true
  if ! grep -q "first page painted" "$work/$pass.log"; then
    echo "The program did not paint its first page within $seconds seconds; its output:" >&2
    cat "$work/$pass.log" >&2
    exit 1
  fi
done

python3 "$root/scripts/startup_sections.py" "$work/recorded.out" >cmake/startup_sections.txt
echo "$(grep -vc '^#' cmake/startup_sections.txt) sections listed in cmake/startup_sections.txt"
