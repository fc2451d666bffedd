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
