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
)
# The Windows cross build and its tests under wine.
if [ "${DOV_WINDOWS:-1}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ] && [ "${CI:-}" != true ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
