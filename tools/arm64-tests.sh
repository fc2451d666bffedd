#!/usr/bin/env bash
# Cross-builds everything for 64-bit ARM Linux (the window included; the arm64
# preset) and runs the whole suite under qemu-user. The suite includes the arm64
# release archive's check (tools/package-check.sh) and the arm64 dov against
# the amd64 dov of build/native (tools/arm64-compare.sh), built here first when
# missing. Then it lists what did not run under qemu-user, and why.
#   bash tools/arm64-tests.sh [build/arm64 [build/native]]
# Needs the arm64 packages tools/setup.sh installs (with DOV_ARM64 unset or 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The arguments name the folders the presets build in, as they always have.
[ "$(realpath -m "${1:-$root/build/arm64}")" = "$root/build/arm64" ] && [ "$(realpath -m "${2:-$root/build/native}")" = "$root/build/native" ] ||
    { echo "arm64-tests.sh: the presets build in build/arm64 and build/native, not ${1:-} ${2:-}" >&2; exit 1; }
out=$root/build/arm64
jobs=${DOV_JOBS:-$(nproc)}
cd "$root"

step() { printf '\n==== %s\n' "$*"; }

step "the amd64 dov to compare with"
[ -x build/native/dov ] || { cmake --preset native && cmake --build --preset native -j "$jobs" --target dov; }

step "cross build (the arm64 preset)"
cmake --preset arm64
cmake --build --preset arm64 -j "$jobs"

step "tests under qemu-user (the release archive and the arm64 dov against the amd64 dov among them)"
rc=0
ctest --preset arm64 -j "$jobs" || rc=$?
# What did not run there, and why (ctest shows skips without their output).
awk '/^\[ RUN      \]/ { reason = "" }
     /: Skipped$/ { getline reason }
     /^\[  SKIPPED \] [^ ]+ \(/ { printf "skipped under qemu-user: %s: %s\n", $4, reason }' \
    "$out/Testing/Temporary/LastTest.log"
[ $rc = 0 ] && step "arm64 tests passed"
exit $rc
