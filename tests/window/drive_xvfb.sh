#!/usr/bin/env bash
# Drives the real program as an operator would, under Xvfb on a 1920 x 1080
# screen: a copy of it alone in an empty folder, the type of entry 1 set to
# "PC" with two taps and a choice from the list, then File, the name DRIVE and
# Write. The saved DRIVE.DOV must equal EXPECTED byte for byte.
# Usage: drive_xvfb.sh PATH/TO/VAZ_EZ OUTPUT_DIR EXPECTED.DOV [LAUNCHER...]
# With a LAUNCHER ("bash tools/wine-run.sh wine64" for VAZ_EZ.exe), the program is
# started through it.
set -euo pipefail
. "$(dirname "$0")/xvfb_harness.sh"
program=$1
out=$2
expected=$3
shift 3
for tool in Xvfb xauth xdotool import convert cmp; do
  command -v "$tool" >/dev/null || { echo "drive test needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/app"
cp "$program" "$out/app/"
program=$out/app/$(basename "$program")
saved=$out/app/DRIVE.DOV

# Inside the X server. The setup panel's top left is at 595,81 on this screen
# (centred: (1920 - 729) div 2); File's panel lies over it from 595,349.
inner=$(cat <<'INNER'
set -u
out=$1 saved=$2
shift 2
"$@" &
pid=$!
fail() { echo "$*" >&2; import -window root "$out/drive-failed.png" 2>/dev/null; kill "$pid"; wait "$pid" 2>/dev/null; exit 1; }
pixel() { import -window root "$out/now.png" 2>/dev/null; convert "$out/now.png" -format "%[pixel:p{$1,$2}]" info:; }
# Waits up to a minute (a launcher may first make a wine prefix) for a colour at a point.
wait_for() {  # what x y colour
  local i
  for i in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || fail "VAZ_EZ ended while waiting for $1"
    [ "$(pixel "$2" "$3")" = "$4" ] && return 0
    sleep 0.1
  done
  fail "no $1 on the screen"
}
tap() { xdotool mousemove "$1" "$2" click 1; sleep 0.5; }
wait_for "setup panel" 600 85 "srgb(166,202,240)"
sleep 1
# Entry 1's type cell, then its editor: the list opens on the empty item.
tap 767 185
tap 767 185
xdotool key Down Return
sleep 0.5
# Its number cell is numbered now: the entry is a PC.
tap 671 745                       # File
wait_for "File panel" 600 355 "srgb(192,220,192)"
tap 959 389                       # the name box
xdotool key ctrl+a
xdotool type --delay 50 DRIVE
sleep 0.3
tap 671 453                       # Write
for i in $(seq 1 100); do [ -s "$saved" ] && break; sleep 0.1; done
import -window root "$out/drive-screen.png" 2>/dev/null
kill "$pid"
wait "$pid" 2>/dev/null
[ -s "$saved" ] || { echo "Write saved no DRIVE.DOV" >&2; exit 1; }
exit 0
INNER
)
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} \
  xvfb_run "$out/x" "1920x1080x24" bash -c "$inner" inner "$out" "$saved" "$@" "$program"
if cmp "$expected" "$saved"; then
  echo "ok   DRIVE.DOV is $(basename "$expected") byte for byte (screen: $out/drive-screen.png)"
else
  echo "FAIL DRIVE.DOV differs from $expected (screen: $out/drive-screen.png)"
  exit 1
fi
