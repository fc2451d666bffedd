#!/usr/bin/env bash
# dov.exe under wine against the Linux dov, on the same schedule file:
#   "frames" prints the same lines (the Windows console's CR LF aside), and
#   "send" puts the same bytes on the wire, addressed and broadcast. The device
#   is a recorder on a pseudo-terminal made here (wine-nullmodem --device);
#   the Windows sender reaches it through COM7, which wine-tests.sh maps to
#   DOV_WINE_WORK/com7 and nothing else.
#   bash tools/wine-compare.sh MINGW_BUILD NATIVE_BUILD WINE
# (the test release_compare_native of the mingw preset, which tools/wine-tests.sh
# runs; WINE is the build's wine loader)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mingw=$1
native=$2
wine=$3
work=${DOV_WINE_WORK:?the work folder of tools/wine-tests.sh, which maps COM7 there}
schedule=$root/tests/data/mixed.DOV
dov=$native/dov
dovexe=$mingw/dov.exe
for f in "$dov" "$dovexe" "$schedule" "$work/wine-nullmodem"; do
    [ -e "$f" ] || { echo "missing $f" >&2; exit 1; }
done

. "$root/tools/same.sh"

for station in "" 12AB; do
    args=("$schedule")
    [ -n "$station" ] && args+=(--station "$station")
    "$dov" frames "${args[@]}" > "$work/frames-linux.txt"
    "$wine" "$dovexe" frames "${args[@]}" | tr -d '\r' > "$work/frames-windows.txt"
    same "dov frames ${station:-broadcast}" "$work/frames-linux.txt" "$work/frames-windows.txt"
done

# One transfer to a recording device (wine-nullmodem --device) that answers
# addressed frames with 06. SENDER is "linux" or "windows"; the rest are dov
# send's options.
send_to_device() {
    local sender=$1 name=$2
    shift 2
    local link=$work/device-$name
    "$work/wine-nullmodem" --device "$link" "$work/wire-$name.bin" 06 > "$work/device-$name.out" &
    local device=$!
    for _ in $(seq 50); do grep -q ready "$work/device-$name.out" 2>/dev/null && break; sleep 0.1; done
    local port rc=0
    port=$(readlink "$link")
    if [ "$sender" = linux ]; then
        timeout 120 "$dov" send "$schedule" --unchecked --port "$port" --log "$work/log-$name.Dat" "$@" \
            > "$work/send-$name.out" 2>&1 || rc=$?
    else
        # COM7 leads to WORK/com7, a link that now points at the device's line.
        ln -sfn "$port" "$work/com7"
        timeout 120 "$wine" "$dovexe" send "$schedule" --unchecked --port "$win_port" --log "$work/log-$name.Dat" "$@" \
            > "$work/send-$name.out" 2>&1 || rc=$?
        ln -sfn /dev/null "$work/com7"
    fi
    kill $device 2>/dev/null || true
    wait $device 2>/dev/null || true
    [ $rc -eq 0 ] || { echo "dov send ($sender) ended with $rc:" >&2; cat "$work/send-$name.out" >&2; return 1; }
}

# The port as Windows users write it: small letters once, the device path once.
for station in 12AB ""; do
    win_port='com7'
    [ -z "$station" ] && win_port='\\.\COM7'
    opts=()
    [ -n "$station" ] && opts=(--station "$station")
    style=${station:-broadcast}
    send_to_device linux "linux-$style" "${opts[@]}"
    send_to_device windows "windows-$style" "${opts[@]}"
    same "bytes on the wire, dov send $style" "$work/wire-linux-$style.bin" "$work/wire-windows-$style.bin"
    # The send logs, their timestamp lines aside.
    grep '^ ' "$work/log-linux-$style.Dat" > "$work/log-linux-$style.txt"
    grep '^ ' "$work/log-windows-$style.Dat" > "$work/log-windows-$style.txt"
    same "send log frame lines, dov send $style" "$work/log-linux-$style.txt" "$work/log-windows-$style.txt"
    size=$(stat -c %s "$work/wire-windows-$style.bin")
    [ "$size" -eq $((15 * 79)) ] || { echo "dov send $style: $size bytes on the wire, not 15 frames of 79" >&2; fail=1; }
done
exit $fail
