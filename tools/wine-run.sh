#!/usr/bin/env bash
# Runs a command (a wine program, or a build whose steps run wine) in a fresh
# wine prefix of its own that has no COM port, inside a mount namespace in
# which every /dev/ttyS* is /dev/null. When the command ends or this script is
# stopped, the prefix's wine session is ended and the prefix removed.
#   wine-run.sh COMMAND [ARGS...]       e.g. wine-run.sh wine64 VAZ_EZ.exe
# With DOV_WINE_LOGPIXELS set (120, 144, 168, 192: 125 % to 200 %) the prefix's
# desktop has that resolution, as a Windows display scale sets it.
# A window shows on the DISPLAY in force here: wine's desktop takes the one of
# the session's start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-namespace.sh"
wine_namespace "$0" "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/dov-wine-run.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
child=
cleanup() {
    # Not "[ ] && kill": under set -e a child that already ended would end the
    # clean-up there, with exit code 1 and the prefix left behind.
    if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
    wineserver -k > /dev/null 2>&1 || true
    wineserver -w > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

wineboot -i > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
if [ -n "${DOV_WINE_LOGPIXELS:-}" ]; then
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DOV_WINE_LOGPIXELS" /f \
        > "$work/reg.log" 2>&1 || { cat "$work/reg.log" >&2; exit 1; }
fi
wineserver -k; wineserver -w
# One session from here on: its port links are set up once, and removed here.
wineserver -p > /dev/null 2>&1
"$wine" cmd /c exit > /dev/null 2>&1
for link in "$WINEPREFIX"/dosdevices/com*; do
    [ -L "$link" ] && rm -f "$link"
done
if ls "$WINEPREFIX"/dosdevices/ | grep -qi '^com'; then
    echo "the wine prefix still has a COM port; not running $1" >&2
    exit 1
fi
"$@" &
child=$!
wait "$child"
