#!/usr/bin/env bash
# The layers of src/ and what each may include: platform <- core <- dov, window;
# dov and window never see each other, core and platform have no Qt.
# 1. The compiler, given a layer's own include folders, refuses the headers of
#    the layers it must not see and finds those it may (so a refusal is not a
#    broken command line).
# 2. No #include in a layer's files names what the compiler cannot catch: a
#    path out of the folder ("../window/x.h"), Qt, or a higher layer's header.
# 3. Every source file is in a layer's folder and named in its CMakeLists.txt.
# Usage: layers.sh SRC CXX LAYER=DIR|DIR... (platform, core, dov; window if built)
set -u
src=$1 cxx=$2
shift 2
fail=0
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT

# compile LAYER HEADER: the compiler's verdict on "#include HEADER" in LAYER.
declare -A flags
for arg in "$@"; do
  layer=${arg%%=*}
  IFS='|' read -r -a dirs <<<"${arg#*=}"
  flags[$layer]=""
  for d in "${dirs[@]}"; do [ -n "$d" ] && flags[$layer]+=" -I$d"; done
done
compile() {
  printf '#include %s\n' "$2" >"$probe_dir/probe.cpp"
  # shellcheck disable=SC2086 # one word per include folder
  "$cxx" -std=c++20 -fsyntax-only ${flags[$1]} "$probe_dir/probe.cpp" >"$probe_dir/out" 2>&1
}
refuses() {  # layer, header
  local layer=$1 header=$2 name=${2//[\"<>]/}
  [ -n "${flags[$layer]+x}" ] || return 0
  if compile "$layer" "$header"; then
    echo "FAIL $layer sees $header"; fail=1
  elif ! grep -qE "probe\.cpp:1:[0-9]+: fatal error: '?${name//./\\.}'?(: No such file| file not found)" "$probe_dir/out"; then
    # only the probe's own line counts: a header found that fails on its own
    # includes (Qt's) is a header the layer sees
    echo "FAIL $layer: $header refused for another reason:"; cat "$probe_dir/out"; fail=1
  else
    echo "ok   $layer does not see $header"
  fi
}
finds() {  # layer, header
  local layer=$1 header=$2
  [ -n "${flags[$layer]+x}" ] || return 0
  if compile "$layer" "$header"; then
    echo "ok   $layer sees $header"
  else
    echo "FAIL $layer does not compile #include $header:"; cat "$probe_dir/out"; fail=1
  fi
}

finds   platform '"platform/errors.h"'
refuses platform '"unit_File.h"'
refuses platform '"dov/dov.h"'
refuses platform '"unit_VAZEZ.h"'
finds   core '"platform/serial.h"'
finds   core '"unit_Transfer.h"'
refuses core '"dov/dov.h"'
refuses core '"unit_VAZEZ.h"'
refuses core '<QString>'
refuses core '<QtCore/QString>'
finds   dov '"dov/dov_json.h"'
finds   dov '"unit_Transfer.h"'
refuses dov '"unit_VAZEZ.h"'
refuses dov '<QString>'
finds   window '"unit_Transfer.h"'
refuses window '"dov/dov.h"'

# what a layer's files include: every #include line, "file: header"
includes() {  # folder
  find "$src/$1" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include' |
    sed -E 's/^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*(.*)$/\1: \2/'
}
forbid() {  # folder, what (for the message), extended regular expression of a header
  local hits
  hits=$(includes "$1" | grep -E ": [\"<]($3)")
  if [ -n "$hits" ]; then
    echo "FAIL $1 includes $2:"; echo "$hits"; fail=1
  else
    echo "ok   no file of $1 includes $2"
  fi
}
for folder in platform core dov window; do
  forbid "$folder" "a path out of its folder" '(\.\./|[^">]*/\.\./)'
done
for folder in platform core dov; do
  forbid "$folder" "Qt" 'Q[A-Za-z]*[">]|Qt[A-Za-z]*/|ui_'
  forbid "$folder" "a window header" 'unit_VAZEZ|window/'
done
for folder in platform core window; do
  forbid "$folder" "a command-line header" 'dov/|dov_json'
done
forbid platform "a core header" 'unit_|core/'

# Every source is in a layer's folder and named in its CMakeLists.txt: a file
# left out would not be built at all (each folder lists its sources by name).
unlisted=""
while IFS= read -r -d '' source; do
  relative=${source#"$src"/}
  folder=${relative%%/*}
  case $folder in
    platform|core|dov|window) ;;
    *) unlisted+="$relative (in no layer's folder: platform, core, dov, window)"$'\n'; continue ;;
  esac
  base=${relative#*/}
  grep -qE "(^|[[:space:]/])${base//./\\.}([[:space:])]|\$)" "$src/$folder/CMakeLists.txt" ||
    unlisted+="$relative (not named in src/$folder/CMakeLists.txt)"$'\n'
done < <(find "$src" -type f -name '*.cpp' -print0 | sort -z)
if [ -n "$unlisted" ]; then
  echo "FAIL sources that no layer builds:"; printf '%s' "$unlisted"; fail=1
else
  echo "ok   every source is named in its layer's CMakeLists.txt"
fi
exit $fail
