# The X server a window test talks to, and the proof that it is that server.
# Sourced by the tests that run a program under Xvfb:
#   . "$(dirname "$0")/xvfb_harness.sh"
#   xvfb_start DIR WxHxD [XVFB_ARGS...]
#       Starts an Xvfb of its own: a display number the server picks itself
#       (-displayfd), an authorization cookie of its own (DIR/Xauthority, from
#       xauth), no reset when its last client leaves (a resetting server refuses
#       the next client for a moment). Returns once that server answers a client
#       holding the cookie with the screen asked for, refuses one without it,
#       and its process is alive. Exports DISPLAY and XAUTHORITY, sets xvfb_pid;
#       the server's output is DIR/xvfb.log. Anything else ends the test
#       (exit 1, with the server's log): it retries nothing.
#   xvfb_alive    fails, saying so, when the server has ended: after a program
#                 could not open the display, whose fault it was.
#   xvfb_stop     ends the server; safe to call again and from a trap.
#   xvfb_run DIR "WxHxD [XVFB_ARGS...]" COMMAND...
#       xvfb_start, the command, xvfb_stop: the command's exit status.
# Needs Xvfb, xauth and xdotool (tools/setup.sh installs them).

xvfb_pid=

xvfb_fail() {  # why
  echo "FAIL Xvfb: $1" >&2
  [ -z "${xvfb_dir:-}" ] || [ ! -s "$xvfb_dir/xvfb.log" ] || sed 's/^/  xvfb: /' "$xvfb_dir/xvfb.log" >&2
  xvfb_stop
  exit 1
}

xvfb_start() {  # DIR WxHxD [XVFB_ARGS...]
  xvfb_dir=$1
  local geometry=$2 fd cookie display i
  shift 2
  mkdir -p "$xvfb_dir"
  # A cookie for any display: the number is the server's choice, made after
  # it has read the file (xauth's numeric form, family "wild").
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  rm -f "$xvfb_dir/display"
  : >"$xvfb_dir/Xauthority"
  printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$cookie" |
    xauth -q -f "$xvfb_dir/Xauthority" nmerge - || xvfb_fail "xauth could not write $xvfb_dir/Xauthority"
  exec {fd}>"$xvfb_dir/display"
  Xvfb -displayfd "$fd" -auth "$xvfb_dir/Xauthority" -noreset -nolisten tcp \
    -screen 0 "$geometry" "$@" >"$xvfb_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec {fd}>&-
  # The server writes its number once it listens; until then it must be alive.
  for i in $(seq 1 600); do
    grep -q '^[0-9][0-9]*$' "$xvfb_dir/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || xvfb_fail "the server ended before it gave a display number"
    sleep 0.05
  done
  display=$(grep -m1 '^[0-9][0-9]*$' "$xvfb_dir/display") || xvfb_fail "no display number within 30 s"
  export DISPLAY=:$display XAUTHORITY=$xvfb_dir/Xauthority
  local want=${geometry%x*} got
  want=${want/x/ }
  got=$(xdotool getdisplaygeometry 2>"$xvfb_dir/xdotool.err") ||
    xvfb_fail "its display $DISPLAY does not answer with the cookie: $(cat "$xvfb_dir/xdotool.err")"
  [ "$got" = "$want" ] || xvfb_fail "$DISPLAY is a screen of $got, not the $want asked for: another server"
  # A server that lets a client in without the cookie is not the one started here.
  ! XAUTHORITY=/dev/null xdotool getdisplaygeometry >/dev/null 2>&1 ||
    xvfb_fail "$DISPLAY answers without the cookie: another server"
  kill -0 "$xvfb_pid" 2>/dev/null || xvfb_fail "the server on $DISPLAY has ended"
}

xvfb_alive() {
  [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null && return 0
  echo "Xvfb on ${DISPLAY:-?} had ended (its log: ${xvfb_dir:-?}/xvfb.log)" >&2
  return 1
}

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
  return 0
}

xvfb_run() {  # DIR "WxHxD [XVFB_ARGS...]" COMMAND...
  local dir=$1 rc=0
  local -a server
  read -r -a server <<<"$2"
  shift 2
  xvfb_start "$dir" "${server[@]}"
  "$@" || rc=$?
  xvfb_stop
  return $rc
}
