#!/usr/bin/env bash
# The real program on small, portrait and scaled screens, each under an X server
# of its own (Xvfb) of that size: the whole setup panel is on the screen, in its
# proportions and as large as fits; real taps (xdotool) at the places where
# File and Comm are drawn open their panels and a tap on a panel's free area
# closes it; entry 7 made "PC" at 12 hours through the type and hour editors,
# then File, the name SCREEN and Write: the saved file must equal EXPECTED.
# Where the screen fits the layout, the panel is where it always was. Each run
# has its own X server (and weston, for Wayland) and its own program folder.
# Usage: screens_xvfb.sh PATH/TO/VAZ_EZ OUTPUT_DIR EXPECTED.DOV SCALING SCREEN [LAUNCHER...]
#   SCREEN: WIDTHxHEIGHT@SCALE, e.g. 800x480@1 (tests/window/CMakeLists.txt has
#   one test per screen, so that they run side by side);
#   SCALING qt:   the desktop's scale is QT_SCALE_FACTOR (Linux);
#   SCALING wine: it is the wine prefix's LogPixels (LAUNCHER: tools/wine-run.sh);
#   SCALING wayland: the program under weston's kiosk shell (x11 backend, filling
#                 the X screen) at an output scale of 1 or 2.
# The colours of the setup panel (166,202,240), the File panel (192,220,192)
# and the Comm panel (255,0,255) are exact in every screenshot; their bounding
# boxes say where the panels are drawn.
set -euo pipefail
program=$1
out=$2
expected=$3
scaling=$4
screen=$5
shift 5
for tool in Xvfb xauth xdotool import convert cmp awk; do
  command -v "$tool" >/dev/null || { echo "screens test needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
case $scaling in
  qt | wine) ;;
  wayland) command -v weston >/dev/null || { echo "screens test needs weston (tools/setup.sh installs it)" >&2; exit 1; } ;;
  *) echo "SCALING is qt, wine or wayland, not $scaling" >&2; exit 1 ;;
esac
[[ $screen =~ ^([0-9]+)x([0-9]+)@([0-9.]+)$ ]] || { echo "SCREEN is WIDTHxHEIGHT@SCALE, not $screen" >&2; exit 1; }
size=${BASH_REMATCH[1]}x${BASH_REMATCH[2]} scale=${BASH_REMATCH[3]}
. "$(dirname "$0")/screen_helpers.sh"
rm -rf "$out"
mkdir -p "$out"

sky="srgb(166,202,240)" green="srgb(192,220,192)" fuchsia="srgb(255,0,255)"
fail=0
app= weston=
stop() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  if [ -n "$weston" ]; then kill "$weston" 2>/dev/null || true; wait "$weston" 2>/dev/null || true; fi
  xvfb_stop
  app= weston=
  return 0
}
trap stop EXIT

tap() { xdotool mousemove "$1" "$2" click 1; sleep 0.6; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && -d <= t) }'; }

# Where the layout puts the setup panel's sky blue (inside its one-pixel border)
# on a screen of W x H pixels at desktop scale S: the factor f fits the layout
# (745 x 787 logical pixels) into W/S x H/S, never above 1.
expected_box() {  # W H S -> f w h x y
  awk -v W="$1" -v H="$2" -v s="$3" 'function r(v) { return int(v + 0.5) }
    BEGIN { w = W / s; h = H / s; f = 1; if (w / 745 < f) f = w / 745; if (h / 787 < f) f = h / 787
            pw = r(729 * f); ph = r(697 * f); left = int((w - pw) / 2); top = r(73 * f) + r(8 * f)
            printf "%.6f %d %d %d %d\n", f, (pw - 2) * s, (ph - 2) * s, (left + 1) * s, (top + 1) * s }'
}

width=${size%x*} height=${size#*x}
case="${size} at scale ${scale}"
dir=$out
mkdir -p "$dir/app"
cp "$program" "$dir/app/"
exe=$dir/app/$(basename "$program")

# An X server of this size, proved to be the one started here.
xvfb_start "$dir/x" "${width}x${height}x24"
display=$DISPLAY

if [ "$scaling" = qt ]; then
  QT_SCALE_FACTOR=$scale "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
elif [ "$scaling" = wayland ]; then
  # weston's x11 backend takes its size in logical pixels.
  export XDG_RUNTIME_DIR=$dir/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  weston --backend=x11-backend.so --shell=kiosk-shell.so --socket=dov-screens --idle-time=0 \
    --width=$((width / scale)) --height=$((height / scale)) --scale="$scale" >"$dir/weston.log" 2>&1 &
  weston=$!
  for i in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/dov-screens" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/dov-screens" ] || { echo "FAIL $case: weston did not start"; cat "$dir/weston.log"; exit 1; }
  WAYLAND_DISPLAY=dov-screens QT_QPA_PLATFORM=wayland "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
else
  DOV_WINE_LOGPIXELS=$(awk -v s="$scale" 'BEGIN { print int(s * 96 + 0.5) }') \
    "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
