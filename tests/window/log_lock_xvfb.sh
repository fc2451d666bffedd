#!/usr/bin/env bash
# The window beside other senders while another program holds the send log:
# under Xvfb (1920 x 1080, no window manager) a flock holds SendLog.Dat, a
# dov send to "Not Comm" waits for it, and the real program's broadcast to
# "Not Comm" waits too. The window keeps drawing and taking taps: a stop tap on
# the Comm panel's free area closes the panel and ends the transfer while the
# lock is still held, and SIGTERM ends dov send within a second. Nothing was
# logged meanwhile. Once the lock is free both send again at the same time
# and are stopped: dov log tells two transfers, each with the frames it sent.
# The program runs in a mount namespace of its own where every serial device is
# /dev/null; nothing is sent to any port.
# flock(1)'s way of holding it is taken by this script's own shell (flock 9).
# Usage: log_lock_xvfb.sh PATH/TO/VAZ_EZ PATH/TO/dov OUTPUT_DIR [LAUNCHER...]
set -euo pipefail
program=$1
dov=$2
out=$3
shift 3
. "$(dirname "$0")/smoke_start.sh"
. "$(dirname "$0")/xvfb_harness.sh"
for tool in Xvfb xauth xdotool import convert unshare flock; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/app"
cp "$program" "$out/app/"
program=$out/app/$(basename "$program")
smoke_shield
# A cross build's dov runs through the same launcher (the emulator) as the window.
if [ $# -gt 0 ]; then
  printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "$@" "$dov")" > "$out/dov"
  chmod +x "$out/dov"
  dov=$out/dov
fi

# Inside the X server. The Comm panel: its port list at 911,397, Send at
# 1247,477 and free area at 1095,487 (no control there); Comm at 1247,745.
inner=$(cat <<'INNER'
set -u
out=$1; dov=$2; shift 2
log=$out/app/SendLog.Dat
"$@" >"$out/vaz_ez.out" 2>"$out/vaz_ez.err" &
app=$!
pixel() { import -window root "$out/now.png" 2>/dev/null 9>&-; convert "$out/now.png" -format "%[pixel:p{$1,$2}]" info:; }
tap() { xdotool mousemove "$1" "$2" click 1; }
fail() { echo "FAIL $*"; import -window root "$out/log-lock-failed.png" 2>/dev/null; kill "$app" 2>/dev/null; exit 1; }
wait_for() {  # what x y colour
  local i
  for i in $(seq 1 600); do
    kill -0 "$app" 2>/dev/null || fail "VAZ_EZ ended while waiting for $1"
    [ "$(pixel "$2" "$3")" = "$4" ] && return 0
    sleep 0.1
  done
  fail "no $1 on the screen"
}
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
fuchsia="srgb(255,0,255)"
send() {  # Comm, "Not Comm", Send
  tap 1247 745; sleep 0.5
  wait_for "Comm panel" 1095 487 "$fuchsia"
  tap 911 397; sleep 0.5; xdotool key End Return; sleep 0.5
  tap 1247 477
}
stop_tap() {  # prints how long the Comm panel took to close after the tap, in ms
  local start i
  tap 1095 487
  start=$(date +%s%N)
  for i in $(seq 1 100); do
    [ "$(pixel 1095 487)" != "$fuchsia" ] && { ms_since "$start"; return 0; }
    sleep 0.05
  done
  echo never
}
wait_for "setup panel" 600 85 "srgb(166,202,240)"
sleep 1

: >"$log"
# The lock held by this shell, as flock(1) holds it; no program started
# meanwhile keeps the descriptor (9>&-).
exec 9>>"$log"
flock 9
"$dov" send "$out/app/Plan.DOV" --port "Not Comm" --log "$log" >"$out/dov1.out" 2>"$out/dov1.err" 9>&- &
sender=$!
send
sleep 3
closed=$(stop_tap)
[ "$closed" != never ] && [ "$closed" -lt 1500 ] || fail "the stop tap took $closed ms while another program held the log"
start=$(date +%s%N)
kill -TERM "$sender"
code=0; wait "$sender" || code=$?
took=$(ms_since "$start")
[ "$code" = 143 ] || fail "dov send ended with $code, not 143: $(cat "$out/dov1.err")"
[ "$took" -lt 1000 ] || fail "SIGTERM took $took ms while waiting for the log"
grep -q "waiting for the send log $log: another program holds it" "$out/dov1.err" || fail "dov send did not say who holds the log"
[ ! -s "$log" ] || fail "lines were written while another program held the log: $(head -c 200 "$log")"
exec 9>&-
echo "ok   held log: stop tap seen after $closed ms, SIGTERM after $took ms, nothing logged"

# Both at once on the free log, then both stopped.
"$dov" send "$out/app/Plan.DOV" --port "Not Comm" --log "$log" >"$out/dov2.out" 2>"$out/dov2.err" &
sender=$!
send
sleep 3.5
closed=$(stop_tap)
kill -INT "$sender"; wait "$sender" 2>/dev/null
sleep 1.5
import -window root "$out/log-lock-screen.png" 2>/dev/null
kill "$app"; wait "$app" 2>/dev/null
echo "ok   free log: stop tap seen after $closed ms"
exit 0
INNER
)
cp "$(dirname "$0")/../../examples/Plan.DOV" "$out/app/"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} \
  xvfb_run "$out/x" "1920x1080x24" bash -c "$inner" inner "$out" "$dov" "${shielded[@]}" "$@" "$program"

# Two transfers, each a timestamp line and the frames it sent in block order.
report=$("$dov" log "$out/app/SendLog.Dat") || { echo "FAIL dov log: $report"; exit 1; }
transfers=$(grep -c '^transfer ' <<<"$report" || true)
if [ "$transfers" = 2 ] && ! grep -q 'uncertain\|no frame after it' <<<"$report" &&
   [ "$(grep '^transfer ' <<<"$report" | grep -c 'blocks 0-[0-9]*$')" = 2 ]; then
  echo "ok   dov log: $(grep '^transfer ' <<<"$report" | tr '\n' ';')"
else
  echo "FAIL dov log told: $report"
  exit 1
fi
