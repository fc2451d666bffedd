#!/usr/bin/env bash
# dov.exe writing to a console and to a pipe, as a Windows user with a
# western, a Russian and a Japanese system sees it: code pages 1252, 1251 and
# 932, each in a fresh wine prefix (tools/wine-run.sh), whose console is the
# pseudo-terminal script(1) makes and records. On the console a file name
# outside ASCII and the system's own error text read as they are (not
# "GrÃ¼n.DOV"); through a pipe the same line arrives as UTF-8 bytes.
#   console.sh DOV.EXE WINE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dov=$(realpath "$1")
wine=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-console.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL $*"; fail=1; }
[ -d /usr/share/i18n/locales ] || { echo "no locale sources: install the Debian package locales (tools/setup.sh)" >&2; exit 1; }

# locale, ANSI code page, OEM code page (the console's), a schedule's name,
# and the start of the system's text for a missing file in that language.
cases=(
  "en_US 1252 437 Grün File not found"
  "ru_RU 1251 866 Ёлка Файл не найден"
  "ja_JP 932 932 東京 ファイルが見つかりません"
)
for c in "${cases[@]}"; do
  read -r locale acp oem name says <<< "$c"
  dir=$work/$locale
  mkdir -p "$dir/locale"
  # The locale wine takes the code pages from, made here: nothing of the system changes.
  localedef -i "$locale" -f UTF-8 "$dir/locale/$locale.UTF-8" 2>/dev/null || true
  cp "$root/examples/Plan.DOV" "$dir/$name.DOV"
  cat > "$dir/session.sh" <<EOF
cd '$dir'
'$wine' cmd /c chcp
'$wine' '$dov' check '$name.DOV'
'$wine' '$dov' show 'no-$name.DOV'
'$wine' '$dov' check '$name.DOV' | cat > pipe.txt
EOF
  LOCPATH=$dir/locale LC_ALL=$locale.UTF-8 bash "$root/tools/wine-run.sh" \
      script -qec "bash '$dir/session.sh'" "$dir/console.raw" > "$dir/run.out" 2>&1 ||
      { cat "$dir/run.out"; bad "$locale: the session under wine failed"; continue; }
  # What the console showed, without the terminal's control sequences and CRs.
  sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$dir/console.raw" > "$dir/console.txt"
  # chcp says it in the system's language: "Active code page: 437".
  [ "$(sed -n 2p "$dir/console.txt" | sed 's/.*: *//')" = "$oem" ] ||
      bad "$locale: the console's code page is not $oem (ANSI $acp): $(sed -n 2p "$dir/console.txt")"
  grep -qxF "$name.DOV: no faults" "$dir/console.txt" &&
      echo "ok   code page $acp: the console shows '$name.DOV: no faults'" ||
      { cat "$dir/console.txt"; bad "$locale: the console does not show '$name.DOV: no faults'"; }
  grep -qF "Cannot read file no-$name.DOV: $says" "$dir/console.txt" &&
      echo "ok   code page $acp: the console shows 'Cannot read file no-$name.DOV: $says...'" ||
      { cat "$dir/console.txt"; bad "$locale: the console does not show 'Cannot read file no-$name.DOV: $says'"; }
  [ "$(tr -d '\r' < "$dir/pipe.txt")" = "$name.DOV: no faults" ] &&
      echo "ok   code page $acp: a pipe gets '$name.DOV: no faults' in UTF-8" ||
      bad "$locale: a pipe got '$(cat "$dir/pipe.txt")'"
done
exit $fail
