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
child=
cleanup() {
    # Not "[ ] && kill": under set -e a child that already ended would end the
    # clean-up there, with exit code 1 and the prefix left behind.
    if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
    wine_prefix_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# No COM port at all: every link wine makes is removed, and checked gone.
wine_prefix_start "$work" >&2 || { echo "no wine prefix without COM ports could be made; not running $1" >&2; exit 1; }
"$@" &
child=$!
wait "$child"
