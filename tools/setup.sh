#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it installs only what is missing (on CI it always refreshes the package lists).
#   bash tools/setup.sh            install what is missing for building and every test
#   bash tools/setup.sh --run      only what building and running VAZ_EZ and dov
#                                  needs (tools/run.sh, tools/install.sh)
#   bash tools/setup.sh --missing  only print what would be installed (and a new
#                                  dpkg architecture as "architecture:arm64")
set -euo pipefail

# Building and running the two programs: the compiler, CMake, the window's Qt
# with its X11 and Wayland plug-ins, and the Tahoma the layout is measured in.
run_packages=(
  build-essential cmake ninja-build pkg-config
  libudev-dev
  nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxkbcommon-dev
  fonts-wine qt6-wayland
)
if [ "${1:-}" = --run ]; then
  DOV_WINDOWS=0 DOV_ARM64=0
  packages=("${run_packages[@]}")
  shift
else
# What the tests need on top.
packages=(
  "${run_packages[@]}"
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-tools-dev-tools
  xvfb xauth x11-apps imagemagick xdotool
  weston
  clang libclang-rt-14-dev
  locales  # localedef and the locale sources: the code page test makes zh_HK.BIG5-HKSCS
  jq       # the README's worked example for integrators (tests/cli/worked_example.sh)
  debootstrap
  ser2net  # the device server the network-port tests and benchmark put between dov and a pseudo-terminal
  man-db  # the manual pages are checked with man --warnings
)
fi
# The Windows cross build and its tests under wine. wine comes with its
# recommended libraries, as it was tried: a new prefix loads some of them.
windows_packages=()
if [ "${DOV_WINDOWS:-1}" = 1 ]; then
  # patch and xz-utils: the static Qt built from Debian's source (tools/qt-mingw.sh);
  # unzip: the check of the Windows package.
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools patch xz-utils unzip)
  windows_packages=(wine wine64)
fi

# The arm64 cross build and its tests under qemu-user (tools/arm64-tests.sh):
# Debian's cross compiler and the arm64 twins of the development packages, which
# need the arm64 architecture in dpkg. An arm64 library must have its amd64
# twin's exact version, so apt may upgrade installed amd64 packages.
arm64_packages=()
if [ "${DOV_ARM64:-1}" = 1 ]; then
  packages+=(crossbuild-essential-arm64 qemu-user-static)
  # qt6-wayland: the window's Wayland plug-in, which the release archive's
  # package check (tools/package-check.sh) looks up.
  for p in libgtest-dev libgmock-dev libudev-dev libbenchmark-dev qt6-base-dev qt6-qpa-plugins \
           libxkbcommon-dev libgl-dev qt6-wayland; do
    arm64_packages+=("$p:arm64")
  done
fi
arm64_architecture=true
if [ ${#arm64_packages[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  arm64_architecture=false
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_windows=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${windows_packages[@]}"; do installed "$p" || missing_windows+=("$p"); done
for p in "${arm64_packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ "${1:-}" = --missing ]; then
  $arm64_architecture || echo architecture:arm64
  printf '%s\n' "${missing[@]}" "${missing_windows[@]}" | grep . || true
  exit 0
fi
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_windows[@]} -eq 0 ] && [ "${CI:-}" != true ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
# apt's progress goes to a log; its errors and warnings still reach the screen,
# and a failure shows the log's end. One line then says what was installed.
log=$(mktemp "${TMPDIR:-/tmp}/dov-setup.XXXXXX")
trap 'rm -f "$log" "$log.err"' EXIT
apt_quiet() {  # WHAT ARGS...
  local what=$1 try; shift
  # DPkg::Lock::Timeout waits for dpkg's lock; the package lists' lock (another
  # apt-get update, an unattended upgrade) is waited for here, up to 15 minutes.
  for try in $(seq 1 180); do
    if $sudo apt-get -q -o DPkg::Lock::Timeout=900 -o Dpkg::Use-Pty=0 "$@" > "$log" 2> "$log.err"; then
      cat "$log.err" >&2
      return 0
    fi
    grep -q 'Could not get lock /var/lib/apt/lists/lock' "$log.err" || { cat "$log.err" >&2; break; }
    [ "$try" -gt 1 ] || echo "setup: waiting for another apt-get to let go of the package lists"
    sleep 5
  done
  tail -n 30 "$log" >&2
  echo "setup: $what failed (apt-get's last lines above)" >&2
  exit 1
}
$arm64_architecture || $sudo dpkg --add-architecture arm64
apt_quiet "refreshing the package lists" update
if [ ${#missing[@]} -gt 0 ]; then
  apt_quiet "installing ${missing[*]}" install -y --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_windows[@]} -gt 0 ]; then
  apt_quiet "installing ${missing_windows[*]}" install -y "${missing_windows[@]}"
fi
all=("${missing[@]}" "${missing_windows[@]}")
if [ ${#all[@]} -gt 0 ]; then
  echo "setup: installed ${#all[@]} Debian package(s)${missing_windows:+ (wine with its recommended libraries)}: ${all[*]}"
else
  echo "setup: package lists refreshed; every package was already installed"
fi