fi
app=$!

# Drawn once the panel's box stands still (up to a minute: wine first makes a prefix).
screen_drawn "$dir" || true
kill -0 "$app" 2>/dev/null || { stop; exit 1; }
read -r f ew eh ex ey <<<"$(expected_box "$width" "$height" "$scale")"
read -r bw bh bx by <<<"$(box "$dir/start.png" "$sky")"
tolerance=$(awk -v s="$scale" 'BEGIN { print int(3 * s + 0.5) }')
check "setup panel on the screen" \
  "$( [ "$bw" -gt 0 ] && [ "$bx" -ge 0 ] && [ "$by" -ge 0 ] && [ $((bx + bw)) -le "$width" ] && [ $((by + bh)) -le "$height" ] && echo ok)" \
  "${bw}x${bh}+${bx}+${by} on ${width}x${height}"
check "as large as fits (factor $f), where the layout puts it" \
  "$(near "$bw" "$ew" "$tolerance" && near "$bh" "$eh" "$tolerance" && near "$bx" "$ex" "$tolerance" && near "$by" "$ey" "$tolerance" && echo ok)" \
  "drawn ${bw}x${bh}+${bx}+${by}, expected ${ew}x${eh}+${ex}+${ey}"
check "in its proportions" \
  "$(awk -v w="$bw" -v h="$bh" 'BEGIN { r = (w / h) / (727 / 695); exit !(r > 0.985 && r < 1.015) }' && echo ok)" \
  "width / height $bw / $bh"

# A design point (x, y) of the setup panel where it is drawn: from the panel's
# measured corner at the factor times the desktop's scale.
at() { awk -v x="$1" -v y="$2" -v k="$(awk -v f="$f" -v s="$scale" 'BEGIN { print f * s }')" -v ox="$bx" -v oy="$by" \
         'BEGIN { printf "%d %d\n", ox + (x - 1) * k + 0.5, oy + (y - 1) * k + 0.5 }'; }
panel_drawn() {  # colour shown|hidden shot -> status, and "WxH+X+Y" of the colour on stdout
  local w h x y
  read -r w h x y <<<"$(box "$3" "$1")"
  echo "${w}x${h}+${x}+${y}"
  if [ "$2" = shown ]; then
    [ "$w" -gt 0 ] && near "$w" "$bw" "$tolerance" && [ $((y + h)) -le "$height" ]
  else
    [ "$w" -eq 0 ]
  fi
}
# A tap, then screenshots until the panel is drawn as expected (or 10 s have passed).
panel_tap() {  # what colour shown|hidden shot X Y
  local i drawn=
  xdotool mousemove "$5" "$6" click 1
  for i in $(seq 1 50); do
    shoot "$4"
    drawn=$(panel_drawn "$2" "$3" "$4") && { check "$1" ok "$drawn"; return; }
    sleep 0.2
  done
  check "$1" no "$drawn after 10 s"
}
# File, then a tap on its panel's free area (the panel lies from 268 of the setup panel's design).
panel_tap "a tap where File is drawn opens the File panel" "$green" shown "$dir/file.png" $(at 76 664)
panel_tap "a tap on its free area closes it" "$green" hidden "$dir/file-closed.png" $(at 400 378)
panel_tap "a tap where Comm is drawn opens the Comm panel" "$fuchsia" shown "$dir/comm.png" $(at 652 664)
panel_tap "a tap on its free area closes it" "$fuchsia" hidden "$dir/comm-closed.png" $(at 450 388)

# Entry 7: its type cell twice (the editor, then its list, open on the empty
# item), "PC"; its hour cell twice (the list opens on 00), twelve down: "12".
tap $(at 172 440); tap $(at 172 440)
xdotool key Down Return; sleep 0.6
tap $(at 360 440); tap $(at 360 440)
xdotool key --delay 40 Down Down Down Down Down Down Down Down Down Down Down Down Return; sleep 0.6
shoot "$dir/edited.png"
# File, the name box, SCREEN, Write.
tap $(at 76 664)
tap $(at 316 308)
xdotool key ctrl+a
xdotool type --delay 50 SCREEN
sleep 0.3
tap $(at 76 372)
for i in $(seq 1 100); do [ -s "$dir/app/SCREEN.DOV" ] && break; sleep 0.1; done
shoot "$dir/written.png"
if [ ! -s "$dir/app/SCREEN.DOV" ]; then
  check "the edit saved by Write" no "no SCREEN.DOV (screens: $dir)"
elif cmp -s "$expected" "$dir/app/SCREEN.DOV"; then
  check "the edit landed in entry 7 and was saved by Write" ok "SCREEN.DOV is $(basename "$expected")"
else
  check "the edit landed in entry 7 and was saved by Write" no "SCREEN.DOV differs from $(basename "$expected"): $(cmp "$expected" "$dir/app/SCREEN.DOV" || true)"
fi
stop
exit $fail
