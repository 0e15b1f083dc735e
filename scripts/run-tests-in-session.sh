#!/usr/bin/env bash
# Runs inside `dbus-run-session`: unlocks a throw-away keyring, then runs CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/build"

keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'kestrine-test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi

export QT_QPA_PLATFORM=offscreen
# glibc fills every freed block with a byte pattern and keeps no per-thread cache of freed blocks,
# so it hands them on at once: a test that reads an object after it is freed reads garbage (or
# crashes) instead of the old values, which would let it pass by luck. docs/building.md has what it
# costs the suite.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.perturb=165:glibc.malloc.tcache_count=0}"
# Most tests wait on their event loop more than they compute: four per core keep the cores busy.
jobs="$(( $(nproc) * 4 ))"
ctest --output-on-failure -j "$jobs" "$@"
