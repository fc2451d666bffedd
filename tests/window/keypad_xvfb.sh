#!/usr/bin/env bash
# A new schedule named and saved by finger alone: the real program under an X
# server of its own (Xvfb) on an 800 x 480 panel and a 1920 x 1080 screen,
# driven by xdotool taps only (no key event at all). File, a tap on the name
# box's text field: the keypad is drawn under the File panel with a label on
# every key; a flick across it types nothing; taps on its keys clear the name
# box and type Kiosk-7; Write saves Kiosk-7.DOV (the empty schedule, 255 lines).
# Then Comm: a tap on a greyed station digit of the "All" style leaves the Comm
# panel open, a tap on its free area closes it.
# Usage: keypad_xvfb.sh PATH/TO/VAZ_EZ OUTPUT_DIR x11|wayland [LAUNCHER...]
#   x11: the program on the X server; wayland: under weston's kiosk shell there.
# With a LAUNCHER ("bash tools/wine-run.sh wine64" for VAZ_EZ.exe), the program
# is started through it.
set -euo pipefail
program=$1
out=$2
platform=$3
shift 3
. "$(dirname "$0")/smoke_start.sh"
case $platform in x11) tools= ;; wayland) tools=weston ;; *) echo "PLATFORM is x11 or wayland, not $platform" >&2; exit 1 ;; esac
for tool in Xvfb xauth xdotool import convert awk unshare $tools; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
smoke_shield

. "$(dirname "$0")/screen_helpers.sh"
green="srgb(192,220,192)" fuchsia="srgb(255,0,255)" slate="srgb(112,128,144)"
fail=0
trap screen_stop EXIT
tap() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# Where a key is, in the setup panel's design pixels: the keypad lies under the
# File panel (from 413), ten columns of 64 x 48 keys 72 apart, rows 56 apart.
key_design() {  # name -> x y
  local rows=("1234567890" "qwertyuiop" "asdfghjkl-" "  zxcvbnm") r c span=1
  case $1 in
    Shift) r=3 c=0 span=2 ;; Back) r=3 c=9 ;; Page) r=4 c=0 span=2 ;; _) r=4 c=2 ;;
    Space) r=4 c=3 span=4 ;; .) r=4 c=7 ;; Close) r=4 c=8 span=2 ;;
    *) local lower=${1,,}
       for r in 0 1 2 3; do
         c=$(awk -v s="${rows[$r]}" -v k="$lower" 'BEGIN { print index(s, k) - 1 }')
         [ "$c" -ge 0 ] && break
       done ;;
  esac
  echo $((8 + 72 * c + (72 * span - 8) / 2)) $((413 + 8 + 56 * r + 24))
}

