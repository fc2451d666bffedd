#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt, the licences of what the packages contain or
# link besides DOV II's own code, from the texts their sources and Debian ship:
# Qt's qtbase source (the one tools/qt-mingw.sh downloads into ~/.cache/dov-ii)
# with the attributions of the code bundled in the static Qt of the Windows
# zip, /usr/share/common-licenses and the Debian copyright files of
# nlohmann-json3-dev, mingw-w64 and GCC. Run after a Debian package of these
# changes; the file is committed, and every package carries it.
#   bash tools/third-party-notices.sh [OUT]     OUT: default THIRD-PARTY-NOTICES.txt
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/THIRD-PARTY-NOTICES.txt}
cache=${DOV_CACHE:-$HOME/.cache/dov-ii}
source_tar=$(ls "$cache"/src-qt6-base-*/qt6-base_*.orig.tar.* 2>/dev/null | head -n 1)
[ -n "$source_tar" ] || { echo "no qtbase source in $cache (bash tools/qt-mingw.sh downloads it)" >&2; exit 1; }
qt_version=$(basename "$(dirname "$source_tar")" | sed 's/^src-qt6-base-//')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xf "$source_tar" -C "$work" --strip-components=1 --wildcards \
    '*/src/3rdparty/*' '*/src/corelib/*' '*/src/gui/painting/*' '*/src/gui/text/*' '*/LICENSES/*' 2>/dev/null || true

json_version=$(dpkg-query -W -f '${Version}' nlohmann-json3-dev | sed 's/-[^-]*$//')
gcc_version=$(x86_64-w64-mingw32-g++ -dumpversion 2>/dev/null || echo 12)
mingw_version=$(dpkg-query -W -f '${Version}' mingw-w64-common 2>/dev/null || echo "")
rule() { printf '\n%s\n%s\n%s\n\n' "$(printf '=%.0s' {1..78})" "$1" "$(printf '=%.0s' {1..78})"; }
# The paragraph of a Debian copyright file that holds the text of licence NAME.
licence_texts() { awk -v want="License: $2" 'BEGIN { RS = "" } $0 ~ "^" want "\n" { print }' "$1"; }

