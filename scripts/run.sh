#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh --target vellumix_app app

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen attached (a server or a container): draw into a virtual one.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$root/build/bin/vellumix_app" "$@"
fi
exec "$root/build/bin/vellumix_app" "$@"
