#!/usr/bin/env bash
# Cross-builds everything for 64-bit ARM Linux (the window included) and runs
# the whole suite under qemu-user; with NATIVE_BUILD_DIR (holding the amd64 dov)
# it also checks the arm64 dov against it (tools/arm64-compare.sh). Makes the
# arm64 release archive and checks it (tools/package-check.sh).
#   bash tools/arm64-tests.sh [BUILD_DIR] [NATIVE_BUILD_DIR]
# Needs the arm64 packages tools/setup.sh installs (with DOV_ARM64 unset or 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/arm64}
native=${2:-}
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }
took() { printf -- '---- %s took %d s\n' "$1" $((SECONDS - $2)); }

start=$SECONDS
step "cross build (aarch64-linux-gnu)"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
cmake --build "$out" -j "$jobs"
took "arm64 cross build" $start

step "tests under qemu-user"
tests=$SECONDS
ctest --test-dir "$out" --output-on-failure -j "$jobs" --timeout 600
took "arm64 tests under qemu-user" $tests
# What did not run there, and why (ctest shows skips without their output).
awk '/^\[ RUN      \]/ { reason = "" }
     /: Skipped$/ { getline reason }
     /^\[  SKIPPED \] [^ ]+ \(/ { printf "skipped under qemu-user: %s: %s\n", $4, reason }' \
    "$out/Testing/Temporary/LastTest.log"

step "release archive for Linux arm64"
cmake --build "$out" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
bash "$root/tools/package-check.sh" "$out/DOV-II-$version-linux-arm64.tar.gz"

if [ -n "$native" ]; then
    step "the arm64 dov against the amd64 dov"
    bash "$root/tools/arm64-compare.sh" "$out" "$native"
fi
took "arm64 step" $start
step "arm64 tests passed"
