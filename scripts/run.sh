#!/usr/bin/env bash
# Installs what is missing, builds the optimised program in build-release/, and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

# A first build compiles the whole program, about 36 minutes of one core (docs/building.md): say so,
# so the wait does not look like a hang. Later builds compile only what changed.
if [ ! -f build-release/build.ninja ]; then
  cores="$(nproc)"
  echo "Building the optimised program in build-release/ for the first time: about $(( (36 + cores - 1) / cores )) minutes on this machine's $cores cores."
else
  echo "Building the optimised program in build-release/ (only what changed)."
fi
bash scripts/build.sh --release --target vellumix_app app

program="$root/build-release/bin/vellumix_app"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen attached (a server or a container): draw into a virtual one.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
