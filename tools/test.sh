#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets on their seeds,
# and the Windows build under wine.
# On a new machine it first installs what is missing (tools/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
out=${DOV_BUILD_ROOT:-$root/build}

bash "$root/tools/setup.sh"

step() { printf '\n==== %s\n' "$*"; }

step "native build"
cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out/native" -j "$jobs"
step "native tests"
ctest --test-dir "$out/native" --output-on-failure -j "$jobs" --timeout 300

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
step "all tests passed"
