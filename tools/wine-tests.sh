#!/usr/bin/env bash
# Cross-builds the programs and their tests for Windows (mingw-w64) and runs the
# tests under wine, in a wine prefix of its own.
#   bash tools/wine-tests.sh [BUILD_DIR] [NATIVE_BUILD_DIR]
# Safety: a fresh wine prefix maps COM1 to /dev/ttyS0, which may be the system
# console. This prefix maps only COM ports that lead to pseudo-terminals made
# here, and every other COM link wine creates is removed before a test runs:
#   COM5 <-> COM6  a null-modem pair (wine-nullmodem.c): the tests' host and device ends
#   COM7           a link that the end-to-end check points at a native "dov simulate"
# With NATIVE_BUILD_DIR (holding the Linux dov), dov.exe is also checked against
# the Linux dov: the same "frames" lines, the same bytes on the wire from "send".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Everything below runs in a mount namespace of its own in which every
# /dev/ttyS* is /dev/null: no wine program can reach a real serial line.
. "$root/tools/wine-namespace.sh"
wine_namespace "$0" "$@"
out=${1:-$root/build/mingw}
native=${2:-}
jobs=${DOV_JOBS:-$(nproc)}

step() { printf '\n==== %s\n' "$*"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dov-wine.XXXXXX")
export WINEPREFIX=$work/prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No mono or gecko installer prompts in a fresh prefix; no window needed.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

pids=()
cleanup() {
    local rc=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k > /dev/null 2>&1 || true
    wineserver -w > /dev/null 2>&1 || true
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT INT TERM

# Every COM link of the prefix that does not lead into this run's folder:
# removed ("remove") or reported as a failure ("check").
foreign_ports() {
    local link target found=0
    for link in "$WINEPREFIX"/dosdevices/com*; do
        [ -L "$link" ] || continue
        target=$(readlink "$link")
        case "$target" in "$work"/*) continue ;; esac
        if [ "$1" = remove ]; then
            echo "removing the prefix's own port $(basename "$link") -> $target"
            rm -f "$link"
        else
            echo "wine mapped $(basename "$link") to $target again; stopping" >&2
            found=1
        fi
    done
    return $found
}
close_foreign_ports() { foreign_ports remove; }
check_ports() { foreign_ports check; }

step "static Qt for mingw-w64 (built once, then taken from the cache)"
qt=${DOV_QT_PREFIX:-$(bash "$root/tools/qt-mingw.sh")}

step "wine prefix and COM ports (in $work)"
cc -O2 -o "$work/wine-nullmodem" "$root/tools/wine-nullmodem.c" -lutil
"$work/wine-nullmodem" "$work/com5" "$work/com6" > "$work/nullmodem.out" &
pids+=($!)
for _ in $(seq 300); do grep -q ready "$work/nullmodem.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/nullmodem.out" || { echo "the null-modem pair did not start:" >&2; cat "$work/nullmodem.out" >&2; exit 1; }
ln -s /dev/null "$work/com7"

wineboot -i > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
for port in 5 6 7; do
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM$port /d "$work/com$port" /f > /dev/null
done
wineserver -k
wineserver -w
# One server for the whole run, so wine's port set-up runs once, here.
wineserver -p > "$work/wineserver.log" 2>&1
"$wine" cmd /c exit > /dev/null 2>&1
close_foreign_ports
check_ports
ls -l "$WINEPREFIX"/dosdevices/ | grep -i ' com' || true
export DOV_TEST_PORT_PAIR=COM5,COM6

step "cross build (mingw-w64) with the static Qt"
# Qt's toolchain file finds the Qt and chain-loads the project's.
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
if [ -f "$out/CMakeCache.txt" ] && ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain" "$out/CMakeCache.txt"; then
    echo "$out was configured with another toolchain; configuring it anew"
    rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DDOV_BENCH=OFF
cmake --build "$out" -j "$jobs"
[ -f "$out/VAZ_EZ.exe" ] || { echo "the cross build made no VAZ_EZ.exe" >&2; exit 1; }

step "tests under wine"
check_ports
ctest --test-dir "$out" --output-on-failure -j "$jobs" --timeout 300
check_ports

step "the Windows package"
cmake --build "$out" --target package > "$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
bash "$root/tools/wine-package-check.sh" "$out" "$work/unzipped"
check_ports

if [ -n "$native" ]; then
    step "dov.exe against the Linux dov"
    bash "$root/tools/wine-compare.sh" "$out" "$native" "$work"
    check_ports
    step "dov.exe over network ports, against ser2net on the Linux side"
    bash "$root/tools/wine-network.sh" "$out" "$native" "$work"
    check_ports
fi
step "Windows tests passed"
