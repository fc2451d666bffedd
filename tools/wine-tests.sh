#!/usr/bin/env bash
# Cross-builds the programs and their tests for Windows (the mingw preset:
# mingw-w64 with the cached static Qt) and runs the tests under wine, in a wine
# prefix of its own:
#   bash tools/wine-tests.sh [build/mingw [build/native]]
# The tests include the Windows package's check and, against the Linux dov of
# build/native (built here first when missing), that dov.exe prints the same
# "frames" lines and puts the same bytes on the wire ("send").
# Safety: a fresh wine prefix maps COM1 to /dev/ttyS0, which may be the system
# console. This prefix maps only COM ports that lead to pseudo-terminals made
# here, and every other COM link wine creates is removed before a test runs:
#   COM5 <-> COM6  a null-modem pair (wine-nullmodem.c): the tests' host and device ends
#   COM7           a link that the end-to-end check points at a native "dov simulate"
# What only the shell can do stays here: the cached Qt build, the mount
# namespace, the prefix and its ports; the rest is the preset's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Everything below runs in a mount namespace of its own in which every
# /dev/ttyS* is /dev/null: no wine program can reach a real serial line.
. "$root/tools/wine-namespace.sh"
wine_namespace "$0" "$@"
# The arguments name the folders the presets build in, as they always have.
[ "$(realpath -m "${1:-$root/build/mingw}")" = "$root/build/mingw" ] && [ "$(realpath -m "${2:-$root/build/native}")" = "$root/build/native" ] ||
    { echo "wine-tests.sh: the presets build in build/mingw and build/native, not ${1:-} ${2:-}" >&2; exit 1; }
out=$root/build/mingw
jobs=${DOV_JOBS:-$(nproc)}

step() { printf '\n==== %s\n' "$*"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dov-wine.XXXXXX")
unset DISPLAY WAYLAND_DISPLAY
pids=()
cleanup() {
    local rc=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wine_prefix_stop
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT INT TERM

step "static Qt for mingw-w64 (built once, then taken from the cache)"
export DOV_QT_PREFIX=${DOV_QT_PREFIX:-$(bash "$root/tools/qt-mingw.sh" | tail -n 1)}

step "the Linux dov to compare with"
[ -x "$root/build/native/dov" ] || { cmake --preset native && cmake --build --preset native -j "$jobs" --target dov; }

step "wine prefix and COM ports (in $work)"
cc -O2 -o "$work/wine-nullmodem" "$root/tools/wine-nullmodem.c" -lutil
"$work/wine-nullmodem" "$work/com5" "$work/com6" > "$work/nullmodem.out" &
pids+=($!)
for _ in $(seq 300); do grep -q ready "$work/nullmodem.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/nullmodem.out" || { echo "the null-modem pair did not start:" >&2; cat "$work/nullmodem.out" >&2; exit 1; }
ln -s /dev/null "$work/com7"
wine_prefix_start "$work" COM5="$work/com5" COM6="$work/com6" COM7="$work/com7"
ls -l "$WINEPREFIX"/dosdevices/ | grep -i ' com' || true
export DOV_TEST_PORT_PAIR=COM5,COM6
# The end-to-end check (wine-compare.sh) points COM7 at its device here.
export DOV_WINE_WORK=$work

step "cross build (the mingw preset)"
# Qt's toolchain file finds the Qt and chain-loads the project's.
toolchain=$DOV_QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake
if [ -f "$out/CMakeCache.txt" ] && ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain" "$out/CMakeCache.txt"; then
    echo "$out was configured with another toolchain; configuring it anew"
    rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
cmake --preset mingw
cmake --build --preset mingw -j "$jobs"
[ -f "$out/VAZ_EZ.exe" ] || { echo "the cross build made no VAZ_EZ.exe" >&2; exit 1; }

step "tests under wine (the package and dov.exe against the Linux dov among them)"
wine_foreign_ports "$work" check
ctest --preset mingw -j "$jobs"
wine_foreign_ports "$work" check
step "dov.exe over network ports, against ser2net on the Linux side"
bash "$root/tools/wine-network.sh" "$out" "$root/build/native" "$work"
wine_foreign_ports "$work" check
step "Windows tests passed"
