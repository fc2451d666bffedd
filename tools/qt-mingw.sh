#!/usr/bin/env bash
# Builds a static Qt 6 (Core, Gui, Widgets, Test; the windows and offscreen
# platforms; only the widgets and features the window uses) for 64-bit Windows with Debian's mingw-w64, from Debian's own qtbase
# source with Debian's patches, and installs it into a cache folder outside the
# clone, so that every later build on this machine reuses it:
#   bash tools/qt-mingw.sh            builds it when missing, prints its folder last
#   bash tools/qt-mingw.sh --print    prints the folder it would use, builds nothing
# The folder is ${XDG_CACHE_HOME:-~/.cache}/dov-ii/qt-VERSION-mingw-static-KEY, KEY
# being a digest of the configure flags, the toolchain file and the versions of
# the cross compiler and the Windows headers. It is built in a
# temporary folder and renamed into place when complete, so runs at the same time
# cannot leave a half-built Qt behind; the first one to finish wins.
# DOV_QT_JOBS sets the build's parallel jobs (default: the cores available).
# DOV_QT_CACHE sets the cache folder (default as above).
# The host tools (moc, rcc, uic) are Debian's qt6-base-dev-tools of the same version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-build}

say() { printf '[qt-mingw] %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# The Qt the host tools come from: the source must be this very version.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null) ||
    die "qt6-base-dev-tools is not installed (run tools/setup.sh)"
upstream=${version%%+*}
upstream=${upstream%%-*}

flags=(
    -static -release -opensource -confirm-license
    -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests
    -no-opengl -no-vulkan -no-dbus -no-icu -no-zstd
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent
    -no-feature-printsupport -no-feature-androiddeployqt
    # The +dfsg source lacks wintab, which the windows plugin's tablet code needs.
    -no-feature-tabletevent
    # Not -no-feature-direct2d: in 6.4 it also drops the DirectWrite font
    # database the windows plugin still calls, and nothing links.
    -no-feature-direct2d1_1
    -qt-zlib -qt-libpng -no-libjpeg -qt-pcre -qt-harfbuzz
    # The offscreen platform (the window tests) draws with FreeType.
    -qt-freetype
    # Only what the window and its tests use is built: labels, buttons, combo
    # boxes, line edits, a list, a scroll bar, a progress bar, message boxes and
    # the scroller, drawn in Fusion (TTouchStyle); its pictures are PNG. Each
    # line below is a part nothing in src/ or tests/window reaches.
    -no-feature-style-windowsvista -no-feature-style-stylesheet
    -no-feature-graphicsview -no-feature-graphicseffect
    # (QMainWindow, QToolBar and QMenuBar stay: Qt's compatibility code includes them.)
    -no-feature-dockwidget -no-feature-statusbar -no-feature-sizegrip -no-feature-mdiarea -no-feature-splitter
    -no-feature-tabbar -no-feature-tabwidget -no-feature-toolbox
    -no-feature-textedit -no-feature-textbrowser -no-feature-syntaxhighlighter
    -no-feature-treeview -no-feature-treewidget -no-feature-tableview -no-feature-tablewidget
    -no-feature-columnview -no-feature-datawidgetmapper -no-feature-undoview
    -no-feature-completer -no-feature-fscompleter
    -no-feature-spinbox -no-feature-datetimeedit -no-feature-calendarwidget
    -no-feature-dial -no-feature-lcdnumber -no-feature-keysequenceedit
    -no-feature-fontcombobox -no-feature-commandlinkbutton -no-feature-splashscreen
    -no-feature-colordialog -no-feature-filedialog -no-feature-fontdialog
    -no-feature-inputdialog -no-feature-progressdialog -no-feature-errormessage -no-feature-wizard
    -no-feature-whatsthis -no-feature-systemtrayicon -no-feature-sessionmanager
    -no-feature-textmarkdownreader -no-feature-textmarkdownwriter -no-feature-textodfwriter
    -no-feature-pdf -no-feature-movie -no-feature-picture -no-feature-desktopservices
    -no-feature-undocommand -no-feature-undostack -no-feature-undogroup
    -no-feature-gif -no-feature-ico -no-feature-imageformat_ppm -no-feature-imageformat_xbm
    -no-feature-process -no-feature-sharedmemory -no-feature-systemsemaphore
    -no-feature-commandlineparser -no-feature-xmlstream -no-feature-mimetype
    -no-feature-timezone -no-feature-jalalicalendar -no-feature-islamiccivilcalendar
    -no-feature-hijricalendar
)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
# Every input of the build is in the key: the source's version, the flags, the
# toolchain file, and the cross compiler and Windows headers it is built with.
compilers=$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null) ||
    die "the mingw-w64 compiler is not installed (run tools/setup.sh)"
key=$( { printf '%s\n' "$version" "${flags[@]}" "$compilers"; cat "$toolchain"; } | sha256sum | cut -c1-12)
cache=${DOV_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dov-ii}
prefix=$cache/qt-$upstream-mingw-static-$key

