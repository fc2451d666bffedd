#!/usr/bin/env bash
# Runs a command (a wine program, or a build whose steps run wine) in a fresh
# wine prefix of its own that has no COM port, inside a mount namespace in
# which every /dev/ttyS* is /dev/null. When the command ends or this script is
# stopped, the prefix's wine session is ended and the prefix removed.
#   wine-run.sh COMMAND [ARGS...]       e.g. wine-run.sh wine64 VAZ_EZ.exe
# A window shows on the DISPLAY in force here: wine's desktop takes the one of
# the session's start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-namespace.sh"
wine_namespace "$0" "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/dov-wine-run.XXXXXX")
child=
cleanup() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    wine_prefix_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# No COM port at all: every link wine makes is removed, and checked gone.
wine_prefix_start "$work" || { echo "no wine prefix without COM ports could be made; not running $1" >&2; exit 1; }
"$@" &
child=$!
wait "$child"