for size in 800x480 1920x1080; do
  width=${size%x*} height=${size#*x}
  case="$size ($platform)"
  dir=$out/$size
  mkdir -p "$dir/app"
  cp "$program" "$dir/app/"
  exe=$dir/app/$(basename "$program")

  screen_start "$dir" "$size"
  if [ "$platform" = wayland ]; then
    screen_weston "$dir" "$size"
    WAYLAND_DISPLAY=dov-screen QT_QPA_PLATFORM=wayland "${shielded[@]}" "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
  else
    "${shielded[@]}" "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
  fi
  app=$!
  screen_drawn "$dir" || { screen_stop; continue; }
  at() { design_at "$drawn" "$1" "$2"; }
  k=$(awk -v w="${drawn%% *}" 'BEGIN { print w / 727 }')
  key() { tap $(at $(key_design "$1")); }

  tap $(at 76 664)                                   # File
  tap $(at 316 308)                                  # the name box's text field
  shoot "$dir/keypad.png"
  read -r gw gh gx gy <<<"$(box "$dir/keypad.png" "$green")"
  read -r kw kh kx ky <<<"$(box "$dir/keypad.png" "$slate")"
  check "a tap on the name box shows the keypad under the File panel" \
    "$( [ "$kw" -gt 0 ] && [ "$ky" -ge $((gy + gh)) ] && [ $((ky + kh)) -le "$height" ] && [ "$kw" -ge $((gw - 4)) ] && echo ok)" \
    "keypad ${kw}x${kh}+${kx}+${ky}, File panel ${gw}x${gh}+${gx}+${gy}"

  # Every key of the letters page carries a label: dark pixels in its middle,
  # and no two keys of a row drawn alike.
  labels=ok detail=
  for row in 1234567890 qwertyuiop asdfghjkl zxcvbnm; do
    previous=
    for ((i = 0; i < ${#row}; i++)); do
      ch=${row:$i:1}
      read -r x y <<<"$(at $(key_design "$ch"))"
      half=$(awk -v k="$k" 'BEGIN { printf "%d %d\n", 26 * k, 18 * k }')
      read -r hx hy <<<"$half"
      convert "$dir/keypad.png" -crop "$((2 * hx))x$((2 * hy))+$((x - hx))+$((y - hy))" +repage "$dir/key.png"
      dark=$(convert "$dir/key.png" -colorspace Gray -threshold 45% -negate -format '%[fx:int(mean * w * h + 0.5)]' info:)
      sum=$(convert "$dir/key.png" -colorspace Gray -threshold 45% -format '%#' info:)
      if [ "$dark" -lt 4 ]; then labels=no detail+="$ch has no label; "; fi
      if [ -n "$previous" ] && [ "$sum" = "$previous" ]; then labels=no detail+="$ch drawn as the key before it; "; fi
      previous=$sum
    done
  done
  check "every key is drawn with its label" "$labels" "${detail:-36 keys looked at in $dir/keypad.png}"

  # A flick from a to d: nothing typed. Then the name box emptied by Back and Kiosk-7 typed.
  read -r ax ay <<<"$(at $(key_design a))"
  read -r dx dy <<<"$(at $(key_design d))"
  xdotool mousemove "$ax" "$ay" mousedown 1 mousemove $(((ax + dx) / 2)) "$ay" mousemove "$dx" "$dy" mouseup 1
  sleep 0.4
  for i in $(seq 1 12); do key Back; done
  for name in Shift k Shift i o s k - 7; do key "$name"; done
  shoot "$dir/typed.png"
  tap $(at 76 372)                                   # Write
  saved=$dir/app/Kiosk-7.DOV
  for i in $(seq 1 50); do [ -s "$saved" ] && break; sleep 0.1; done
  shoot "$dir/written.png"
  listing=$(cd "$dir/app" && ls ./*.DOV 2>/dev/null | tr '\n' ' ')
  check "taps on the keys named the schedule Kiosk-7 and Write saved it" \
    "$( [ -s "$saved" ] && [ "$(grep -c '^,,,,,' "$saved")" = 255 ] && [ "$(stat -c %s "$saved")" = 1785 ] && echo ok)" \
    "saved: ${listing:-nothing}"
  read -r kw _ <<<"$(box "$dir/written.png" "$slate")"
  check "the keypad closed with the File panel" "$( [ "$kw" -eq 0 ] && echo ok)" "keypad width $kw after Write"

  # Comm, a tap on the greyed right-most digit, then on the free area.
  tap $(at 652 664)
  tap $(at 320 388)
  shoot "$dir/digit-tap.png"
  read -r cw _ <<<"$(box "$dir/digit-tap.png" "$fuchsia")"
  check "a tap on a greyed station digit leaves the Comm panel open" "$( [ "$cw" -gt 0 ] && echo ok)" "Comm panel width $cw"
  tap $(at 450 388)
  shoot "$dir/comm-closed.png"
  read -r cw _ <<<"$(box "$dir/comm-closed.png" "$fuchsia")"
  check "a tap on its free area closes it" "$( [ "$cw" -eq 0 ] && echo ok)" "Comm panel width $cw"
  screen_stop
done
exit $fail
