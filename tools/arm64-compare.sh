#!/usr/bin/env bash
# The arm64 dov (under qemu-user) against the amd64 dov, on the same files:
# "frames", "show" and "check" on every schedule under tests/data (broadcast and
# addressed), "log" on every send log there, each with the same output, errors
# and exit code; and "send" to a native "dov simulate", where the device must
# receive the same frames and both send logs hold the same frame lines.
#   bash tools/arm64-compare.sh ARM64_BUILD NATIVE_BUILD
# (the test release_compare_native of the arm64 preset, cmake/ReleaseChecks.cmake)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arm64=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
dov=$native/dov
dovarm=$arm64/run/dov  # the arm64 dov through the emulator (tests/CMakeLists.txt)
for f in "$dov" "$dovarm" "$arm64/dov"; do
    [ -e "$f" ] || { echo "missing $f" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-arm64.XXXXXX")
pids=()
cleanup() {
    local rc=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT INT TERM

. "$root/tools/same.sh"
# Runs one dov command with both programs; the same output, errors and exit code.
both() {
    local rc
    rc=0; "$dov" "$@" > "$work/amd64.out" 2> "$work/amd64.err" < /dev/null || rc=$?
    echo "exit $rc" >> "$work/amd64.err"
    rc=0; "$dovarm" "$@" > "$work/arm64.out" 2> "$work/arm64.err" < /dev/null || rc=$?
    echo "exit $rc" >> "$work/arm64.err"
    same "dov $* (output)" "$work/amd64.out" "$work/arm64.out"
    same "dov $* (errors, exit code)" "$work/amd64.err" "$work/arm64.err"
}

cd "$root/tests/data"
for schedule in *.DOV; do
    for station in "" 12AB 0000; do
        if [ -n "$station" ]; then both frames "$schedule" --station "$station"; else both frames "$schedule"; fi
    done
    both show "$schedule"
    both check "$schedule"
done
for log in *.Dat; do both log "$log"; done
both frames absent.DOV
echo "dov frames, show, check, log: $compared comparisons, $([ $fail = 0 ] && echo all the same || echo SOME DIFFER)"

# dov send (SENDER is the program) to a native dov simulate answering station
# 12AB. Each transfer runs at the line's own pace, so all four run at once.
send_to_simulator() {
    local sender=$1 name=$2
    shift 2
    "$dov" simulate --station 12AB > "$work/device-$name.out" 2>&1 &
    local device=$!
    for _ in $(seq 100); do [ -s "$work/device-$name.out" ] && break; sleep 0.1; done
    local port rc=0
    port=$(head -n 1 "$work/device-$name.out")
    timeout 120 "$sender" send "$root/tests/data/mixed.DOV" --unchecked --port "$port" --log "$work/log-$name.Dat" "$@" \
        > "$work/send-$name.out" 2>&1 || rc=$?
    # The simulator ends by itself after block 14.
    for _ in $(seq 100); do kill -0 $device 2>/dev/null || break; sleep 0.1; done
    kill $device 2>/dev/null || true
    wait $device 2>/dev/null || true
    tail -n +2 "$work/device-$name.out" > "$work/frames-$name.txt"
    grep '^ ' "$work/log-$name.Dat" > "$work/log-$name.txt" 2>/dev/null || true
    [ $rc -eq 0 ] || { echo "dov send ($name) ended with $rc:" >&2; cat "$work/send-$name.out" >&2; return 1; }
}
for station in 12AB ""; do
    opts=()
    [ -n "$station" ] && opts=(--station "$station")
    style=${station:-broadcast}
    send_to_simulator "$dov" "amd64-$style" "${opts[@]}" &
    pids+=($!)
    send_to_simulator "$dovarm" "arm64-$style" "${opts[@]}" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail=1; done
pids=()
for style in 12AB broadcast; do
    same "frames the device received, dov send $style" "$work/frames-amd64-$style.txt" "$work/frames-arm64-$style.txt"
    same "send log frame lines, dov send $style" "$work/log-amd64-$style.txt" "$work/log-arm64-$style.txt"
    [ -s "$work/log-arm64-$style.txt" ] || { echo "dov send $style (arm64) logged no frame lines" >&2; fail=1; }
    echo "dov send $style: the device printed the same $(grep -c . "$work/frames-arm64-$style.txt") lines for each"
done
[ $fail = 0 ] && echo "the arm64 dov prints and sends what the amd64 dov does"
exit $fail
