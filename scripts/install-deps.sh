#!/usr/bin/env bash
# The one list of Debian 12 packages that Kestrine builds, runs and tests with.
# Idempotent: installs only what is missing, refreshing the package lists once when needed.
# --fuzz also installs what the fuzz targets of fuzz/ need (libFuzzer's runtime), --profile what
# scripts/startup_functions.sh records a start with (valgrind); nothing else asks for them.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache lld pkg-config git clang-format
  # the unoptimised build (the tests') compiles with clang
  clang
  # Qt 6 and the modules the application uses
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-pdf-dev qt6-speech-dev qt6-speech-flite-plugin
  qt6-positioning-dev qt6-declarative-dev qt6-webengine-dev qt6-qpa-plugins libqt6opengl6-dev
  libgl-dev libvulkan-dev libxcb1-dev libfontconfig-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  # storage, crypto, formats
  libsqlite3-dev sqlite3 libssl-dev openssl libzip-dev libdeflate-dev zlib1g-dev libgumbo-dev libpugixml-dev libmd4c-dev libmd4c-html0-dev
  # Unicode character properties (where a long run may be broken)
  libicu-dev
  nlohmann-json3-dev
  # the pinned MathJax of the formula engine comes through npm ci (code is coloured by our own highlighter)
  npm
  # tests and benchmarks
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev unzip zip
  # the standard's grapheme break test data
  unicode-data
  # the include-direction check; an independent reader and writer of the encrypted-note format
  python3 python3-cryptography
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  # fonts: Latin text, CJK text and the Material icon font
  fonts-dejavu-core fonts-noto-cjk fonts-material-design-icons-iconfont fonts-materialdesignicons-webfont
  # Qt's own texts (file pickers, standard buttons, context menus) in Chinese
  qt6-translations-l10n
)

case "${1:-}" in
  --fuzz) packages+=(libclang-rt-14-dev) ;;
  --profile) packages+=(valgrind) ;;
esac

missing=()
for p in "${packages[@]}"; do
  # A Node.js build of its own (for example NodeSource's) brings npm and conflicts with Debian's package.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has no package lists; an old list may not know the versions we need.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
