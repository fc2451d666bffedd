#!/usr/bin/env bash
# Checks the Windows package of a cross build: DOV-II-<version>-win64.zip holds
# one folder with VAZ_EZ.exe, dov.exe and README.txt and nothing else; both
# programs import only DLLs that Windows itself has (no Qt, C++ runtime, libgcc
# or winpthread DLL) and carry the manifest and the version resource; unzipped
# into an empty folder, dov.exe runs and VAZ_EZ.exe takes an edit and a Write.
# Run by tools/wine-tests.sh, whose wine prefix (WINEPREFIX) names the system DLLs.
#   wine-package-check.sh BUILD_DIR EMPTY_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
dir=$2
: "${WINEPREFIX:?the wine prefix of tools/wine-tests.sh}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
objdump=x86_64-w64-mingw32-objdump

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
name=DOV-II-$version-win64
zip=$out/$name.zip
[ -f "$zip" ] || { echo "no package $zip" >&2; exit 1; }
fail=0
bad() { echo "FAIL $*"; fail=1; }

listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
expected="$name/README.txt $name/VAZ_EZ.exe $name/dov.exe "
[ "$listing" = "$expected" ] && echo "ok   $name.zip holds $listing" ||
    bad "$name.zip holds '$listing', expected '$expected'"

rm -rf "$dir"
mkdir -p "$dir"
unzip -q "$zip" -d "$dir"
folder=$dir/$name
system32=$WINEPREFIX/drive_c/windows/system32
for exe in VAZ_EZ.exe dov.exe; do
    file=$folder/$exe
    echo "     $exe: $(stat -c %s "$file") bytes"
    imports=$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | sort -fu)
    before=$fail
    for dll in $imports; do
        case "${dll,,}" in
        qt*|libstdc++*|libgcc*|libwinpthread*) bad "$exe imports $dll, which is no Windows DLL" ;;
        # API sets: names the Windows loader itself resolves to system DLLs.
        api-ms-win-*|ext-ms-win-*) ;;
        *) [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
               bad "$exe imports $dll, which Windows (wine's system32) does not have" ;;
        esac
    done
    [ "$fail" = "$before" ] && echo "ok   $exe imports only Windows DLLs: $(echo $imports)"
    # The manifest (resource type 24) and the version resource in UTF-16. grep
    # reads to the end (no -q): under pipefail, strings cut off by an early exit
    # would fail the check with SIGPIPE.
    strings -a "$file" | grep 'urn:schemas-microsoft-com:asm.v1' >/dev/null || bad "$exe carries no manifest"
    strings -a -el "$file" | grep -x "$version" >/dev/null || bad "$exe carries no version resource $version"
done

# dov.exe from the unzipped folder, started from another one.
(cd "$dir" && "$wine" "$folder/dov.exe" frames "$root/tests/data/mixed.DOV" --station 12AB) \
    > "$dir/frames.txt" 2>&1 || { cat "$dir/frames.txt"; bad "dov.exe frames failed from the unzipped folder"; }
tr -d '\r' < "$dir/frames.txt" | cmp -s - "$root/tests/data/frames_mixed_12AB.txt" &&
    echo "ok   the unzipped dov.exe prints the frames of mixed.DOV for 12AB" ||
    bad "the unzipped dov.exe printed other frames than tests/data/frames_mixed_12AB.txt ($dir/frames.txt)"

# The send log goes beside the program, wherever it is started from: an
# addressed send to "Not Comm" logs its first frame and ends in Send Error (2).
rm -f "$folder/SendLog.Dat"
(cd "$dir" && "$wine" "$folder/dov.exe" send "$root/tests/data/mixed.DOV" --port "Not Comm" --station 12AB) \
    > "$dir/send.txt" 2>&1 && sent=0 || sent=$?
if [ "$sent" = 2 ] && [ "$(tr -d '\r' < "$folder/SendLog.Dat" 2>/dev/null | grep -c '^ 02,')" = 1 ]; then
    echo "ok   the unzipped dov.exe writes SendLog.Dat beside itself"
else
    cat "$dir/send.txt"
    bad "dov.exe send to Not Comm: exit $sent, expected 2 and one frame line in $folder/SendLog.Dat"
fi

# The window alone in an empty folder: an edit and a Write on the screen.
bash "$root/tests/window/drive_xvfb.sh" "$folder/VAZ_EZ.exe" "$dir/drive" \
    "$root/tests/data/drive_first_pc.DOV" bash "$root/tools/wine-run.sh" "$wine" || fail=1
exit $fail
