#!/usr/bin/env bash
# The window under a real X server (Xvfb, no window manager), tapped as at a
# touch screen: a list opens as about ten items of 48 px under its box, the
# hour list shows its items whole, and during a transfer an area uncovered by
# another window is painted again within a moment, not at the next frame.
# The program runs in a mount namespace of its own where every /dev/tty[S|USB|ACM]*
# is /dev/null, and the transfer goes to "Not Comm": no real port is touched.
# Usage: smoke_xvfb_touch.sh PATH/TO/VAZ_EZ OUTPUT_DIR [LAUNCHER...]
# With a LAUNCHER (the emulator of a cross build), the program is started through it.
set -euo pipefail
. "$(dirname "$0")/xvfb_harness.sh"
program=$1
out=$2
shift 2
. "$(dirname "$0")/smoke_start.sh"
smoke_start "$program" "$out" Xvfb xauth xdotool xlogo import convert unshare

# Serial devices hidden: each one is /dev/null in the program's own mount namespace.
smoke_shield

inner=$(cat <<'INNER'
set -u
out=$1; shift
"$@" "$out/VAZ_EZ" >"$out/vaz_ez.out" 2>"$out/vaz_ez.err" &
app=$!
fail=0
pixel() { convert "$out/$1" -format "%[pixel:p{$2,$3}]" info:; }
shoot() { import -window root "$out/$1" 2>/dev/null; }
tap() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
check() {  # what, got, expected
  if [ "$2" = "$3" ]; then echo "ok   $1: $2"; else echo "FAIL $1: $2, expected $3"; fail=1; fi
}
for i in $(seq 1 100); do
  sleep 0.1
  kill -0 "$app" 2>/dev/null || { echo "FAIL VAZ_EZ ended:"; cat "$out/vaz_ez.err"; exit 1; }
  shoot start.png
  [ "$(pixel start.png 600 85)" = "srgb(166,202,240)" ] && break
done
sky="srgb(166,202,240)"
check "window shown" "$(pixel start.png 600 85)" "$sky"

# Row 1 made a "PC" entry by its type editor, then the minute editor's list:
# ten items of 48 px under the box (rows start at 81 + 80; the box is 48 high).
tap 759 185; tap 759 185; tap 759 281
tap 1043 185; tap 1043 185
shoot minutes.png
list_top=$((81 + 80 + 48))
check "minute list covers its tenth item" "$( [ "$(pixel minutes.png 1043 $((list_top + 10 * 48 - 10)))" != "$sky" ] && echo covered || echo open)" covered
check "minute list ends after ten items" "$(pixel minutes.png 1043 $((list_top + 10 * 48 + 14)))" "$sky"
xdotool key Escape; sleep 0.4

# The hour list (its box 81 px wide at 915): each item's two digits drawn whole
# beside the 40 px scroll bar, not cut to "…" or "0…". Per item row, the ink
# (dark pixels) must be as tall as a digit, and so must its right part.
tap 955 185; tap 955 185
shoot hours.png
ink() {  # x y width height: "w h left top" of the dark pixels in that area
  convert "$out/hours.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -threshold 50% -negate -trim \
    -format '%w %h %[fx:page.x] %[fx:page.y]' info:
}
for item in 1 2 3 4 5 6 7 8; do
  top=$((list_top + item * 48))
  read -r w h x y <<<"$(ink 917 $((top + 2)) 77 44)"
  right=$(( w * 2 / 5 ))
  read -r _ rh _ _ <<<"$(ink $((917 + x + w - right)) $((top + 2 + y)) "$right" "$h")"
  check "hour list item $item drawn whole" "$( [ "$h" -ge 15 ] && [ $((rh * 10)) -ge $((h * 6)) ] && echo whole || echo "cut (ink ${w}x$h, right part $rh high)")" whole
done
xdotool key Escape; sleep 0.4

# A broadcast to "Not Comm" (15 s): Comm, the port list's last item, Send.
tap 1247 745
tap 911 397
xdotool key End Return; sleep 0.4
tap 1247 477
sleep 0.5
shoot ground.png
ground=$(pixel ground.png 720 590)
for round in 1 2 3 4 5; do
  xlogo -geometry 400x300+650+350 -bg white -fg black &
  logo=$!
  sleep 0.3
  shoot covered-$round.png
  kill "$logo"; wait "$logo" 2>/dev/null
  sleep 0.12
  shoot uncovered-$round.png
  if [ "$(pixel covered-$round.png 720 590)" = "$ground" ]; then
    echo "FAIL round $round: the other window did not cover the program"; fail=1
  fi
  check "round $round: uncovered area painted again within 120 ms" "$(pixel uncovered-$round.png 720 590)" "$ground"
done
kill -0 "$app" 2>/dev/null || { echo "FAIL VAZ_EZ ended during the transfer:"; cat "$out/vaz_ez.err"; fail=1; }
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
grep -q . "$out/SendLog.Dat" 2>/dev/null || { echo "FAIL no transfer ran (no send log)"; fail=1; }
exit $fail
INNER
)
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} \
  xvfb_run "$out/x" "1920x1080x24 -bs" bash -c "$inner" inner "$out" "${shielded[@]}" "$@"
