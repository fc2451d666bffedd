#!/usr/bin/env bash
# dov.exe under wine over network ports, against ser2net on the Linux side
# (wine uses the host's sockets): for raw TCP and telnet/RFC 2217, an addressed
# transfer to station 00FF (every frame holds 0xFF bytes) through ser2net to a
# recording device on a pseudo-terminal made here (wine-nullmodem --device)
# puts on the device's line the bytes the Linux dov puts there; a bus of a
# silent and an answering station, and --wait behind another client, through
# ser2net; and the connection failures and misbehaving servers give the Linux
# dov's messages and exit code 3. Loopback only.
#   bash tools/wine-network.sh MINGW_BUILD NATIVE_BUILD WORK   (run by wine-tests.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mingw=$1
native=$2
work=$3/network
nullmodem=$3/wine-nullmodem
rm -rf "$work"  # our own folder in WORK, fresh for each run
mkdir -p "$work"
. "$root/tools/wine-namespace.sh"
wine=$(wine_loader)
schedule=$root/tests/data/mixed.DOV
dov=$native/dov
dovexe=$mingw/dov.exe
for f in "$dov" "$dovexe" "$schedule" "$3/wine-nullmodem"; do
    [ -e "$f" ] || { echo "missing $f" >&2; exit 1; }
done
command -v ser2net > /dev/null || { echo "ser2net is missing (tools/setup.sh installs it)" >&2; exit 1; }

fail=0
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
listening() { grep -q "0100007F:$(printf %04X "$1") 00000000:0000 0A" /proc/net/tcp; }

# One transfer through ser2net (ACCEPTER) to a recording device that answers
# addressed frames with 06. SENDER: linux or windows.
send_through_ser2net() {
    local sender=$1 accepter=$2 scheme=$3 name=$4
    local link=$work/device-$name port rc=0
    "$nullmodem" --device "$link" "$work/wire-$name.bin" 06 > "$work/device-$name.out" 2>&1 &
    local device=$!
    for _ in $(seq 50); do grep -q ready "$work/device-$name.out" 2>/dev/null && break; sleep 0.1; done
    port=$(free_port)
    printf '%%YAML 1.1\n---\nconnection: &dov\n  accepter: %s,127.0.0.1,%s\n  connector: serialdev,%s,9600n81,local\n' \
        "$accepter" "$port" "$(readlink "$link")" > "$work/ser2net-$name.yaml"
    ser2net -n -c "$work/ser2net-$name.yaml" > "$work/ser2net-$name.log" 2>&1 &
    local server=$!
    for _ in $(seq 100); do listening "$port" && break; sleep 0.05; done
    local address=$scheme://127.0.0.1:$port
    if [ "$sender" = linux ]; then
        timeout 120 "$dov" send "$schedule" --unchecked --port "$address" --station 00FF --log "$work/log-$name.Dat" \
            > "$work/send-$name.out" 2>&1 || rc=$?
    else
        timeout 120 "$wine" "$dovexe" send "$schedule" --unchecked --port "$address" --station 00FF --log "$work/log-$name.Dat" \
            > "$work/send-$name.out" 2>&1 || rc=$?
    fi
    kill $server $device 2>/dev/null || true
    wait $server $device 2>/dev/null || true
    [ $rc -eq 0 ] || { echo "dov send ($sender, $address) ended with $rc:" >&2; cat "$work/send-$name.out" >&2; fail=1; }
}

for mode in "tcp tcp" "telnet(rfc2217),tcp rfc2217"; do
    set -- $mode
    accepter=$1 scheme=$2
    send_through_ser2net linux "$accepter" "$scheme" "linux-$scheme"
    send_through_ser2net windows "$accepter" "$scheme" "windows-$scheme"
    tr -d '\r' < "$work/send-windows-$scheme.out" | grep -qx 'station 00FF: 15 of 15 frames answered, sent' ||
        { echo "dov.exe over $scheme did not count 15 answers:" >&2; cat "$work/send-windows-$scheme.out" >&2; fail=1; }
    if cmp -s "$work/wire-linux-$scheme.bin" "$work/wire-windows-$scheme.bin" &&
        [ "$(stat -c %s "$work/wire-windows-$scheme.bin")" -eq $((15 * 79)) ]; then
        echo "same: bytes on the line, dov send --port $scheme://... --station 00FF through ser2net"
    else
        echo "DIFFERENT: bytes on the line over $scheme ($(stat -c %s "$work/wire-linux-$scheme.bin") and" \
            "$(stat -c %s "$work/wire-windows-$scheme.bin") bytes)" >&2
        fail=1
    fi
done

