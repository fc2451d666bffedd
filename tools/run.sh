#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window (arguments pass to it).
# Says what it is doing at each step: a first build takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${DOV_BUILD_ROOT:-$PWD/build}
say() { printf '==== %s\n' "$*"; }

say "checking the Debian packages building and running need (installs any that are missing; the tests need more: tools/setup.sh)"
bash tools/setup.sh --run
say "configuring the build in $out/native"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
say "building VAZ_EZ and dov with $(nproc) jobs (a first build takes a few minutes)"
cmake --build "$out/native" -j "$(nproc)" --target VAZ_EZ dov
say "built $out/native/VAZ_EZ and $out/native/dov; bash tools/install.sh puts both on the PATH"
say "starting $out/native/VAZ_EZ"
exec "$out/native/VAZ_EZ" "$@"
