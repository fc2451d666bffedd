# Sourced by the tests that run the program on X servers of their own, one
# after the other: the server, the program started and drawn, the panels found
# by their exact colours in screenshots, and the verdict lines.
# The caller sets case (named in every verdict) and fail (1 after a FAIL).

. "$(dirname "${BASH_SOURCE[0]}")/xvfb_harness.sh"

xvfb= app= weston=
# Ends the program, weston and the X server of the case, as far as they run.
screen_stop() {
  local pid
  for pid in "$app" "$weston"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  xvfb_stop
  app= xvfb= weston=
  return 0
}

# An X server of WIDTHxHEIGHT of the case's own (xvfb_harness.sh: a display
# number it picks itself, its own cookie, proven to be the one answering).
screen_start() {  # dir size
  xvfb_start "$1/x" "$2x24"
  xvfb=$xvfb_pid
}

# weston's kiosk shell on the case's X server, filling it (its x11 backend), for
# a program started with WAYLAND_DISPLAY=dov-screen on Qt's wayland platform.
screen_weston() {  # dir size
  local i
  export XDG_RUNTIME_DIR=$1/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  weston --backend=x11-backend.so --shell=kiosk-shell.so --socket=dov-screen --idle-time=0 \
    --width="${2%x*}" --height="${2#*x}" >"$1/weston.log" 2>&1 &
  weston=$!
  for i in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/dov-screen" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/dov-screen" ] || { echo "FAIL $case: weston did not start"; cat "$1/weston.log"; exit 1; }
}

# The bounding box "W H X Y" of a colour in a screenshot; "0 0 0 0" when it is not there.
box() {  # shot colour
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:maxima.r>0.5] %@' info: 2>/dev/null |
    awk '{ if ($1 == 0) { print "0 0 0 0"; exit } split($2, a, /[x+]/); print a[1], a[2], a[3], a[4] }'
}
shoot() { import -display "$DISPLAY" -window root "$1" 2>/dev/null; }

# Waits until the setup panel (sky blue) stands still on the screen, up to a
# minute (wine first makes a prefix); sets drawn to its box "W H X Y". False
# when the program ended first.
screen_drawn() {  # dir
  local i last=
  drawn=
  for i in $(seq 1 300); do
    kill -0 "$app" 2>/dev/null || { echo "FAIL $case: VAZ_EZ ended"; cat "$1/vaz_ez.err"; xvfb_alive; fail=1; return 1; }
    shoot "$1/start.png"
    drawn=$(box "$1/start.png" "srgb(166,202,240)")
    [ "$drawn" != "0 0 0 0" ] && [ "$drawn" = "$last" ] && break
    last=$drawn
    sleep 0.2
  done
  sleep 0.5
}

# The screen point of a design point (x, y) of the setup panel, from its drawn
# box "W H X Y" (the sky blue inside its one-pixel border, 727 design pixels wide).
design_at() {  # panel-box x y
  local w h ox oy
  read -r w h ox oy <<<"$1"
  awk -v x="$2" -v y="$3" -v k="$(awk -v w="$w" 'BEGIN { print w / 727 }')" -v ox="$ox" -v oy="$oy" \
    'BEGIN { printf "%d %d\n", ox + (x - 1) * k + 0.5, oy + (y - 1) * k + 0.5 }'
}

check() {  # what, ok?, detail
  if [ "$2" = ok ]; then echo "ok   $case: $1 ($3)"; else echo "FAIL $case: $1 ($3)"; fail=1; fi
}
