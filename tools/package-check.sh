#!/usr/bin/env bash
# Checks a Linux release archive (cmake --build BUILD --target package):
#   - it holds one folder DOV-II with VAZ_EZ, dov, vaz_ez.desktop and its icon,
#     the manual pages, dov's bash completion, README.txt, the licences
#     (LICENSE.txt, THIRD-PARTY-NOTICES.txt, the project's own) and examples/,
#     the programs built for the archive's processor, stripped;
#   - README.txt's dov examples on the sample schedules run from the folder
#     (where the archive's processor is this machine's);
#   - the Debian packages its text names suffice: every library either program
#     needs (ELF NEEDED) belongs to one of them or to what they depend on, and so
#     do the window's X11 and Wayland plug-ins; the README names the same list;
#   - the desktop entry starts the VAZ_EZ of the folder the text unpacks to.
#   bash tools/package-check.sh DOV-II-<version>-linux-<arm64|x86_64>.tar.gz
# The package database of the archive's architecture must be present (on amd64
# for an arm64 archive: dpkg --add-architecture arm64 and the arm64 Qt, as
# tools/setup.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
archive=$1
case "$archive" in
  *-linux-arm64.tar.gz)  arch=arm64 triple=aarch64-linux-gnu machine=AArch64 ;;
  *-linux-x86_64.tar.gz) arch=amd64 triple=x86_64-linux-gnu machine=X86-64 ;;
  *) echo "$archive: not a Linux release archive (DOV-II-<version>-linux-<arm64|x86_64>.tar.gz)" >&2; exit 1 ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL $archive: $*" >&2; fail=1; }

tar -xzf "$archive" -C "$work"
contents=$(tar -tzf "$archive" | sort | tr '\n' ' ')
examples=$(cd "$root" && find examples \( -type d -printf 'DOV-II/%p/\n' \) -o \( -type f -printf 'DOV-II/%p\n' \))
expected=$(printf '%s\n' DOV-II/ DOV-II/LICENSE.txt DOV-II/README.txt DOV-II/THIRD-PARTY-NOTICES.txt DOV-II/VAZ_EZ \
             DOV-II/VAZ_EZ.1 DOV-II/dov DOV-II/dov-completion.bash DOV-II/dov.1 DOV-II/vaz_ez.desktop DOV-II/vaz_ez.png \
             $examples | sort | tr '\n' ' ')
[ "$contents" = "$expected" ] || bad "holds $contents, not $expected"
folder=$work/DOV-II
for program in VAZ_EZ dov; do
  got=$(readelf -h "$folder/$program" 2>/dev/null | awk -F: '/Machine:/ { gsub(/^ +/, "", $2); print $2 }')
  case "$got" in *"$machine"*) ;; *) bad "$program is built for '$got', not $machine" ;; esac
  readelf -S "$folder/$program" | grep -q '\.debug_info' && bad "$program is not stripped"
done
cmp -s "$folder/LICENSE.txt" "$root/LICENSE" || bad "LICENSE.txt is not the project's LICENSE"
cmp -s "$folder/THIRD-PARTY-NOTICES.txt" "$root/THIRD-PARTY-NOTICES.txt" || bad "THIRD-PARTY-NOTICES.txt is not the project's"
# What the programs link is named in the notices.
for lib in libQt6 libudev; do
  linked=$(readelf -d "$folder/VAZ_EZ" "$folder/dov" | grep -c "(NEEDED).*\[$lib" || true)
  [ "$linked" = 0 ] || grep -q "${lib#lib}" "$folder/THIRD-PARTY-NOTICES.txt" ||
    bad "the programs link $lib, which THIRD-PARTY-NOTICES.txt does not name"
done
# README.txt's examples of dov on the sample schedules, as they stand.
if [ "$(uname -m)" = "$triple" ] || [ "$(uname -m)" = "${triple%%-*}" ]; then
  while read -r line; do
    (cd "$folder" && eval "$line") > "$work/example.txt" 2>&1 &&
      [ "$(wc -l < "$work/example.txt")" -ge 1 ] && echo "ok   README.txt's '$line' runs in the folder" ||
      { cat "$work/example.txt" >&2; bad "README.txt's '$line' fails in the unpacked folder"; }
  done < <(sed -n 's|^ *\(\./dov [a-z]* examples/.*\)$|\1|p' "$folder/README.txt" | grep -v -- '--port')
  [ -n "$(sed -n 's|^ *\(\./dov frames examples/\)|\1|p' "$folder/README.txt")" ] ||
    bad "README.txt shows no ./dov frames on a sample schedule"
else
  echo "     README.txt's examples not run: the archive is for $triple, this machine $(uname -m)"
fi

# The packages the text names, and everything they depend on.
named=$(sed -n 's/^ *sudo apt install //p' "$folder/README.txt")
[ -n "$named" ] || bad "README.txt names no packages to install (sudo apt install ...)"
grep -qF "apt install $named" "$root/README.md" || bad "README.md does not name the same packages: apt install $named"
qualified=()
for p in $named; do
  # A package for every architecture (fonts) has no :arch twin.
  if apt-cache show --no-all-versions "$p" 2>/dev/null | grep -x 'Architecture: all' > /dev/null; then
    qualified+=("$p")
  else
    qualified+=("$p:$arch")
  fi
done
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances "${qualified[@]}" | grep -v '^ ' | sed 's/:.*//' | sort -u)
covered() { grep -qx "$1" <<< "$closure"; }

# A file of the archive's architecture (its name, and the directories it may be
# in) must come from a package in the closure. dpkg knows each file by the path
# its package gave, /lib or /usr/lib, and a library often by its full version.
provided() {  # what, file name, directory...
  local what=$1 name=$2 owner="" dir candidate
  shift 2
  for dir in "$@"; do
    [ -e "$dir/$name" ] || continue
    for candidate in "$dir/$name" "$dir/$(basename "$(readlink -f "$dir/$name")")"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | sed 's/[:,].*//') || true
      [ -n "$owner" ] && break 2
    done
  done
  if [ -z "$owner" ]; then
    bad "$what: no installed $arch package holds $name (tools/setup.sh installs the $arch packages)"
  elif covered "$owner"; then
    echo "ok   $what: $name from $owner"
  else
    bad "$what: $name comes from $owner, which 'apt install $named' does not bring"
  fi
}
for program in VAZ_EZ dov; do
  for lib in $(readelf -d "$folder/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    provided "$program" "$lib" "/lib/$triple" "/usr/lib/$triple"
  done
done
for plugin in libqxcb.so libqwayland-generic.so; do
  provided "VAZ_EZ's platform plug-in" "$plugin" "/usr/lib/$triple/qt6/plugins/platforms"
done
provided "VAZ_EZ's font" tahoma.ttf /usr/share/wine/fonts

# The desktop entry starts the window in the folder the text unpacks to.
program_dir=$(sed -n 's/^Path=//p' "$folder/vaz_ez.desktop")
grep -qx "Exec=\"$program_dir/VAZ_EZ\"" "$folder/vaz_ez.desktop" || bad "vaz_ez.desktop does not start $program_dir/VAZ_EZ"
grep -qx "Icon=$program_dir/vaz_ez.png" "$folder/vaz_ez.desktop" || bad "vaz_ez.desktop does not show $program_dir/vaz_ez.png"
grep -q -- "-C $(dirname "$program_dir")\$" "$folder/README.txt" || bad "README.txt does not unpack to $(dirname "$program_dir")"
[ $fail = 0 ] && echo "$(basename "$archive"): the programs, the desktop entry and the packages 'apt install $named' fit"
exit $fail