# ser2net killed under a broadcast over RFC 2217 after frame 5: dov.exe stops
# with exit 3 naming the lost connection, and its send log is whole (the
# timestamp and frames 0 to 4: frame 5, whose write failed, is cut back out). On
# the way, the line that ser2net started at 9600 7E2 is 115200 8N1.
line_settings() {  # the pseudo-terminal slave's speed, data bits, parity and stop bits
    python3 - "$1" <<'PY'
import os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
a = termios.tcgetattr(fd)
os.close(fd)
bits = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[a[2] & termios.CSIZE]
speed = {termios.B9600: 9600, termios.B115200: 115200}.get(a[5], a[5])
print(f"{speed} {bits}{'E' if a[2] & termios.PARENB else 'N'}{2 if a[2] & termios.CSTOPB else 1}")
PY
}
link=$work/device-killed
"$nullmodem" --device "$link" "$work/wire-killed.bin" 06 > "$work/device-killed.out" 2>&1 &
device=$!
pids+=($device)
for _ in $(seq 50); do grep -q ready "$work/device-killed.out" 2>/dev/null && break; sleep 0.1; done
pty=$(readlink "$link")
port=$(free_port)
printf '%%YAML 1.1\n---\nconnection: &dov\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n  connector: serialdev,%s,9600e72,local\n' \
    "$port" "$pty" > "$work/ser2net-killed.yaml"
ser2net -n -c "$work/ser2net-killed.yaml" > "$work/ser2net-killed.log" 2>&1 &
server=$!
pids+=($server)
for _ in $(seq 100); do listening "$port" && break; sleep 0.05; done
rc=0
timeout 60 "$wine" "$dovexe" send "$schedule" --unchecked --port "rfc2217://127.0.0.1:$port" --log "$work/log-killed.Dat" \
    > /dev/null 2> "$work/err-killed.raw" &
sender=$!
settings=
for _ in $(seq 400); do
    size=$(stat -c %s "$work/wire-killed.bin" 2>/dev/null || echo 0)
    [ -z "$settings" ] && [ "$size" -ge $((2 * 79)) ] && settings=$(line_settings "$pty")
    [ "$size" -ge $((5 * 79)) ] && break
    sleep 0.05
done
kill -9 $server
wait $server 2>/dev/null || true
wait $sender || rc=$?
kill $device 2>/dev/null || true
tr -d '\r' < "$work/err-killed.raw" > "$work/err-killed.txt"
log_lines=$(wc -l < "$work/log-killed.Dat")
whole=$(tr -d '\r' < "$work/log-killed.Dat" | grep -c '^ \([0-9A-F][0-9A-F],\)\{79\}$' || true)
if [ "$settings" = "115200 8N1" ]; then
    echo "ok: the line ser2net started at 9600 7E2 was set to $settings by dov.exe over RFC 2217"
else
    echo "WRONG: the line during dov.exe's RFC 2217 transfer was '$settings', not 115200 8N1" >&2
    fail=1
fi
if [ $rc -eq 3 ] && grep -q 'the connection was lost: the server closed it. The transfer stopped after 5 of 15 frames.' \
    "$work/err-killed.txt" && [ "$log_lines" -eq 6 ] && [ "$whole" -eq 5 ]; then
    echo "ok: ser2net killed mid-transfer: exit 3, $(tail -1 "$work/err-killed.txt")"
else
    echo "WRONG: ser2net killed mid-transfer: exit $rc, $log_lines log lines ($whole whole frames):" >&2
    cat "$work/err-killed.txt" >&2
    fail=1
fi

# Connection failures: the same message and exit code 3 from both.
refused=$(free_port)
# same_port_error WHAT PORT [SEND_OPTIONS...]: dov and dov.exe both end with exit 3 and the same message.
same_port_error() {
    local what=$1 address=$2 rc_linux=0 rc_windows=0
    shift 2
    "$dov" send "$schedule" --unchecked --port "$address" "$@" --log "$work/none.Dat" > /dev/null \
        2> "$work/err-linux.txt" || rc_linux=$?
    timeout 60 "$wine" "$dovexe" send "$schedule" --unchecked --port "$address" "$@" --log "$work/none.Dat" \
        > /dev/null 2> "$work/err-windows.raw" || rc_windows=$?
    tr -d '\r' < "$work/err-windows.raw" > "$work/err-windows.txt"
    if [ $rc_linux -eq 3 ] && [ $rc_windows -eq 3 ] && cmp -s "$work/err-linux.txt" "$work/err-windows.txt"; then
        echo "same: $(cat "$work/err-windows.txt")"
    else
        echo "DIFFERENT for $what: exit $rc_linux and $rc_windows" >&2
        diff "$work/err-linux.txt" "$work/err-windows.txt" >&2 || true
        fail=1
    fi
}
for port in "tcp://dov-device.invalid:2000" "tcp://127.0.0.1:$refused" "rfc2217://[::1]:$refused" "tcp://127.0.0.1"; do
    same_port_error "$port" "$port"
