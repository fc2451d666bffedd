# Sourced by the smoke tests that run the program from a folder of their own:
# smoke_start PROGRAM OUTPUT_DIR TOOL... checks the tools, empties OUTPUT_DIR
# and copies the program into it (its program directory during the test).
smoke_start() {
  local program=$1 out=$2 tool
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
  done
  rm -rf "$out"
  mkdir -p "$out"
  cp "$program" "$out/VAZ_EZ"
}

# Sets the array shielded to a command prefix that runs a program in a mount
# namespace of its own where every /dev/tty[S|USB|ACM]* is /dev/null: no real
# port is within its reach.
smoke_shield() {
  local shield
  shield=$(cat <<'SHIELD'
for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
  [ -e "$d" ] && { mount --bind /dev/null "$d" || exit 1; }
done
exec "$@"
SHIELD
)
  if unshare -m true 2>/dev/null; then shielded=(unshare -m --propagation private)
  elif unshare -rm true 2>/dev/null; then shielded=(unshare -rm --propagation private)
  else echo "$(basename "$0") needs a private mount namespace (unshare -m), to keep the serial ports out of reach" >&2; exit 1
  fi
  shielded+=(bash -c "$shield" shield)
}
