#!/usr/bin/env bash
# dov log on large send logs: the wall time per MB of the text report beside
# `wc -l` on the same file, of --json beside the text, and the peak memory of
# each (50 MB), which stays flat in the log's size when the report is written
# as the log is read. The logs are made here: whole addressed transfers of
# tests/data/mixed.DOV, two senders interleaved line by line in the same
# second (each line with its timestamp again), as a shared log holds them.
#   bash bench/log_read.sh [BUILD] [SIZES_MB]   (default build/native, "1 10 50")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
sizes=${2:-1 10 50}
dov=$build/dov
command -v /usr/bin/time > /dev/null || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-bench-log.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Two senders' transfers, line by line: 0001 and 0002 in the same second.
"$dov" frames "$root/tests/data/mixed.DOV" --station 0001 > "$work/a.txt"
"$dov" frames "$root/tests/data/mixed.DOV" --station 0002 > "$work/b.txt"
paste -d '\n' "$work/a.txt" "$work/b.txt" | awk '{ printf "20261221 101500\r\n%s\r\n", $0 }' > "$work/piece"

make_log() {  # MB FILE
    local target=$(( $1 * 1024 * 1024 ))
    : > "$2"
    cp "$work/piece" "$work/chunk"
    while [ "$(stat -c %s "$work/chunk")" -lt 1048576 ]; do cat "$work/chunk" "$work/chunk" > "$work/chunk2"; mv "$work/chunk2" "$work/chunk"; done
    while [ "$(stat -c %s "$2")" -lt "$target" ]; do cat "$work/chunk" >> "$2"; done
}

# Best of three: wall seconds and peak resident kB.
measure() {  # command...
    local best= rss= i start wall kb
    for i in 1 2 3; do
        start=$(date +%s%N)
        /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null 2> /dev/null || true
        wall=$(( $(date +%s%N) - start ))
        kb=$(tail -n 1 "$work/time")
        if [ -z "$best" ] || [ "$wall" -lt "$best" ]; then best=$wall; fi
        rss=$kb
    done
    awk -v ns="$best" -v kb="$rss" 'BEGIN { printf "%.4f %d\n", ns / 1e9, kb }'
}

printf "%-6s %10s %10s %10s %8s %8s %12s %12s\n" "MB" "wc -l s" "text s" "json s" "text/wc" "json/txt" "text peak kB" "json peak kB"
for mb in $sizes; do
    log=$work/SendLog-$mb.Dat
    make_log "$mb" "$log"
    read -r wc _ < <(measure wc -l "$log")
    read -r text textRss < <(measure "$dov" log "$log")
    read -r json jsonRss < <(measure "$dov" log "$log" --json)
    awk -v mb="$mb" -v wc="$wc" -v t="$text" -v j="$json" -v tr="$textRss" -v jr="$jsonRss" 'BEGIN {
        printf "%-6s %10.4f %10.4f %10.4f %8.1f %8.2f %12d %12d\n", mb, wc, t, j, (wc > 0 ? t / wc : 0), (t > 0 ? j / t : 0), tr, jr }'
    rm -f "$log"
done