done
# A bus through ser2net RFC 2217, station 0002 silent and 0001 answering 06:
# dov.exe keeps its connection from one station to the next, so 0001 gets its
# 15 frames; then, while another client holds the raw port for 2 s, --wait 8
# waits for it.
bus_device() {  # a device on a pseudo-terminal made here; its slave's path into $1
    # exec: started with &, the pid the script keeps (and ends) is python's own.
    exec python3 - "$1" <<'PY'
import os, pty, select, sys, time, tty
master, slave = pty.openpty()
tty.setraw(slave)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(os.ttyname(slave))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
pending = b""
while True:
    if not select.select([master], [], [], 0.05)[0]:
        continue
    try:
        pending += os.read(master, 512)
    except OSError:
        time.sleep(0.01)
        continue
    pending = pending[pending.find(b"\x02"):] if b"\x02" in pending else b""
    while len(pending) >= 79:
        frame, pending = pending[:79], pending[79:]
        if frame[1:3] == b"\x01\x00":
            os.write(master, b"\x06")
PY
}
bus_device "$work/bus-pty" &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/bus-pty" ] && break; sleep 0.1; done
bus_server() {  # ACCEPTER PORT NAME: ser2net in front of the bus
    printf '%%YAML 1.1\n---\nconnection: &dov\n  accepter: %s,127.0.0.1,%s\n  connector: serialdev,%s,9600n81,local\n' \
        "$1" "$2" "$(cat "$work/bus-pty")" > "$work/ser2net-$3.yaml"
    ser2net -n -c "$work/ser2net-$3.yaml" > "$work/ser2net-$3.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do listening "$2" && break; sleep 0.05; done
}
port=$(free_port)
bus_server "telnet(rfc2217),tcp" "$port" bus
rc=0
timeout 120 "$wine" "$dovexe" send "$schedule" --unchecked --port "rfc2217://127.0.0.1:$port" --station 0002,0001 \
    --log "$work/log-bus.Dat" > "$work/bus.raw" 2> "$work/bus-err.raw" || rc=$?
kill "${pids[-1]}" 2>/dev/null || true
if [ $rc -eq 2 ] && [ "$(tr -d '\r' < "$work/bus.raw")" = "station 0002: 0 of 15 frames answered, Send Error
station 0001: 15 of 15 frames answered, sent" ]; then
    echo "ok: a bus through ser2net RFC 2217, one silent station first: the answering one got its 15 frames"
else
    echo "WRONG: the bus through ser2net RFC 2217 (exit $rc):" >&2
    cat "$work/bus.raw" "$work/bus-err.raw" >&2
    fail=1
fi
port=$(free_port)
bus_server tcp "$port" wait
python3 -c 'import socket, sys, time; s = socket.create_connection(("127.0.0.1", int(sys.argv[1]))); time.sleep(2)' "$port" &
holder=$!
sleep 0.3
rc=0
timeout 120 "$wine" "$dovexe" send "$schedule" --unchecked --port "tcp://127.0.0.1:$port" --station 0001 --wait 8 \
    --log "$work/log-wait.Dat" > "$work/wait.raw" 2> "$work/wait-err.raw" || rc=$?
wait $holder || true
if [ $rc -eq 0 ] && tr -d '\r' < "$work/wait.raw" | grep -qx 'station 0001: 15 of 15 frames answered, sent'; then
    echo "ok: --wait 8 waited for the client holding the line, then sent"
else
    echo "WRONG: --wait on a network port another client held (exit $rc):" >&2
    cat "$work/wait.raw" "$work/wait-err.raw" >&2
    fail=1
fi

# Servers that misbehave: one that says "Port already in use" 150 ms after
# accepting and closes (its words are no reply), one that floods the telnet
# negotiation and reads nothing: the same message and exit code 3 from both.
misbehave() {  # KIND PORTFILE: a server of that kind on a free loopback port, its port into PORTFILE
    # exec: started with &, the pid the script keeps (and ends) is python's own.
    exec python3 - "$1" "$2" <<'PY'
import os, socket, sys, time
kind, portfile = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
with open(portfile + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
while True:
    client, _ = listener.accept()
    if kind == "words":
        time.sleep(0.15)
        client.sendall(b"\r\nPort already in use\r\n")
    else:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        try:
            while True:
                client.sendall(bytes([255, 253, 98]) * 4096)
        except OSError:
            pass
    client.close()
PY
}
for kind in "words tcp --station 0001" "flood rfc2217"; do
    set -- $kind
    rm -f "$work/$1.port"
    misbehave "$1" "$work/$1.port" &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$work/$1.port" ] && break; sleep 0.1; done
    same_port_error "the $1 server" "$2://127.0.0.1:$(cat "$work/$1.port")" --quiet "${@:3}"
    kill "${pids[-1]}" 2>/dev/null || true
done
echo "wine-network: $([ $fail -eq 0 ] && echo passed || echo FAILED)"
exit $fail
