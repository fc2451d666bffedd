# Sourced by the scripts that run wine. wine_namespace SCRIPT ARGS... restarts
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
