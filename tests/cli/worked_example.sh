#!/usr/bin/env bash
# The README's worked example as it stands in README.md: its block is read from
# the README at each run, split at its "# N." step comments and run by bash,
# step by step, in a copy of examples/ with the built dov first on the PATH (a
# copy in a program folder of its own, so that its send log starts empty). A
# CSV of a week becomes seven schedule files, Monday is compared with last
# week's, sent to three stations of a simulated bus where one does not answer,
# and the station that failed is found with jq and sent again once it answers.
# Each step is a test of its own (tests/CMakeLists.txt), the later ones taking
# the files (and the shell variables) the earlier left in WORK:
#   worked_example.sh DOV WORK week|diff|send|retry   one step (week starts WORK afresh)
#   worked_example.sh DOV                             all steps, in a folder of their own
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md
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
step() { printf '== %s\n' "$*"; }
fail() { printf 'FAILED at step "%s": %s\n' "$current" "$*" >&2; exit 1; }
current=

# The block: the first sh block after the heading; a part: the lines of step N.
block() {
  awk '/^### Worked example/ { found = 1 } found && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { exit } inside { print }' "$readme"
}
part() { block | awk -v n="$1" '/^# [0-9]+\. / { k = $2 + 0 } k == n'; }
# Step N in bash in WORK, with the variables the steps before it set; its
# standard output in step-N.out, its exit status in code.
code=0
run_part() {
  local lines
  lines=$(part "$1")
  [ -n "$lines" ] || fail "README.md's worked example has no step '# $1.'"
  {
    echo "export PATH='$work/program':\"\$PATH\""
    echo '[ ! -f .variables ] || . ./.variables'
    echo "$lines"
    echo '__code=$?'
    # What later steps use: the variables the block sets (port, failed, ...).
    echo "declare -p $(block | sed -n 's/^\([a-z_]*\)=.*/\1/p' | sort -u | tr '\n' ' ') > .variables 2>/dev/null"
    echo 'exit $__code'
  } > "step-$1.sh"
  set +e
  timeout 100 bash "step-$1.sh" > "step-$1.out" 2> "step-$1.err"
  code=$?
  set -e
  [ "$code" -ne 124 ] || fail "step $1 did not end within 100 s: $(cat "step-$1.err")"
}
transfers() { "$dov" log "$work/program/SendLog.Dat" | grep -c '^transfer' || true; }

case $3 in
week)
rm -rf "$work" && mkdir -p "$work/program"
if [ "$(head -c 2 "$dov")" = '#!' ]; then
  # A cross build's dov is a script that hands the program to the emulator:
  # the copy is of the program, behind a script of the same kind.
  real=$(sed -n "s/^exec .*'\([^']*\)' \"\$@\"\$/\1/p" "$dov")
  [ -x "$real" ] || fail "no program in the emulator script $dov"
  cp "$real" "$work/program/dov.bin"
  sed "s|'$real'|'$work/program/dov.bin'|" "$dov" > "$work/program/dov" && chmod +x "$work/program/dov"
else
  cp "$dov" "$work/program/dov"
fi
cp -r "$here/../../examples/." "$work"
cd "$work"
current="seven .DOV files from week.csv"; step "$current"
run_part 1
[ "$code" -eq 0 ] || fail "exit $code: $(cat step-1.err)"
for day in Mon Tue Wed Thu Fri Sat Sun; do [ -f "$day.DOV" ] || fail "no $day.DOV: $(ls)"; done
"$dov" check Mon.DOV > /dev/null || fail "Mon.DOV does not pass dov check"
[ "$(wc -c < Mon.DOV)" -gt 1785 ] || fail "Mon.DOV holds no entries"
"$dov" show Sat.DOV --csv | grep -qx '3,CO,001,10,00,00,00' || fail "Saturday's CO is not at 10:00"
;;
diff)
cd "$work"
current="dov diff against yesterday"; step "$current"
run_part 2
[ "$(cat step-2.out)" = "3: 08:00:00.00 -> 08:15:00.00" ] || fail "not entry 3 alone: $(cat step-2.out step-2.err)"
;;
send)
cd "$work"
current="dov send --station LIST --json"; step "$current"
run_part 3
[ "$code" -eq 2 ] || fail "dov send exit $code, not 2 (Send Error): $(cat step-3.err)"
jq -e '.stations | length == 3' result.json > /dev/null || fail "not three stations: $(cat result.json)"
jq -e '.error.kind == "no reply"' result.json > /dev/null || fail "the error kind: $(cat result.json)"
jq -e '[.stations[] | select(.result == "sent") | .station] == ["0001", "0005"]' result.json > /dev/null ||
  fail "not 0001 and 0005 sent: $(cat result.json)"
jq -e '.stations[0].replies | length == 15' result.json > /dev/null || fail "0001's replies: $(cat result.json)"
[ "$(transfers)" -eq 3 ] || fail "the send log holds $(transfers) transfers, not one per station"
;;
retry)
cd "$work"
current="retry the stations that failed with jq"; step "$current"
run_part 4
[ "$code" -eq 0 ] || fail "the retry's last line exit $code: $(cat step-4.out step-4.err retry.json)"
[ "$(tail -n 1 step-4.out)" = true ] || fail "jq -e printed $(cat step-4.out)"
jq -e '[.stations[] | select(.result != "sent")] | length == 0' retry.json > /dev/null ||
  fail "the retry: $(cat retry.json)"
jq -e '[.stations[].station] == ["0002"]' retry.json > /dev/null || fail "not 0002 alone: $(cat retry.json)"
[ "$(transfers)" -eq 4 ] || fail "the retry did not log one transfer more: $(transfers)"
# The second bus ends by itself after 0002's block 14, and takes its link away.
port=$(sed -n 's/^declare -- port="\(.*\)"$/\1/p' .variables)
for _ in $(seq 50); do [ -e "$port" ] || break; sleep 0.1; done
[ ! -e "$port" ] || fail "the simulator did not end after 0002's block 14"
;;
*) echo "worked_example.sh: no step '$3' (week, diff, send, retry)" >&2; exit 2 ;;
esac
step "passed"
