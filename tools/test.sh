#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets on their seeds,
# the Windows build under wine, and the arm64 build under qemu-user.
# On a new machine it first installs what is missing (tools/setup.sh).
# It also makes the Linux release archives and checks them.
# DOV_WINDOWS=0, DOV_ARM64=0, DOV_SANITIZE=0, DOV_FUZZ=0, DOV_PACKAGE_CHROOT=0
# leave a part out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
out=${DOV_BUILD_ROOT:-$root/build}

# The arm64 part changes the machine the first time: it adds the arm64
# architecture to dpkg and installs arm64 packages, and apt may upgrade
# installed amd64 packages so that their arm64 twins match. On CI it just runs;
# on a person's machine this says so first, and asks when it can.
if [ -z "${DOV_ARM64:-}" ] && [ "${CI:-}" != true ]; then
  arm64_missing=$(DOV_WINDOWS=0 bash "$root/tools/setup.sh" --missing | grep -E ':arm64$|^crossbuild|^qemu' || true)
  if [ -n "$arm64_missing" ]; then
    cat <<EOF
The test command also builds DOV II for 64-bit ARM (Raspberry Pi OS 64-bit) and
runs its tests under qemu-user. For that it will now change this machine:
  dpkg --add-architecture arm64 (if not yet there), then apt-get install of
$(echo "$arm64_missing" | grep -v '^architecture:' | sed 's/^/    /')
  and apt may upgrade installed amd64 packages to the versions their arm64
  twins need. To leave the arm64 part out: DOV_ARM64=0 bash tools/test.sh
EOF
    if [ -t 0 ]; then
      read -r -p "Go on with the arm64 part? [Y/n] " answer
      case "$answer" in [nN]*) DOV_ARM64=0; echo "Leaving the arm64 part out." ;; esac
    fi
  fi
fi
export DOV_ARM64=${DOV_ARM64:-1}

bash "$root/tools/setup.sh"

step() { printf '\n==== %s\n' "$*"; }

step "native build"
cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out/native" -j "$jobs"
step "native tests"
ctest --test-dir "$out/native" --output-on-failure -j "$jobs" --timeout 300

step "release archive for Linux x86_64"
cmake --build "$out/native" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/native/CMakeCache.txt")
bash "$root/tools/package-check.sh" "$out/native/DOV-II-$version-linux-x86_64.tar.gz"
if [ "${DOV_PACKAGE_CHROOT:-1}" = 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    step "the x86_64 archive on a bare Debian 12 (debootstrap minbase)"
    bash "$root/tools/package-chroot.sh" "$out/native/DOV-II-$version-linux-x86_64.tar.gz"
  else
    echo "not run: the archive on a bare Debian 12 (tools/package-chroot.sh makes a chroot, which needs root)"
  fi
fi

if [ "${DOV_SANITIZE:-1}" = 1 ]; then
  step "sanitizer build (ASan + UBSan)"
  cmake -S "$root" -B "$out/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOV_SANITIZE=ON -DDOV_BENCH=OFF
  cmake --build "$out/sanitize" -j "$jobs"
  step "sanitizer tests"
  # Qt's libraries have no frame pointers: the slow unwinder lets the
  # suppressions of Qt's own leaks (tools/lsan.supp) see Qt's frames.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS=suppressions="$root/tools/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$out/sanitize" --output-on-failure -j "$jobs" --timeout 600
fi

if [ "${DOV_FUZZ:-1}" = 1 ]; then
  step "fuzz targets on their seed corpora (clang, libFuzzer)"
  DOV_BUILD_ROOT="$out" bash "$root/tools/fuzz.sh" --replay
fi

if [ "${DOV_WINDOWS:-1}" = 1 ] && [ -f "$root/tools/wine-tests.sh" ]; then
  step "Windows build under wine"
  bash "$root/tools/wine-tests.sh" "$out/mingw" "$out/native"
fi
if [ "$DOV_ARM64" = 1 ]; then
  step "arm64 build under qemu-user"
  bash "$root/tools/arm64-tests.sh" "$out/arm64" "$out/native"
fi
step "all tests passed"
