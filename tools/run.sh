#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window (arguments pass to it).
set -euo pipefail
cd "$(dirname "$0")/.."
DOV_WINDOWS=0 bash tools/setup.sh
out=${DOV_BUILD_ROOT:-$PWD/build}
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out/native" -j "$(nproc)" --target VAZ_EZ dov
exec "$out/native/VAZ_EZ" "$@"
