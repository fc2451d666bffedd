#!/usr/bin/env bash
# dov site: the wall time of LINES lines of 4 stations each, all at once,
# against the wall time of one such line, each line a bus simulated by
# dov simulate on a pseudo-terminal (stations 0001-0004, all answering). Also
# the processor time per line (dov site and its senders together, divided by
# the lines) and the peak memory (resident set) of the largest process among
# them (a sender or dov site itself). One line of 4 stations takes about 36 s
# (15 x 600 ms per station), so the whole run takes about 75 s.
#   bash bench/site_send.sh [BUILD] [LINES]      (default build/native, 64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
lines=${2:-64}
dov=$build/dov
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-bench-site.XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cp "$root/tests/data/clean.DOV" "$work/Plan.DOV"

# A site of N lines, each its own simulated bus; prints "wall_s cpu_s peak_kb exit".
site() {
    local n=$1 k
    local entries=()
    for k in $(seq "$n"); do
        "$dov" simulate --station 0001-0004 > "$work/sim$k.out" 2>/dev/null &
        pids+=($!)
    done
    for k in $(seq "$n"); do
        for _ in $(seq 100); do [ -s "$work/sim$k.out" ] && break; sleep 0.05; done
        entries+=("{\"name\": \"l$k\", \"port\": \"$(head -1 "$work/sim$k.out")\", \"schedule\": \"Plan.DOV\",
                    \"stations\": \"0001-0004\", \"log\": \"l$k.Dat\"}")
    done
    (IFS=,; echo "{\"lines\": [${entries[*]}]}") > "$work/site.json"
    local code=0
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$dov" site "$work/site.json" --quiet > "$work/site.out" 2>&1 || code=$?
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
    rm -f "$work"/l*.Dat
    read -r wall user sys peak < "$work/time"
    echo "$wall $(echo "$user + $sys" | bc) $peak $code"
}

read -r wall1 cpu1 peak1 code1 < <(site 1)
read -r walln cpun peakn coden < <(site "$lines")
printf '%-12s %10s %14s %14s %6s\n' site "wall s" "cpu s / line" "peak KiB" exit
printf '%-12s %10s %14.3f %14s %6s\n' "1 line" "$wall1" "$cpu1" "$peak1" "$code1"
printf '%-12s %10s %14.3f %14s %6s\n' "$lines lines" "$walln" "$(echo "$cpun / $lines" | bc -l)" "$peakn" "$coden"
printf 'wall time of %s lines / 1 line: %.3f (at most 1.1 wanted)\n' "$lines" "$(echo "$walln / $wall1" | bc -l)"
