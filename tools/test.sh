#!/usr/bin/env bash
# Builds everything and runs every test, each part a preset of CMakePresets.json
# (configure, build, ctest): the native build with its release archive's
# checks, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets on their seeds, the Windows build under wine and the arm64
# build under qemu-user, each with its package check and its dov compared with
# the native one; and the x86_64 archive on a bare Debian 12 (as root).
# On a new machine it first installs what is missing (tools/setup.sh).
# Only what CMake cannot do is shell: apt, the cached Qt build, wine's mount
# namespace and prefix (tools/wine-tests.sh), the debootstrap chroot.
# Parts that do not wait for each other run side by side, as many as the cores
# allow; each writes build/logs/PART.log, and a table of each part's time ends
# the run. DOV_JOBS=N uses N cores (default: all), DOV_STAGES=N runs at most N
# parts at once; DOV_WINDOWS=0, DOV_ARM64=0, DOV_SANITIZE=0, DOV_FUZZ=0,
# DOV_PACKAGE_CHROOT=0 leave a part out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cores=${DOV_JOBS:-$(nproc)}

# The arm64 part changes the machine the first time: it adds the arm64
# architecture to dpkg and installs arm64 packages, and apt may upgrade
# installed amd64 packages so that their arm64 twins match. On CI it just runs;
# on a person's machine this says so first, and asks when it can.
if [ -z "${DOV_ARM64:-}" ] && [ "${CI:-}" != true ]; then
  arm64_missing=$(DOV_WINDOWS=0 bash "$root/tools/setup.sh" --missing | grep -E ':arm64$|^crossbuild|^qemu' || true)
  if [ -n "$arm64_missing" ]; then
    cat <<EOF
The test command also builds DOV II for 64-bit ARM (Raspberry Pi OS 64-bit) and
runs its tests under qemu-user. For that it will now change this machine:
  dpkg --add-architecture arm64 (if not yet there), then apt-get install of
$(echo "$arm64_missing" | grep -v '^architecture:' | sed 's/^/    /')
  and apt may upgrade installed amd64 packages to the versions their arm64
  twins need. To leave the arm64 part out: DOV_ARM64=0 bash tools/test.sh
EOF
    if [ -t 0 ]; then
      read -r -p "Go on with the arm64 part? [Y/n] " answer
      case "$answer" in [nN]*) DOV_ARM64=0; echo "Leaving the arm64 part out." ;; esac
    fi
  fi
fi
export DOV_ARM64=${DOV_ARM64:-1}

# Side by side: four parts on 8 cores or more, else two. Each part builds with
# its share of the cores and one job more, so that no core idles while a part
# links or runs alone at the end; its tests run two per core of its share, not
# more: the window's tests tap and wait as an operator does, and a machine that
# is too busy answers later than they wait (measured times: README).
parallel=${DOV_STAGES:-$((cores >= 8 ? 4 : 2))}
share=$((cores / parallel > 0 ? cores / parallel : 1))
stage_jobs=$((share + 1))
test_jobs=$((share * 2))
# The test command is what CI runs: a warning in the project's or the tests'
# sources fails the build here (CMakePresets.json hands it to every preset).
export DOV_WERROR=${DOV_WERROR:-ON}
logs=$root/build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.cpu

# ---------------------------------------------------------------- the parts
stage_native() {
  cmake --preset native
  cmake --build --preset native -j "$stage_jobs"
}
# The suite, the release archive (made by a test) and its package check.
stage_native_tests() { ctest --preset native -j "$test_jobs"; }
stage_chroot() {
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
  bash tools/package-chroot.sh "build/native/DOV-II-$version-linux-x86_64.tar.gz"
}
# A workflow preset: configure, build and test in one command.
workflow() { CMAKE_BUILD_PARALLEL_LEVEL=$stage_jobs CTEST_PARALLEL_LEVEL=$test_jobs cmake --workflow --preset "$1"; }
stage_sanitize() { workflow sanitize; }
stage_fuzz() { workflow fuzz; }
# The static Qt takes every core while it builds (once; then it is cached).
stage_qt() { DOV_QT_JOBS=${DOV_QT_JOBS:-$cores} bash tools/qt-mingw.sh > "$logs/qt.prefix"; }
stage_windows() { DOV_QT_PREFIX=$(tail -n 1 "$logs/qt.prefix") DOV_JOBS=$stage_jobs bash tools/wine-tests.sh; }
stage_arm64() { DOV_JOBS=$stage_jobs bash tools/arm64-tests.sh; }

