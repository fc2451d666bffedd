#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + ASan + UBSan) and runs each for
# a bounded time, all targets at once.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]   run each target SECONDS (default 60)
#   tools/fuzz.sh --replay [TARGET...]    only run the committed seeds once
#
# FUZZ_WORKERS=N runs N processes per target on one shared corpus (default 1);
# a target's fuzzing time is then N x SECONDS. The working corpus, crash
# artifacts and logs go under $DOV_BUILD_ROOT/fuzz (default build/fuzz); new
# inputs worth keeping can be copied from there into tests/fuzz/corpus/TARGET.
# Exit status: 0 when no target found a crash, a hang or a leak, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${DOV_BUILD_ROOT:-$root/build}/fuzz
workers=${FUZZ_WORKERS:-1}

replay=0
seconds=60
if [ "${1:-}" = --replay ]; then
  replay=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
done

cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDOV_FUZZ=ON -DDOV_TESTS=OFF -DDOV_WINDOW=OFF -DDOV_BENCH=OFF >/dev/null
cmake --build "$out/build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# What each target needs beyond the defaults: room for long lines, time for
# inputs that stand for a megabyte, and less effort on those slow inputs.
options() {
  case $1 in
    fuzz_read_event|fuzz_frame_encoding)
      echo "-max_len=65536 -timeout=60 -entropic_scale_per_exec_time=1" ;;
    *) echo "-max_len=16384 -timeout=20" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
pid_target=()
for t in "${targets[@]}"; do
  exe="$out/build/tests/fuzz/$t"
  [ -x "$exe" ] || { echo "fuzz.sh: no fuzz target $t" >&2; exit 1; }
  seeds="$root/tests/fuzz/corpus/$t"
  [ -d "$seeds" ] || { echo "fuzz.sh: the seed corpus $seeds is missing" >&2; exit 1; }
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t" "$out/logs"
  rm -f "$out/logs/$t".*.log "$out/logs/$t".*.rc
  # Artifacts of an earlier run would be taken for this run's.
  rm -f "$out/artifacts/$t"/crash-* "$out/artifacts/$t"/leak-* "$out/artifacts/$t"/timeout-* "$out/artifacts/$t"/oom-* \
    "$out/artifacts/$t"/slow-unit-*
  # shellcheck disable=SC2046
  if [ $replay = 1 ]; then
    "$exe" $(options "$t") -runs=0 -artifact_prefix="$out/artifacts/$t/" "$seeds" \
      >"$out/logs/$t.0.log" 2>&1 &
    pids+=($!)
    pid_target+=("$t.0")
  else
    for ((w = 0; w < workers; w++)); do
      "$exe" $(options "$t") -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$t/" "$out/corpus/$t" "$seeds" \
        >"$out/logs/$t.$w.log" 2>&1 &
      pids+=($!)
      pid_target+=("$t.$w")
    done
  fi
done

failed=0
faults=()
# Each worker's exit status is kept: a worker that a target fault stopped
# fails the run even when its log holds none of the messages looked for.
for i in "${!pids[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  echo "$rc" >"$out/logs/${pid_target[$i]}.rc"
done

printf '\n%-22s %10s %12s %9s %s\n' target seconds "$([ $replay = 1 ] && echo seeds || echo executions)" exec/s result
for t in "${targets[@]}"; do
  runs=0 secs=0 bad=0
  for log in "$out/logs/$t".*.log; do
    r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    s=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    runs=$((runs + ${r:-0}))
    secs=$((secs + ${s:-0}))
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: |runtime error:|fuzz check failed' "$log" && bad=1
    [ "$(cat "${log%.log}.rc")" = 0 ] || bad=1
  done
  # (A slow-unit input is no fault: slower than 10 s, within the target's -timeout.)
  for kind in crash leak timeout oom; do
    compgen -G "$out/artifacts/$t/$kind-*" >/dev/null && bad=1
  done
  # A fuzzing run that did not reach its time (no "Done ... in S seconds") stopped on something.
  [ $replay = 0 ] && [ "$secs" -lt $((seconds * workers * 9 / 10)) ] && bad=1
  [ $replay = 1 ] && runs=$(sed -n 's/.*INITED.*corp: \([0-9]*\)\/.*/\1/p' "$out/logs/$t.0.log" | tail -1)
  result=ok
  [ $bad = 1 ] && result="FAULT: see $out/logs/$t.*.log and $out/artifacts/$t/"
  printf '%-22s %10s %12s %9s %s\n' "$t" "$secs" "${runs:-0}" "$(( secs > 0 ? ${runs:-0} / secs : 0 ))" "$result"
  if [ $bad = 1 ]; then
    failed=1
    faults+=("$t")
  fi
done
# Loudly: what each faulty target said, and where its input is, on standard error.
for t in "${faults[@]}"; do
  {
    echo
    echo "fuzz.sh: FAULT in $t:"
    grep -hE -m 5 'fuzz check failed|ERROR: |SUMMARY: |runtime error:|Test unit written to' "$out/logs/$t".*.log || true
    for rc in "$out/logs/$t".*.rc; do [ "$(cat "$rc")" = 0 ] || echo "  $(basename "$rc" .rc) exited with status $(cat "$rc")"; done
    ls "$out/artifacts/$t"/ 2>/dev/null | sed 's/^/  artifact: /'
  } >&2
done
[ $failed = 1 ] && echo "fuzz.sh: FAILED: ${faults[*]}" >&2
exit $failed
