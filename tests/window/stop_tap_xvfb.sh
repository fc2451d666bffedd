#!/usr/bin/env bash
# A stop tap as the operator makes it: under Xvfb (1920 x 1080, no window
# manager) the real program broadcasts to "Not Comm" and xdotool taps the Comm
# panel's free area in the pause after frame 3. Frame 4 still goes out, then the
# transfer stops: the send log holds one timestamp line and frames 0 to 4. Right
# after it, Comm and Send start a second transfer at once (no tap of the first
# one is left over to swallow them), stopped in the pause after frame 1.
# The program runs in a mount namespace of its own where every serial device is
# /dev/null; nothing is sent to any port.
# Usage: stop_tap_xvfb.sh PATH/TO/VAZ_EZ OUTPUT_DIR [LAUNCHER...]
# With a LAUNCHER ("bash tools/wine-run.sh wine64" for VAZ_EZ.exe), the program
# is started through it.
set -euo pipefail
. "$(dirname "$0")/xvfb_harness.sh"
program=$1
out=$2
shift 2
. "$(dirname "$0")/smoke_start.sh"
for tool in Xvfb xauth xdotool import convert unshare; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/app"
cp "$program" "$out/app/"
program=$out/app/$(basename "$program")
smoke_shield

# Inside the X server. The setup panel's top left is at 595,81; the Comm panel
# lies over it from 595,357: its port list at 911,397, Send at 1247,477 and free
# area at 1095,487 (no control there).
inner=$(cat <<'INNER'
set -u
out=$1; shift
"$@" >"$out/vaz_ez.out" 2>"$out/vaz_ez.err" &
app=$!
fail=0
pixel() { import -window root "$out/now.png" 2>/dev/null; convert "$out/now.png" -format "%[pixel:p{$1,$2}]" info:; }
tap() { xdotool mousemove "$1" "$2" click 1; }
# Up to a minute (a launcher may first make a wine prefix) for a colour at a point.
wait_for() {  # what x y colour
  local i
  for i in $(seq 1 600); do
    kill -0 "$app" 2>/dev/null || { echo "FAIL VAZ_EZ ended while waiting for $1" >&2; exit 1; }
    [ "$(pixel "$2" "$3")" = "$4" ] && return 0
    sleep 0.1
  done
  echo "FAIL no $1 on the screen" >&2; import -window root "$out/stop-failed.png"; kill "$app"; exit 1
}
fuchsia="srgb(255,0,255)"
# One transfer to "Not Comm", stopped by a tap STOP seconds after Send.
# Prints how long after the stop tap the Comm panel was seen closed, in ms.
transfer() {  # stop
  local start i
  tap 1247 745; sleep 0.5                        # Comm
  wait_for "Comm panel" 1095 487 "$fuchsia"
  tap 911 397; sleep 0.5; xdotool key End Return; sleep 0.5   # the port list's last item, "Not Comm"
  tap 1247 477                                   # Send
  sleep "$1"
  tap 1095 487                                   # the stop tap
  start=$(date +%s%N)
  for i in $(seq 1 300); do
    [ "$(pixel 1095 487)" != "$fuchsia" ] && { echo $(( ($(date +%s%N) - start) / 1000000 )); return 0; }
    sleep 0.1
  done
  echo never
}
wait_for "setup panel" 600 85 "srgb(166,202,240)"
sleep 1
first=$(transfer 3.5)
second=$(transfer 1.5)
import -window root "$out/stop-screen.png" 2>/dev/null
kill "$app"; wait "$app" 2>/dev/null
echo "Comm panel seen closed $first ms and $second ms after the stop taps"
exit 0
INNER
)
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} \
  xvfb_run "$out/x" "1920x1080x24" bash -c "$inner" inner "$out" "${shielded[@]}" "$@" "$program"

# What went out: per transfer its timestamp line and the frames that followed.
log=$out/app/SendLog.Dat
[ -s "$log" ] || { echo "FAIL no transfer ran (no send log)"; exit 1; }
counts=$(awk '/^ 02,/ { n++; next } { if (started) printf "%d ", n; started = 1; n = 0 } END { printf "%d", n }' "$log")
if [ "$counts" = "5 3" ]; then
  echo "ok   frames per transfer: $counts (a stop in the pause after frame b lets frame b+1 go out)"
else
  echo "FAIL frames per transfer: $counts, expected 5 3 (screen: $out/stop-screen.png)"
  exit 1
fi