if [ "$mode" = --print ]; then echo "$prefix"; exit 0; fi
if [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    say "cached: $prefix"
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.build-$upstream-XXXXXX")
trap 'rm -rf "$work"' EXIT
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
start=$(date +%s)

say "stage 1/5: Debian's qtbase source $version"
src_store=$cache/src-qt6-base-$version
if [ ! -f "$src_store/done" ]; then
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
        # A deb-src entry beside Debian's deb entry: the same mirror, suite and key.
        list=/etc/apt/sources.list.d/debian.sources
        [ -f "$list" ] || die "no $list to take the mirror from; add a deb-src line for bookworm main"
        uris=$(awk '/^URIs:/ {print $2; exit}' "$list")
        signed=$(awk '/^Signed-By:/ {print $2; exit}' "$list")
        say "adding a deb-src entry for $uris bookworm main"
        printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: %s\n' \
            "$uris" "$signed" | $sudo tee /etc/apt/sources.list.d/dov-ii-src.sources > /dev/null
        $sudo apt-get -o DPkg::Lock::Timeout=900 update > "$work/apt-update.log" 2>&1 ||
            { cat "$work/apt-update.log" >&2; die "apt-get update failed"; }
    fi
    mkdir -p "$work/download"
    (cd "$work/download" && apt-get source --download-only "qt6-base=$version") > "$work/apt-source.log" 2>&1 ||
        { cat "$work/apt-source.log" >&2; die "apt-get source qt6-base=$version failed"; }
    # Put in place whole by one rename; a run that got there first keeps its copy.
    touch "$work/download/done"
    mv -T "$work/download" "$src_store" 2>/dev/null || [ -f "$src_store/done" ] ||
        die "cannot put the source into $src_store"
fi

say "stage 2/5: unpacking and applying Debian's patches"
mkdir -p "$work/src"
tar -xf "$src_store"/qt6-base_*.orig.tar.* -C "$work/src" --strip-components=1
tar -xf "$src_store"/qt6-base_*.debian.tar.* -C "$work/src"
if [ -f "$work/src/debian/patches/series" ]; then
    grep -v '^\s*\(#\|$\)' "$work/src/debian/patches/series" | while read -r p _; do
        patch -d "$work/src" -p1 --quiet < "$work/src/debian/patches/$p" || die "patch $p does not apply"
    done
fi

say "stage 3/5: configure (static, win32-g++)"
# Qt remembers the toolchain it was configured with: a copy in the cache (named
# by the key, which covers its text), so the cached Qt outlives the clone.
mkdir -p "$work/stage" "$work/build"
kept_toolchain=$cache/mingw-w64-x86_64-$key.cmake
if [ ! -f "$kept_toolchain" ]; then
    cp "$toolchain" "$work/toolchain.cmake"
    mv "$work/toolchain.cmake" "$kept_toolchain"
fi
(cd "$work/build" && "$work/src/configure" -prefix "$prefix" "${flags[@]}" -- -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$kept_toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) \
    > "$work/configure.log" 2>&1 ||
    { tail -40 "$work/configure.log" >&2; die "configure failed (log above)"; }
configured=$(date +%s)

jobs=${DOV_QT_JOBS:-$(nproc)}
cores=$(nproc)
busy=$(( jobs < cores ? jobs : cores ))
# Processor-seconds of the build measured on a machine of this kind; the last
# build on this machine replaces the figure.
cpu_seconds=2900
[ -f "$cache/qt-build-cpu-seconds" ] && cpu_seconds=$(cat "$cache/qt-build-cpu-seconds")
estimate=$(( cpu_seconds / busy ))
say "stage 4/5: building Qt with $jobs jobs on $cores cores: about $(( (estimate + 59) / 60 )) min (log: $work/build.log)"
build_start=$(date +%s)
# Processor time of the finished children (ticks), for the next run's estimate.
child_ticks() { awk '{print $16 + $17}' /proc/$$/stat; }
ticks_before=$(child_ticks)
cmake --build "$work/build" --parallel "$jobs" > "$work/build.log" 2>&1 ||
    { grep -m5 -B2 -A8 'error' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2; die "the Qt build failed"; }
build_end=$(date +%s)
ticks=$(( $(child_ticks) - ticks_before ))
[ "$ticks" -gt 0 ] && echo $(( ticks / $(getconf CLK_TCK) )) > "$cache/qt-build-cpu-seconds"

say "stage 5/5: installing into $prefix"
DESTDIR=$work/stage cmake --install "$work/build" > "$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log" >&2; die "install failed"; }
printf 'Debian qt6-base %s\nflags: %s\nbuilt %s in %s s (configure %s s, build %s s at %s jobs on %s cores)\n' \
    "$version" "${flags[*]}" "$(date -u +%FT%TZ)" "$(( build_end - start ))" \
    "$(( configured - start ))" "$(( build_end - build_start ))" "$jobs" "$cores" \
    > "$work/stage$prefix/BUILD-INFO.txt"
# Rename into place; another run that finished first keeps its folder.
if mv -T "$work/stage$prefix" "$prefix" 2>/dev/null; then
    say "installed $prefix ($(( build_end - build_start )) s build, $(( $(date +%s) - start )) s in all)"
else
    say "another run installed $prefix first; using it"
fi
echo "$prefix"