{
cat <<HEAD
DOV II: the licences of the parts of others
===========================================

DOV II itself is under the MIT License (LICENSE.txt). Its packages hold or use
the following; the full texts of their licences follow this list.

1. Qt ${qt_version%%+*} (qtbase: Qt Core, Qt Gui, Qt Widgets), by The Qt Company Ltd. and
   other contributors, under the GNU Lesser General Public License version 3
   (LGPL-3.0, below with the GNU GPL version 3 it adds to).
   - Linux archives and tools/install.sh: VAZ_EZ is linked dynamically to the
     Qt 6 of the Debian packages libqt6core6, libqt6gui6 and libqt6widgets6,
     which are not in the archive: the system's Qt is used, and may be replaced.
   - Windows zip: VAZ_EZ.exe holds a static Qt, built from Debian's own
     qt6-base source package $qt_version ("apt-get source
     qt6-base=$qt_version", unchanged but for Debian's patches) by
     tools/qt-mingw.sh of the DOV II source. To relink VAZ_EZ.exe with a
     modified Qt: build that Qt as tools/qt-mingw.sh does (its configure flags
     are in the script), then build DOV II against it as its README says under
     "Windows" (cmake with -DCMAKE_TOOLCHAIN_FILE=QT/lib/cmake/Qt6/qt.toolchain.cmake,
     then cmake --build BUILD --target package). The DOV II source, these
     scripts among it, and the Qt source used (Debian's qt6-base source
     package, as tools/qt-mingw.sh downloads it) go with the zip, or are given
     on written request to the DOV II developers for at least three years after
     the release. Qt bundles third-party code of its own; what the static Qt
     holds is listed in section 7.
2. nlohmann/json $json_version (JSON for Modern C++), by Niels Lohmann, under the
   MIT License; compiled into dov in every package.
3. Windows zip: the mingw-w64 runtime $mingw_version (its C runtime start-up and
   winpthreads), linked statically into VAZ_EZ.exe and dov.exe; its notices
   are in section 5.
4. Windows zip: GCC $gcc_version's libstdc++ and libgcc, linked statically
   into VAZ_EZ.exe and dov.exe, under the GNU GPL version 3 with the GCC
   Runtime Library Exception 3.1 (section 6), which allows this.
5. Linux: libudev (systemd), under the GNU LGPL version 2.1 or later, linked
   dynamically from Debian's libudev1 package, which is not in the archive.
6. The font: the window's layout is measured in Tahoma. No package holds a
   font: on Linux the Tahoma stand-in of Debian's fonts-wine package (Wine's,
   under the GNU LGPL version 2.1 or later) is installed beside the program,
   on Windows the system's Tahoma is used.
HEAD
rule "2. nlohmann/json $json_version: MIT License"
echo "Copyright (c) 2013-2022 Niels Lohmann"
echo "to_chars.hpp: Copyright (c) 2009 Florian Loitsch"
echo "serializer.hpp: Copyright (c) 2008-2009 Bjoern Hoehrmann <bjoern@hoehrmann.de>"
echo
licence_texts /usr/share/doc/nlohmann-json3-dev/copyright Expat | sed '1d; s/^ //; s/^\.$//'
rule "5. The mingw-w64 runtime: Debian's copyright file of mingw-w64"
cat /usr/share/doc/mingw-w64-common/copyright
rule "6. GCC's libstdc++ and libgcc: GCC Runtime Library Exception 3.1"
# From its title to its last section, "2. No Weakening of GCC Copyleft.".
sed -n '/^GCC RUNTIME LIBRARY EXCEPTION/,/^requirements of the license of GCC/p' /usr/share/doc/gcc-mingw-w64-base/copyright
python3 - "$work" "$qt_version" <<'EOF'
import json, os, re, sys
qt, qt_version = sys.argv[1], sys.argv[2]
# The code inside Qt Core, Gui and Widgets as tools/qt-mingw.sh configures them
# for Windows (no OpenGL, Vulkan, network, JPEG; not the Unix, macOS, Android,
# WebAssembly or ARM-only parts).
bundled = ["blake2", "doubleconversion", "easing", "freetype", "freetype-zlib", "freetype-bdf", "freetype-pcf",
           "harfbuzz-ng", "icc-sRGB-color-profile", "libpng", "md4", "md4c", "md5", "pcre2", "pcre2-sljit",
           "rfc6234", "sha1", "sha3_endian", "sha3_keccak", "tinycbor", "zlib", "unicode-character-database",
           "unicode-cldr", "siphash", "grayraster", "smooth-scaling-algorithm", "xserverhelper", "aglfn"]
entries = {}
for base, _, files in os.walk(qt):
    if "qt_attribution.json" in files:
        data = json.loads(open(os.path.join(base, "qt_attribution.json"), encoding="utf-8").read(), strict=False)
        for e in data if isinstance(data, list) else [data]:
            entries[e.get("Id")] = (base, e)

def text(path):
    return open(path, encoding="utf-8", errors="replace").read().replace("\r\n", "\n").rstrip() + "\n"

def rule(title):
    return "\n" + "=" * 78 + "\n" + title + "\n" + "=" * 78 + "\n\n"

print(rule("7. Qt " + qt_version.split("+")[0] + ": third-party code inside the static Qt of the Windows zip"), end="")
print("As Qt's own attribution files (qt_attribution.json) name it, from Debian's\n"
      "qt6-base " + qt_version + " source.\n")
for ident in bundled:
    base, e = entries[ident]
    print("-" * 78)
    print(e["Name"] + (" " + e["Version"] if e.get("Version") and len(e["Version"]) < 20 else ""))
    print("License: " + e["License"])
    copyright = e.get("Copyright", "").strip()
    if copyright:
        print(re.sub(r"\n\s*", "\n", copyright))
    if e.get("LicenseFile"):
        print()
        print(text(os.path.normpath(os.path.join(base, e["LicenseFile"]))), end="")
    print()
EOF
rule "The GNU Lesser General Public License version 3 (Qt)"
cat /usr/share/common-licenses/LGPL-3
rule "The GNU General Public License version 3 (Qt's LGPL-3.0 adds to it; libstdc++, libgcc)"
cat /usr/share/common-licenses/GPL-3
} > "$out"
echo "wrote $out"
