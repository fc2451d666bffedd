#!/usr/bin/env bash
# The amd64 release archive on a bare Debian 12: a minimal system made with
# debootstrap (--variant=minbase), only the packages the archive's text names
# added to it (without their recommendations), the archive unpacked to the
# folder the text names. There dov frames must print the frames of a schedule
# under tests/data as its fixture has them, and the window must start and keep running on the offscreen platform
# and on an X server (an Xvfb of this machine, reached through its socket).
# Everything runs in a mount namespace of its own; the system is kept in
# CACHE_DIR for the next run.
#   bash tools/package-chroot.sh DOV-II-<version>-linux-x86_64.tar.gz [CACHE_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
archive=$(readlink -f "$1")
cache=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/dov-ii/bookworm-minbase}
# The mirror this machine's apt uses, unless DOV_DEBIAN_MIRROR names another.
mirror=${DOV_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2> /dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2> /dev/null || true)
  [ -n "$mirror" ] || { echo "package-chroot.sh: no Debian mirror in apt's sources; set DOV_DEBIAN_MIRROR" >&2; exit 1; }
fi
[ "$(id -u)" -eq 0 ] || { echo "package-chroot.sh makes a chroot: run it as root" >&2; exit 1; }
command -v debootstrap > /dev/null || { echo "package-chroot.sh needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }

step() { printf -- '---- %s\n' "$*"; }
if [ ! -e "$cache/.complete" ]; then
  step "a minimal Debian 12 in $cache (debootstrap --variant=minbase)"
  rm -rf "$cache"
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$cache" "$mirror" > "$cache.log" 2>&1 || { tail -20 "$cache.log" >&2; exit 1; }
  touch "$cache/.complete"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-chroot.XXXXXX")
system=$work/system
xpid=""
cleanup() {
  local rc=$?
  [ -n "$xpid" ] && kill "$xpid" 2> /dev/null
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT INT TERM
# A copy, so every run starts from the same bare system.
cp -a "$cache" "$system"
tar -xzf "$archive" -C "$work"
named=$(sed -n 's/^ *sudo apt install //p' "$work/DOV-II/README.txt")
[ -n "$named" ] || { echo "$archive: README.txt names no packages" >&2; exit 1; }
mkdir -p "$system/opt"
cp -a "$work/DOV-II" "$system/opt/DOV-II"
cp "$root/tests/data/mixed.DOV" "$system/opt/DOV-II/Plan.DOV"

# An X server of this machine; its socket is shown inside the chroot.
display=""
if command -v Xvfb > /dev/null; then
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }; done
  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
fi

inner=$(cat <<'INNER'
set -eu
system=$1 named=$2 display=$3
mount -t proc proc "$system/proc"
mount --bind /dev "$system/dev"
mount --bind /dev/pts "$system/dev/pts"
cp /etc/resolv.conf "$system/etc/resolv.conf"
if [ -n "$display" ]; then
  mkdir -p "$system/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$system/tmp/.X11-unix"
fi
chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DISPLAY=":$display" bash -eu -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 -qq update
  apt-get -o DPkg::Lock::Timeout=900 -qq install -y --no-install-recommends '"$named"' > /tmp/apt.log 2>&1 ||
    { tail -20 /tmp/apt.log; exit 1; }
  echo "installed into the bare system: '"$named"' ($(dpkg-query -W | wc -l) packages in all)"
  cd /opt/DOV-II
  ./dov frames Plan.DOV --station 12AB > /tmp/frames.txt
  echo "dov frames Plan.DOV --station 12AB: $(wc -l < /tmp/frames.txt) lines"
  # The window keeps running until it is ended; a missing library or plug-in ends it at once.
  for platform in offscreen xcb; do
    [ $platform = xcb ] && [ "$DISPLAY" = ":" ] && { echo "no Xvfb on this machine: the X11 start is not tried"; continue; }
    QT_QPA_PLATFORM=$platform XDG_RUNTIME_DIR=/tmp ./VAZ_EZ > /tmp/window-$platform.log 2>&1 &
    pid=$!
    sleep 5
    if kill -0 $pid 2>/dev/null; then
      kill $pid; wait $pid 2>/dev/null || true
      echo "VAZ_EZ on $platform: started and kept running"
    else
      wait $pid || true
      echo "VAZ_EZ on $platform ended by itself:"; cat /tmp/window-$platform.log; exit 1
    fi
  done
'
INNER
)
step "the archive in the bare system, with: apt install $named"
unshare -m --propagation private bash -c "$inner" inner "$system" "$named" "$display"
cmp -s "$root/tests/data/frames_mixed_12AB.txt" "$system/tmp/frames.txt" ||
  { echo "dov frames in the bare system differs from tests/data/frames_mixed_12AB.txt" >&2; exit 1; }
echo "dov frames in the bare system: the lines of tests/data/frames_mixed_12AB.txt"
echo "$(basename "$archive") runs on a bare Debian 12 with: apt install $named"