# ---------------------------------------------------------------- which, and after what
declare -A needs=() state=() note=() began=() took=() stage_of=()
stages=()
part() {  # NAME [NEEDS...]
  stages+=("$1")
  state[$1]=waiting
  note[$1]=""
  needs[$1]="${*:2}"
}
# A free slot goes to the first ready part in this order: the longest chains
# first (native, which three parts wait for, and the cold Qt before the Windows
# part), then the longest single parts, the short ones last to fill the end.
part native
[ "${DOV_WINDOWS:-1}" = 1 ] && part qt
[ "${DOV_SANITIZE:-1}" = 1 ] && part sanitize
[ "$DOV_ARM64" = 1 ] && part arm64 native
[ "${DOV_WINDOWS:-1}" = 1 ] && part windows qt native
part native-tests native
[ "${DOV_FUZZ:-1}" = 1 ] && part fuzz
chroot_note=""
if [ "${DOV_PACKAGE_CHROOT:-1}" = 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    part chroot native-tests
  else
    chroot_note="not run: the archive on a bare Debian 12 (tools/package-chroot.sh makes a chroot, which needs root)"
  fi
fi

run_began=$SECONDS
printf '\n==== setup (tools/setup.sh)\n'
bash "$root/tools/setup.sh"
setup_took=$((SECONDS - run_began))

start() {
  local s=$1
  began[$s]=$SECONDS
  state[$s]=running
  (
    trap 'times > "$logs/$s.cpu"' EXIT
    "stage_${s//-/_}"
    # The log's last line says how it ended, not a test's expected error text.
    echo "==== $s passed"
  ) > "$logs/$s.log" 2>&1 &
  stage_of[$!]=$s
  running=$((running + 1))
  printf '==== %s started (build/logs/%s.log)\n' "$s" "$s"
}
finish() {
  local s=$1 rc=$2
  took[$s]=$((SECONDS - began[$s]))
  running=$((running - 1))
  if [ "$rc" = 0 ]; then
    state[$s]=passed
    printf '==== %s passed in %d s; the end of build/logs/%s.log:\n' "$s" "${took[$s]}" "$s"
    grep -v '^$' "$logs/$s.log" | tail -n 3 | sed 's/^/     /'
  else
    state[$s]=failed
    note[$s]="exit $rc"
    printf '\n==== %s FAILED (exit %d) after %d s; its log, build/logs/%s.log:\n' "$s" "$rc" "${took[$s]}" "$s"
    cat "$logs/$s.log"
    printf '==== end of the log of %s\n' "$s"
  fi
}

running=0
while :; do
  for s in "${stages[@]}"; do
    [ "${state[$s]}" = waiting ] || continue
    ready=1
    for n in ${needs[$s]}; do
      case ${state[$n]} in
        passed) ;;
        failed | skipped) state[$s]=skipped; note[$s]="$n did not pass"; ready=0; break ;;
        *) ready=0 ;;
      esac
    done
    if [ $ready = 1 ] && [ $running -lt "$parallel" ]; then start "$s"; fi
  done
  [ $running -gt 0 ] || break
  rc=0
  wait -n -p finished || rc=$?
  finish "${stage_of[$finished]}" "$rc"
done

# ---------------------------------------------------------------- the table
cpu_seconds() {  # the children's user + system time that `times` wrote
  [ -f "$logs/$1.cpu" ] || { echo 0; return; }
  sed -n 2p "$logs/$1.cpu" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t }'
}
wall=$((SECONDS - run_began))
cpu_total=0
failed=0
printf '\n%-14s %9s %9s %8s  %s\n' part start_s wall_s cpu_s result
printf '%-14s %9d %9d %8s  %s\n' setup 0 "$setup_took" - passed
for s in "${stages[@]}"; do
  if [ "${state[$s]}" = passed ] || [ "${state[$s]}" = failed ]; then
    cpu=$(cpu_seconds "$s")
    cpu_total=$((cpu_total + cpu))
    printf '%-14s %9d %9d %8d  %s\n' "$s" $((began[$s] - run_began)) "${took[$s]}" "$cpu" "${state[$s]} ${note[$s]}"
  else
    printf '%-14s %9s %9s %8s  %s\n' "$s" - - - "not run: ${note[$s]}"
  fi
  [ "${state[$s]}" = passed ] || failed=1
done
printf '%-14s %9s %9d %8d  %s\n' "whole run" - "$wall" "$cpu_total" "on $cores cores, $parallel parts side by side, $stage_jobs jobs each"
[ -z "$chroot_note" ] || echo "$chroot_note"
# Every CTest run of every part in one count ("... 3 tests failed out of 629").
tests_total=$(cat "$logs"/*.log 2>/dev/null |
  awk '/tests passed, [0-9]+ tests? failed out of [0-9]+/ { f += $4; t += $NF } END { printf "%d %d", t - f, f }')
printf '
tests: %s passed, %s failed
' "${tests_total% *}" "${tests_total#* }"
if [ $failed = 1 ]; then
  printf '\n==== SOME PARTS FAILED (their logs are above and in build/logs)\n'
  exit 1
fi
printf '\n==== all tests passed\n'
