#!/usr/bin/env bash
# The window's start-up (bench_window's BM_StartupToFirstShownWindow) on a small
# screen beside the full HD one: each screen under an Xvfb of its own (xcb),
# in turns for ROUNDS rounds so that a busy machine slows all alike; prints
# each round's medians and, per screen, the median over the rounds of the
# window's time and of its ratio to a bare Qt window started the same way.
# Usage: bench/window_screens.sh PATH/TO/bench_window [ROUNDS] [SCREEN...]
#   SCREEN: WIDTHxHEIGHT (default: 1920x1080 800x480 1024x600 720x1280)
set -euo pipefail
bench=$1
rounds=${2:-5}
shift $(( $# >= 2 ? 2 : 1 ))
screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=(1920x1080 800x480 1024x600 720x1280)
command -v Xvfb >/dev/null || { echo "needs Xvfb (tools/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

declare -A display
for screen in "${screens[@]}"; do
  exec {fd}>"$work/$screen"
  Xvfb -displayfd "$fd" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec {fd}>&-
  for i in $(seq 1 100); do grep -q '[0-9]' "$work/$screen" && break; sleep 0.1; done
  display[$screen]=:$(tr -dc 0-9 <"$work/$screen")
done

for round in $(seq 1 "$rounds"); do
  for screen in "${screens[@]}"; do
    line=$(DISPLAY=${display[$screen]} QT_QPA_PLATFORM=xcb "$bench" --benchmark_filter=Startup 2>/dev/null |
      grep -o 'window [0-9.]* ms, bare Qt window [0-9.]* ms, ratio [0-9.]*' || true)
    [ -n "$line" ] || { echo "bench_window reported nothing on $screen" >&2; exit 1; }
    echo "round $round $screen: $line"
    echo "$screen $line" >>"$work/results"
  done
done
echo
for screen in "${screens[@]}"; do
  awk -v s="$screen" '$1 == s { w[n] = $3; r[n] = $11; n++ }
    function median(a, n,   i, j, t) { for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                       return n % 2 ? a[int(n / 2)] : (a[n / 2 - 1] + a[n / 2]) / 2 }
    END { printf "%-10s window %.1f ms, ratio to a bare Qt window %.2f (median of %d rounds)\n", s, median(w, n), median(r, n), n }' \
    "$work/results"
done
