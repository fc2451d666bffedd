#!/usr/bin/env bash
# Smoke test of the real program: starts VAZ_EZ under Xvfb on a 1920 x 1080
# screen, takes a screenshot of the whole screen and checks a few pixels
# against the layout's colours. Prints the screenshot's path.
# Usage: smoke_xvfb.sh PATH/TO/VAZ_EZ OUTPUT_DIR [LAUNCHER...]
# With a LAUNCHER ("bash tools/wine-run.sh wine64" for VAZ_EZ.exe), the program is
# started through it.
set -euo pipefail
. "$(dirname "$0")/xvfb_harness.sh"
program=$1
out=$2
shift 2
mkdir -p "$out"
shot="$out/vaz_ez-screen.png"
rm -f "$shot"
for tool in Xvfb xauth xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "smoke test needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done

# Inside the X server: start the program, wait until its window is drawn, shoot, quit.
inner=$(cat <<'INNER'
set -u
shot=$1
shift
"$@" &
pid=$!
# Up to a minute: a launcher may first make a wine prefix.
for i in $(seq 1 600); do
  sleep 0.1
  kill -0 "$pid" 2>/dev/null || { echo "VAZ_EZ ended before its window was shown" >&2; exit 1; }
  if [ "$i" -ge 15 ]; then
    import -window root "$shot" 2>/dev/null
    # Drawn once the setup panel's sky blue is on the screen.
    [ "$(convert "$shot" -format '%[pixel:p{600,85}]' info:)" = "srgb(166,202,240)" ] && break
  fi
done
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
INNER
)
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} \
  xvfb_run "$out/x" "1920x1080x24" bash -c "$inner" inner "$shot" "$@" "$program"
[ -s "$shot" ] || { echo "no screenshot was taken" >&2; exit 1; }
echo "screenshot: $shot"

# The setup panel is centred: Left (1920 - 729) div 2 = 595, Top 73 + 8 = 81.
fail=0
check() {  # name x y expected
  local got
  got=$(convert "$shot" -format "%[pixel:p{$2,$3}]" info:)
  if [ "$got" = "$4" ]; then
    echo "ok   $1 at $2,$3: $got"
  else
    echo "FAIL $1 at $2,$3: $got, expected $4"
    fail=1
  fi
}
check "window background, Fusion's grey" 1800 900 "srgb(239,239,239)"
check "title panel" 300 20 "srgb(153,180,209)"
check "setup panel, sky blue" 600 85 "srgb(166,202,240)"
check "type cell lets the sky blue show" $((595 + 104 + 5)) $((81 + 80 + 5)) "srgb(166,202,240)"
check "number cell 001, aqua" $((595 + 16 + 5)) $((81 + 80 + 5)) "srgb(0,255,255)"
check "number cell 010, aqua" $((595 + 16 + 5)) $((81 + 584 + 5)) "srgb(0,255,255)"
check "per-type number cell, yellow" $((595 + 248 + 5)) $((81 + 80 + 5)) "srgb(255,255,0)"
check "per-type number cell row 10, yellow" $((595 + 248 + 5)) $((81 + 584 + 40)) "srgb(255,255,0)"
exit $fail
