#!/usr/bin/env bash
# The README's worked example, step by step, as an integrator runs it: a CSV of
# a week becomes seven schedule files, Monday is compared with last week's, sent
# to three stations of a simulated bus where one does not answer, and the
# station that failed is found with jq and sent again once it answers.
# Each step is a test of its own (tests/CMakeLists.txt), the later ones taking
# the files the earlier left in WORK:
#   worked_example.sh DOV WORK week|diff|send|retry   one step (week starts WORK afresh)
#   worked_example.sh DOV                             all steps, in a folder of their own
set -euo pipefail
dov=$1
case $dov in */*) dov=$(cd "$(dirname "$dov")" && pwd)/$(basename "$dov") ;; esac  # the steps change folder
if [ $# -lt 3 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for s in week diff send retry; do bash "$0" "$dov" "$work" "$s"; done
  exit 0
fi
work=$2
case $work in ""|/) echo "worked_example.sh: '$work' is no folder for the example" >&2; exit 2 ;; esac
sim=
trap 'if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi' EXIT
transfers() { "$dov" log "$work/SendLog.Dat" | grep -c '^transfer' || true; }
step() { printf '== %s\n' "$*"; }
fail() { printf 'FAILED at step "%s": %s\n' "$current" "$*" >&2; exit 1; }
current=

case $3 in
week)
rm -rf "$work" && mkdir -p "$work" && cd "$work"
current="a CSV of a week"; step "$current"
{
  echo "day,no,type,hh,mm,ss,ms"
  for day in Mon Tue Wed Thu Fri Sat Sun; do
    echo "$day,1,PC,06,30,00,00"
    echo "$day,2,SPC,,,,"
    case $day in Sat|Sun) echo "$day,3,CO,10,00,00,00" ;; *) echo "$day,3,CO,08,15,00,00" ;; esac
    echo "$day,4,PC,17,45,30,50"
  done
} > week.csv

current="seven .DOV files"; step "$current"
for day in Mon Tue Wed Thu Fri Sat Sun; do
  awk -F, -v day="$day" 'NR == 1 || $1 == day' week.csv | cut -d, -f2- | "$dov" import - "$day.DOV" \
    || fail "dov import of $day"
done
[ "$(ls ./*.DOV | wc -l)" -eq 7 ] || fail "not seven files: $(ls)"
"$dov" check Mon.DOV > /dev/null || fail "Mon.DOV does not pass dov check"
[ "$(wc -c < Mon.DOV)" -gt 1785 ] || fail "Mon.DOV holds no entries"
"$dov" show Sat.DOV --csv | grep -qx '3,CO,001,10,00,00,00' || fail "Saturday's CO is not at 10:00"
;;
diff)
cd "$work"
current="dov diff against yesterday"; step "$current"
rm -rf yesterday
mkdir yesterday
printf 'no,type,hh,mm,ss,ms\n1,PC,06,30,00,00\n2,SPC,,,,\n3,CO,08,00,00,00\n4,PC,17,45,30,50\n' \
  | "$dov" import - yesterday/Mon.DOV > /dev/null
set +e
"$dov" diff yesterday/Mon.DOV Mon.DOV --json > diff.json
code=$?
set -e
[ "$code" -eq 1 ] || fail "dov diff exit $code, not 1 (different)"
[ "$(jq -r '[.differences[].no] | join(",")' diff.json)" = 3 ] || fail "not entry 3 alone: $(cat diff.json)"
[ "$(jq -r '.differences[0].b.time' diff.json)" = "08:15:00.00" ] || fail "the new time: $(cat diff.json)"
;;
send)
cd "$work"
current="dov send --station LIST --json"; step "$current"
rm -f SendLog.Dat result.json
"$dov" simulate --station 0001,0002,0005 --silent-after 0002:0 --link "$work/ttyV0" > sim1.txt &
sim=$!
for _ in $(seq 100); do [ -L "$work/ttyV0" ] && break; sleep 0.1; done
[ -L "$work/ttyV0" ] || fail "the simulator made no link"
set +e
"$dov" send Mon.DOV --port "$work/ttyV0" --station 0001,0002,0005 --log "$work/SendLog.Dat" --json --quiet \
  > result.json 2> send.err
code=$?
set -e
[ "$code" -eq 2 ] || fail "dov send exit $code, not 2 (Send Error): $(cat send.err)"
jq -e '.stations | length == 3' result.json > /dev/null || fail "not three stations: $(cat result.json)"
jq -e '.error.kind == "no reply"' result.json > /dev/null || fail "the error kind: $(cat result.json)"
jq -e '.stations[0].replies | length == 15' result.json > /dev/null || fail "0001's replies: $(cat result.json)"
[ "$(transfers)" -eq 3 ] || fail "the send log holds $(transfers) transfers, not one per station"
kill "$sim"; wait "$sim" 2>/dev/null || true; sim=
;;
retry)
cd "$work"
current="retry the stations that failed with jq"; step "$current"
logged=$(transfers)
failed=$(jq -r '[.stations[] | select(.result != "sent") | .station] | join(",")' result.json)
[ "$failed" = 0002 ] || fail "the failed stations are '$failed', not 0002"
# Station 0002 is back: a bus that answers it, under the same name.
"$dov" simulate --station 0002 --link "$work/ttyV0" > sim2.txt &
sim=$!
for _ in $(seq 100); do [ -L "$work/ttyV0" ] && break; sleep 0.1; done
"$dov" send Mon.DOV --port "$work/ttyV0" --station "$failed" --log "$work/SendLog.Dat" --json --quiet > retry.json \
  || fail "the retry failed: $(cat retry.json)"
jq -e '.error == null and ([.stations[] | select(.result != "sent")] | length == 0)' retry.json > /dev/null \
  || fail "the retry: $(cat retry.json)"
wait "$sim" || fail "the simulator did not end after block 14"
sim=
[ "$(transfers)" -eq $((logged + 1)) ] || fail "the retry did not log one transfer more"
;;
*) echo "worked_example.sh: no step '$3' (week, diff, send, retry)" >&2; exit 2 ;;
esac
step "passed"
