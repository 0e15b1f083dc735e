#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh

# The secure-store tests talk to a real Secret Service: give them a private session bus with an
# unlocked gnome-keyring, started here and gone when the tests end.
exec dbus-run-session -- bash "$root/scripts/run-tests-in-session.sh"
