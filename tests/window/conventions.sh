#!/usr/bin/env bash
# VAZ_EZ --help, -h, --version and -V print and end with exit 0 before any
# window or display is needed; on POSIX, without XDG_RUNTIME_DIR (root from a
# console), a start prints no QStandardPaths warning.
# Usage: conventions.sh PATH/TO/VAZ_EZ [LAUNCHER...]   (LAUNCHER: wine-run.sh wine64)
set -u
program=$1
shift
fail=0
check() {  # name, expected start of standard output, arguments
  local name=$1 want=$2 out err rc
  shift 2
  out=$(mktemp) err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" -ne 0 ] || [ "$(head -c ${#want} "$out" | tr -d '\r')" != "$want" ]; then
    echo "FAIL $name: exit $rc, standard output:"; cat "$out"; echo "standard error:"; cat "$err"
    fail=1
  else
    echo "ok   $name: $(head -n 1 "$out" | tr -d '\r')"
  fi
  rm -f "$out" "$err"
}
for option in --help -h; do check "$option" "Usage: VAZ_EZ" "$@" "$program" "$option"; done
for option in --version -V; do check "$option" "VAZ_EZ (DOV II) 1.0.0.0" "$@" "$program" "$option"; done

case "$program" in
  *.exe) ;;
  *)
    # Qt warns at every start when the variable is unset, even with its
    # fallback folder in place; the window makes that folder and names it.
    err=$(mktemp)
    env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen timeout 3 "$@" "$program" >/dev/null 2>"$err"
    if grep -q QStandardPaths "$err"; then
      echo "FAIL a start without XDG_RUNTIME_DIR:"; cat "$err"; fail=1
    else
      echo "ok   a start without XDG_RUNTIME_DIR says nothing of QStandardPaths"
    fi
    rm -f "$err"
    ;;
esac
exit $fail
