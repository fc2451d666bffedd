#!/usr/bin/env bash
# Without any graphical session VAZ_EZ says so in one line and exits 1: no
# abort, no core dump, no advice to reinstall. Also with a display named that
# no server answers.
# Usage: no_display_posix.sh PATH/TO/VAZ_EZ
set -u
program=$1
fail=0
run() {  # name, then the environment changes for env
  local name=$1 err rc
  shift
  err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" 2>"$err" >/dev/null
  rc=$?
  local lines
  lines=$(wc -l <"$err")
  if [ "$rc" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "needs a graphical session" "$err"; then
    echo "FAIL $name: exit $rc, $lines line(s) on standard error:"
    cat "$err"
    fail=1
  else
    echo "ok   $name: $(cat "$err")"
  fi
  rm -f "$err"
}
run "no display at all"
run "a display no server answers" DISPLAY=:97
run "a Wayland socket that is not there" WAYLAND_DISPLAY=dov-no-such-socket QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=/tmp
exit $fail
