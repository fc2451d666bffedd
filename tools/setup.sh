#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it installs only what is missing (on CI it always refreshes the package lists).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libudev-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-qpa-plugins libgl-dev libxkbcommon-dev
  fonts-wine
  xvfb xauth x11-apps imagemagick
  clang libclang-rt-14-dev
)
# The Windows cross build and its tests under wine. wine comes with its
# recommended libraries, as it was tried: a new prefix loads some of them.
windows_packages=()
if [ "${DOV_WINDOWS:-1}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools)
  windows_packages=(wine wine64)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_windows=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${windows_packages[@]}"; do installed "$p" || missing_windows+=("$p"); done
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_windows[@]} -eq 0 ] && [ "${CI:-}" != true ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_windows[@]} -gt 0 ]; then
  $sudo apt-get install -y "${missing_windows[@]}"
fi
