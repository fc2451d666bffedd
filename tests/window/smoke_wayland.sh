#!/usr/bin/env bash
# Smoke test of the real program under Wayland: weston's kiosk shell on its X11
# backend inside Xvfb (which gives the compositor a seat, so taps reach the
# program), VAZ_EZ on Qt's wayland platform. It starts, opens a list, shows a
# message box and closes it, and quits by the quit picture; the program must
# stay up throughout and end with exit code 0.
# Usage: smoke_wayland.sh PATH/TO/VAZ_EZ OUTPUT_DIR [LAUNCHER...]
# With a LAUNCHER (the emulator of a cross build), the program is started through it.
set -euo pipefail
. "$(dirname "$0")/xvfb_harness.sh"
program=$1
out=$2
shift 2
. "$(dirname "$0")/smoke_start.sh"
smoke_start "$program" "$out" Xvfb xauth weston xdotool import convert compare
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit 2>/dev/null)" ] ||
  { echo "the Wayland smoke test needs Qt's wayland platform (qt6-wayland, tools/setup.sh installs it)" >&2; exit 1; }

# The program directory is its own: a failed save is the message box's cause
# (a folder stands where the schedule file would go), and one saved schedule
# gives the name box a list.
mkdir "$out/Plan.DOV"
: >"$out/Morning.DOV"

inner=$(cat <<'INNER'
set -u
out=$1; shift
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
weston --backend=x11-backend.so --shell=kiosk-shell.so --socket=dov-smoke --width=1920 --height=1080 \
  --idle-time=0 >"$out/weston.log" 2>&1 &
weston=$!
stop() { kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"; }
for i in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/dov-smoke" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/dov-smoke" ] || { echo "FAIL weston did not start:"; cat "$out/weston.log"; stop; exit 1; }

WAYLAND_DISPLAY=dov-smoke QT_QPA_PLATFORM=wayland "$@" "$out/VAZ_EZ" >"$out/vaz_ez.out" 2>"$out/vaz_ez.err" &
app=$!
fail=0
pixel() { convert "$out/$1" -format "%[pixel:p{$2,$3}]" info:; }
shoot() { import -window root "$out/$1" 2>/dev/null; }
alive() {
  kill -0 "$app" 2>/dev/null && return 0
  echo "FAIL VAZ_EZ ended $1:"; cat "$out/vaz_ez.err"; fail=1; return 1
}
# Until the setup panel's sky blue is on the screen.
for i in $(seq 1 100); do
  sleep 0.1
  alive "before its window was shown" || break
  shoot start.png
  [ "$(pixel start.png 600 85)" = "srgb(166,202,240)" ] && break
done
[ "$(pixel start.png 600 85)" = "srgb(166,202,240)" ] || { echo "FAIL the window was not shown"; fail=1; }
tap() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# A list: the number cell of row 1 shows its editor, a second tap opens the
# list under it (over row 2), a tap on "Ins" chooses and closes it.
if [ $fail = 0 ]; then
  tap 651 185
  tap 651 185
  shoot list.png
  got=$(pixel list.png 651 239)
  if [ "$got" != "srgb(0,255,255)" ]; then echo "ok   the list opened over row 2 ($got)"; else echo "FAIL the list did not open"; fail=1; fi
  tap 651 233
  shoot chosen.png
  got=$(pixel chosen.png 616 239)
  if [ "$got" = "srgb(0,255,255)" ]; then echo "ok   the list closed on a tap"; else echo "FAIL the list stayed open ($got)"; fail=1; fi
  alive "with a list open" || true
fi

# A message box: Write under a name whose file cannot be written.
if [ $fail = 0 ]; then
  tap 671 745                       # File
  tap 895 397                       # the name box
  xdotool key ctrl+a type --delay 50 Plan
  shoot before-box.png
  tap 671 461                       # Write
  # Until the box is drawn (a loaded machine takes longer), at most 10 s.
  for i in $(seq 1 20); do
    sleep 0.5
    shoot box.png
    changed=$(compare -metric AE "$out/before-box.png" "$out/box.png" null: 2>&1 || true)
    [ "${changed%% *}" -gt 1000 ] 2>/dev/null && break
  done
  if [ "${changed%% *}" -gt 1000 ] 2>/dev/null; then echo "ok   a message box was shown ($changed pixels changed)"
  else echo "FAIL no message box was shown ($changed pixels changed)"; fail=1; fi
  alive "while its message box was shown" || true
  xdotool key Return
  for i in $(seq 1 20); do
    sleep 0.5
    shoot after-box.png
    got=$(pixel after-box.png 600 362)
    [ "$got" = "srgb(192,220,192)" ] && break
  done
  if [ "$got" = "srgb(192,220,192)" ]; then echo "ok   the box closed, the File panel is still open"
  else echo "FAIL after the box: $got at the File panel"; fail=1; fi
  alive "when its message box was closed" || true
fi

# Quit by the quit picture.
if kill -0 "$app" 2>/dev/null; then
  tap 1887 36
  # Up to a minute: under the sanitizers on a busy machine the exit (leak check
  # included) takes seconds; a quit that works ends it long before.
  for i in $(seq 1 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then echo "FAIL the quit picture did not end the program within 60 s"; kill "$app"; fail=1; fi
fi
wait "$app"; rc=$?
[ "$rc" = 0 ] || { echo "FAIL VAZ_EZ ended with exit code $rc"; fail=1; }
if grep -qi "fatal error\|protocol error" "$out/vaz_ez.err"; then
  echo "FAIL the Wayland connection failed:"; cat "$out/vaz_ez.err"; fail=1
fi
stop
exit $fail
INNER
)
xvfb_run "$out/x" "1920x1080x24" bash -c "$inner" inner "$out" "$@"
