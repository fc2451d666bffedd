#!/usr/bin/env bash
# Wall time of dov send over a network port against the protocol's minimum,
# beside the same transfer over the pseudo-terminal directly: a broadcast and
# an addressed transfer (station 0001) to dov simulate, once on its
# pseudo-terminal and once through ser2net in raw TCP mode (tcp://) and in
# telnet/RFC 2217 mode (rfc2217://) on a loopback port. The minimum is the
# protocol's own waits: 15 x 1000 ms broadcast, 15 x (500 + 100) ms addressed
# (the gathering of a reply and the pause after it), the device's answer time
# aside. Then the same against a server that sends without pause. About two
# minutes.
#   bash bench/network_send.sh [BUILD]      (default build/native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
dov=$build/dov
schedule=$root/tests/data/mixed.DOV
command -v ser2net > /dev/null || { echo "ser2net is missing (tools/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dov-bench-network.XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
listening() { grep -q "0100007F:$(printf %04X "$1") 00000000:0000 0A" /proc/net/tcp; }
now_ms() { date +%s%3N; }

# One transfer: PATH (pty, tcp or rfc2217), then dov send's options; prints the wall time in ms.
transfer() {
    local path=$1
    shift
    "$dov" simulate --station 0001 > "$work/sim.out" &
    local sim=$! server=
    pids+=($sim)
    for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
    local pty port
    pty=$(head -1 "$work/sim.out")
    if [ "$path" = pty ]; then
        port=$pty
    else
        local tcp accepter=tcp
        tcp=$(free_port)
        [ "$path" = rfc2217 ] && accepter='telnet(rfc2217),tcp'
        printf '%%YAML 1.1\n---\nconnection: &dov\n  accepter: %s,127.0.0.1,%s\n  connector: serialdev,%s,115200n81,local\n' \
            "$accepter" "$tcp" "$pty" > "$work/ser2net.yaml"
        ser2net -n -c "$work/ser2net.yaml" > /dev/null 2>&1 &
        server=$!
        pids+=($server)
        for _ in $(seq 100); do listening "$tcp" && break; sleep 0.05; done
        port=$path://127.0.0.1:$tcp
    fi
    local start end
    start=$(now_ms)
    "$dov" send "$schedule" --unchecked --port "$port" --log "$work/SendLog.Dat" "$@" > /dev/null 2>&1
    end=$(now_ms)
    kill $sim ${server:-} 2>/dev/null || true
    wait $sim ${server:-} 2>/dev/null || true
    echo $((end - start))
}

printf '%-22s %-10s %10s %10s %10s\n' transfer port "wall ms" "minimum" "over"
for style in broadcast addressed; do
    opts=()
    minimum=15000
    if [ $style = addressed ]; then opts=(--station 0001); minimum=9000; fi
    for path in pty tcp rfc2217; do
        ms=$(transfer $path "${opts[@]}")
        printf '%-22s %-10s %10d %10d %+10d\n' "$style" "$path" "$ms" "$minimum" $((ms - minimum))
    done
done

# A server that sends without pause (raw TCP, 64 KiB at a time, reading what
# comes): the transfer keeps its time and dov's memory stays bounded by the
# port's 64 KiB cap. Wall time, maximum resident size and the bytes dov said it
# discarded.
flood_port=$work/flood.port
python3 - "$flood_port" <<'PY' &
import os, socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    client, _ = listener.accept()
    try:
        while True:
            client.sendall(b"U" * 65536)
            client.setblocking(False)
            try:
                client.recv(65536)
            except BlockingIOError:
                pass
            client.setblocking(True)
    except OSError:
        pass
    client.close()
PY
pids+=($!)
for _ in $(seq 50); do [ -e "$flood_port" ] && break; sleep 0.1; done
printf '\n%-22s %10s %10s %12s  %s\n' "flooding server" "wall ms" "minimum" "max RSS KB" "discarded"
for style in broadcast addressed; do
    opts=()
    minimum=15000
    if [ $style = addressed ]; then opts=(--station 0001); minimum=9000; fi
    start=$(now_ms)
    /usr/bin/time -f %M -o "$work/rss" "$dov" send "$schedule" --unchecked --quiet --port "tcp://127.0.0.1:$(cat "$flood_port")" \
        --log "$work/SendLog.Dat" "${opts[@]}" > /dev/null 2> "$work/flood.err" || true
    end=$(now_ms)
    printf '%-22s %10d %10d %12s  %s\n' "$style" $((end - start)) "$minimum" "$(tail -1 "$work/rss")" \
        "$(grep -o '[0-9]* bytes of it were discarded' "$work/flood.err" | cut -d' ' -f1)"
done
