#!/usr/bin/env bash
# Checks the Windows package of a cross build: DOV-II-<version>-win64.zip holds
# one folder with VAZ_EZ.exe, dov.exe, README.txt (CR LF line ends), the
# licences (the project's LICENSE as LICENSE.txt, THIRD-PARTY-NOTICES.txt) and
# examples/, and nothing else; both programs import only DLLs that Windows
# itself has (no Qt, C++ runtime, libgcc or winpthread DLL) and carry the
# manifest, the version resource and the program's icon; unzipped into an empty
# folder, dov.exe runs README.txt's example on a sample schedule and VAZ_EZ.exe
# takes an edit and a Write.
# The test release_package_check of the mingw preset, which tools/wine-tests.sh
# runs: its wine prefix (WINEPREFIX) names the system DLLs; WINE is the build's
# wine loader.
#   wine-package-check.sh BUILD_DIR EMPTY_DIR WINE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
dir=$2
wine=$3
: "${WINEPREFIX:?the wine prefix of tools/wine-tests.sh}"
objdump=x86_64-w64-mingw32-objdump

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
name=DOV-II-$version-win64
zip=$out/$name.zip
[ -f "$zip" ] || { echo "no package $zip" >&2; exit 1; }
fail=0
bad() { echo "FAIL $*"; fail=1; }

listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
expected=$( (printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/THIRD-PARTY-NOTICES.txt" "$name/VAZ_EZ.exe" \
                "$name/dov.exe"; cd "$root" && find examples -type f -printf "$name/%p\n") | sort | tr '\n' ' ')
[ "$listing" = "$expected" ] && echo "ok   $name.zip holds $listing" ||
    bad "$name.zip holds '$listing', expected '$expected'"

rm -rf "$dir"
mkdir -p "$dir"
unzip -q "$zip" -d "$dir"
folder=$dir/$name
# Notepad before Windows 10 shows a text with LF alone as one long line.
[ "$(grep -c $'\r$' "$folder/README.txt")" = "$(wc -l < "$folder/README.txt")" ] &&
    echo "ok   README.txt has CR LF line ends" || bad "README.txt has lines without CR LF"
cmp -s "$folder/LICENSE.txt" "$root/LICENSE" && cmp -s "$folder/THIRD-PARTY-NOTICES.txt" "$root/THIRD-PARTY-NOTICES.txt" &&
    echo "ok   LICENSE.txt and THIRD-PARTY-NOTICES.txt are the project's" ||
    bad "LICENSE.txt or THIRD-PARTY-NOTICES.txt is not the project's"
# The static Qt the notices speak of is the one the programs were built with.
qt_version=$(sed -n 's|^Qt6_DIR:PATH=.*/qt-\([0-9.]*\)-mingw.*|\1|p' "$out/CMakeCache.txt")
if [ -z "$qt_version" ]; then
    bad "the Qt of the build is not found in $out/CMakeCache.txt (Qt6_DIR)"
elif grep -q "^1\. Qt $qt_version " "$folder/THIRD-PARTY-NOTICES.txt"; then
    echo "ok   THIRD-PARTY-NOTICES.txt speaks of Qt $qt_version, which VAZ_EZ.exe holds"
else
    bad "THIRD-PARTY-NOTICES.txt does not speak of Qt $qt_version, which VAZ_EZ.exe holds (bash tools/third-party-notices.sh)"
fi
icons=$(od -An -tu2 -j4 -N2 "$root/res/pictures/vaz_ez.ico" | tr -d ' ')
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
    # The manifest (resource type 24) and the version resource in UTF-16.
    # grep reads all of its input: "grep -q" would stop at the first match, and
    # the SIGPIPE of strings would fail the pipeline (pipefail) at random.
    strings -a "$file" | grep -c 'urn:schemas-microsoft-com:asm.v1' > /dev/null || bad "$exe carries no manifest"
    strings -a -el "$file" | grep -cx "$version" > /dev/null || bad "$exe carries no version resource $version"
    # The icon: the group IDI_ICON1 (RT_GROUP_ICON, 14) and its images (RT_ICON, 3), as many as vaz_ez.ico holds.
    resources=$("$objdump" -p "$file" | sed -n '/The .rsrc Resource Directory section/,/^$/p')
    images=$(awk '/^[0-9a-f]+   Entry: ID: 0x000003,/ { icon = 1; next } /^[0-9a-f]+   Entry: / { icon = 0 }
                  icon && /^[0-9a-f]+     Entry: ID:/ { n++ } END { print n + 0 }' <<< "$resources")
    if grep -c 'Entry: name: .*IDI_ICON1' <<< "$resources" > /dev/null && [ "$images" = "$icons" ]; then
        echo "ok   $exe carries the icon IDI_ICON1 with its $icons images"
    else
        bad "$exe carries no icon IDI_ICON1 with the $icons images of res/pictures/vaz_ez.ico ($images images)"
    fi
done

# README.txt's example on a sample schedule, in the unzipped folder as it stands.
example=$(tr -d '\r' < "$folder/README.txt" | sed -n 's/^ *dov\.exe \(frames examples\\[^ ]*\)$/\1/p' | head -n 1)
if [ -z "$example" ]; then
    bad "README.txt shows no 'dov.exe frames examples\\...'"
else
    read -r -a words <<< "$example"
    (cd "$folder" && "$wine" "$folder/dov.exe" "${words[@]}") > "$dir/example.txt" 2>&1 &&
        [ "$(grep -c '^ 02,' "$dir/example.txt")" = 15 ] &&
        echo "ok   README.txt's 'dov.exe $example' prints 15 frames in the unzipped folder" ||
        { cat "$dir/example.txt"; bad "README.txt's 'dov.exe $example' fails in the unzipped folder"; }
fi

# dov.exe from the unzipped folder, started from another one.
(cd "$dir" && "$wine" "$folder/dov.exe" frames "$root/tests/data/mixed.DOV" --station 12AB) \
    > "$dir/frames.txt" 2>&1 || { cat "$dir/frames.txt"; bad "dov.exe frames failed from the unzipped folder"; }
tr -d '\r' < "$dir/frames.txt" | cmp -s - "$root/tests/data/frames_mixed_12AB.txt" &&
    echo "ok   the unzipped dov.exe prints the frames of mixed.DOV for 12AB" ||
    bad "the unzipped dov.exe printed other frames than tests/data/frames_mixed_12AB.txt ($dir/frames.txt)"

# The send log goes beside the program, wherever it is started from: an
# addressed send to "Not Comm" logs its first frame and ends in Send Error (2).
rm -f "$folder/SendLog.Dat"
(cd "$dir" && "$wine" "$folder/dov.exe" send "$root/tests/data/mixed.DOV" --unchecked --port "Not Comm" --station 12AB) \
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
