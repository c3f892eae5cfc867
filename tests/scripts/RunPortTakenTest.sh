#!/usr/bin/env bash
# scripts/run.sh while another program holds the port that the plug-in calls
# its chord service on: with and without a display it stops within seconds,
# before it sets up, builds or installs anything, with one line that names
# the port.
#
#   bash tests/scripts/RunPortTakenTest.sh PORT
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
port="$1"

# Programs that take the built port do so in turns, holding this lock meanwhile
# (tests/host/HostTestSupport.cpp).
exec 9> "/tmp/tolvo-service-port-$port.lock"
if ! flock -w 120 9; then
    echo "FAIL: the lock of port $port stayed taken"
    exit 1
fi

work="$(mktemp -d -t tolvo-run-port.XXXXXX)"
/usr/bin/python3 -c "
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $port))
s.listen()
print('listening', flush=True)
time.sleep(300)
" > "$work/listener.out" 2>&1 &
listener=$!
trap 'kill $listener 2> /dev/null; wait $listener 2> /dev/null; rm -rf "$work"' EXIT

for _ in $(seq 50); do
    grep -q listening "$work/listener.out" && break
    sleep 0.1
done
if ! grep -q listening "$work/listener.out"; then
    echo "FAIL: could not listen on port $port: $(cat "$work/listener.out")"
    exit 1
fi

failures=0
for mode in without-display with-display; do
    if [[ $mode == without-display ]]; then
        env_args=(-u DISPLAY -u TOLVO_FORCE_XVFB)
    else
        env_args=(-u TOLVO_FORCE_XVFB "DISPLAY=${DISPLAY:-:0}")
    fi

    # A private home: whatever the script does, it installs nothing for the user.
    start=$(date +%s%N)
    env "${env_args[@]}" HOME="$work/home" timeout -k 5 30 bash "$root/scripts/run.sh" > "$work/out" 2>&1
    status=$?
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    lines=$(wc -l < "$work/out")

    if ((status == 0 || status == 124 || elapsed_ms > 10000 || lines != 1)) || ! grep -q "port $port" "$work/out"; then
        echo "FAIL ($mode): exit status $status after $elapsed_ms ms, $lines lines of output:"
        head -20 "$work/out"
        failures=$((failures + 1))
    else
        echo "ok ($mode): $elapsed_ms ms: $(cat "$work/out")"
    fi
done

exit $((failures > 0))
