#!/usr/bin/env bash
# Lists every function in the sources over the line limit (80) and every file
# over its limit (500), and exits 1 if there is any; 0 when the code is in shape.
#   bash tools/code-shape.sh [--function-lines N] [--file-lines N] [FOLDER...]
# FOLDER defaults to src/. A function is counted from the first line of its
# head (template and return type included) to its closing brace; lambdas and
# local classes count with the function that holds them, a lambda or a class's
# member function outside any function on its own. Comments, strings, raw
# strings, character literals and preprocessor lines are read as such, so a
# brace in them is no brace. Each line of the list:
#   FILE:LINE: NAME is N lines (limit 80)
#   FILE: N lines (limit 500)
#   FILE:LINE: the braces do not pair up here; the file is not measured right
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
function_lines=80
file_lines=500
folders=()
while [ $# -gt 0 ]; do
  case $1 in
    --function-lines) function_lines=$2; shift 2 ;;
    --file-lines) file_lines=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "code-shape.sh: unknown option $1" >&2; exit 2 ;;
    *) folders+=("$1"); shift ;;
  esac
done
[ ${#folders[@]} -gt 0 ] || folders=("$root/src")
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || { echo "code-shape.sh: $folder is not a folder" >&2; exit 2; }
done

mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "code-shape.sh: no C++ sources in ${folders[*]}" >&2; exit 2; }

report=$(awk -v limit="$function_lines" -v file_limit="$file_lines" -f "$root/tools/code-shape.awk" "${files[@]}")
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  exit 1
fi
echo "code-shape: no function over $function_lines lines and no file over $file_lines lines in ${#files[@]} files"
