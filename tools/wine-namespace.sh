# Sourced by the scripts that run wine: the mount namespace, the wine loader
# and a fresh prefix, written once. wine_namespace SCRIPT ARGS... restarts
# SCRIPT in a private mount namespace in which each /dev/ttyS* is a bind mount
# of /dev/null (on these machines /dev/ttyS0 is the system console; a fresh
# wine prefix maps COM1 to it), and checks that it is so before returning.
wine_namespace() {
    if [ "${DOV_WINE_NAMESPACE:-}" != "$$" ]; then
        local how=(--mount --propagation private)
        # Without root, a user namespace gives the right to mount in it.
        [ "$(id -u)" -eq 0 ] || how=(--user --map-root-user "${how[@]}")
        # exec keeps the PID, which marks the namespace as entered.
        exec unshare "${how[@]}" env DOV_WINE_NAMESPACE=$$ bash "$@"
    fi
    local tty
    for tty in /dev/ttyS*; do
        [ -e "$tty" ] || continue
        mount --bind /dev/null "$tty" ||
            { echo "cannot put /dev/null over $tty: wine is not started" >&2; exit 1; }
        if [ "$(stat -L -c %t:%T "$tty")" != "$(stat -L -c %t:%T /dev/null)" ]; then
            echo "$tty is still a serial line in the namespace: wine is not started" >&2
            exit 1
        fi
    done
}

# The 64-bit wine loader: the /usr/bin/wine wrapper warns about a missing
# wine32 on every start. (The cross build finds the same for CMake in
# cmake/mingw-w64-x86_64.cmake and hands it to the tests it starts.)
wine_loader() {
    local wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    echo "$wine"
}

# wine_prefix_start WORK [COMn=TARGET...]: a fresh 64-bit prefix in WORK/prefix
# (WINEPREFIX and the other wine variables exported; no mono or gecko
# installer prompts), the COM ports given mapped to their targets, and one wine
# session started that lasts until wine_prefix_stop, so wine sets its port
# links up once, here. Then every COM link that does not lead into WORK is
# removed: wine maps COM1 to /dev/ttyS0 in a fresh prefix.
wine_prefix_start() {
    local work=$1 wine port
    shift
    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wine=$(wine_loader)
    wineboot -i > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; return 1; }
    for port in "$@"; do
        "$wine" reg add 'HKLM\Software\Wine\Ports' /v "${port%%=*}" /d "${port#*=}" /f > /dev/null
    done
    # The desktop's display scale, as Windows' display settings set it (96 = 100 %).
    if [ -n "${DOV_WINE_LOGPIXELS:-}" ]; then
        "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DOV_WINE_LOGPIXELS" /f \
            > "$work/reg.log" 2>&1 || { cat "$work/reg.log" >&2; return 1; }
    fi
    wineserver -k
    wineserver -w
    wineserver -p > "$work/wineserver.log" 2>&1
    "$wine" cmd /c exit > /dev/null 2>&1
    wine_foreign_ports "$work" remove
    wine_foreign_ports "$work" check
}

# wine_foreign_ports WORK remove|check: every COM link of the prefix that does
# not lead into WORK, removed, or reported as a failure (status 1).
wine_foreign_ports() {
    local work=$1 link target found=0
    for link in "$WINEPREFIX"/dosdevices/com*; do
        [ -e "$link" ] || [ -L "$link" ] || continue
        target=$(readlink "$link" || true)
        case "$target" in "$work"/*) continue ;; esac
        if [ "$2" = remove ]; then
            echo "removing the prefix's own port $(basename "$link") -> $target"
            rm -f "$link"
        else
            echo "wine mapped $(basename "$link") to $target; stopping" >&2
            found=1
        fi
    done
    return $found
}

# Ends the prefix's wine session (and every wine program still running in it).
wine_prefix_stop() {
    wineserver -k > /dev/null 2>&1 || true
    wineserver -w > /dev/null 2>&1 || true
}
